#pragma once
// One client connection as the server reads it: every request (headers and
// body) must arrive within a deadline of its own, however slowly the bytes
// trickle, so a client that holds back its request cannot keep a worker;
// writing the reply has its own time-out. Connections are counted per
// client address, so one machine cannot take every worker of the office.

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>

namespace server {

// What the transport knows of the connection the current thread serves.
struct ConnectionContext
{
    std::string peer;             // the client's address, as logged
    bool closeAfterReply = false; // the request was refused before its body was read
};

// The connection the calling thread serves; nullptr outside one.
ConnectionContext* currentConnection();

// The number of open connections per client address.
class PeerCounter
{
public:
    explicit PeerCounter(int maxPerAddress) : m_max(maxPerAddress) {}
    // Counts a connection; false (and nothing counted) when the address has
    // its maximum open already.
    bool enter(const std::string& peer);
    void leave(const std::string& peer);
    // True at most once per address every 10 s: refusals are logged without
    // letting a flood of them fill the log.
    bool shouldLogRefusal(const std::string& peer);

private:
    const int m_max;
    std::mutex m_lock;
    std::map<std::string, int> m_open;
    std::map<std::string, std::chrono::steady_clock::time_point> m_lastLogged;
};

// The address of the other end of `sock` ("" when unknown); IPv4 clients of
// a dual-stack socket are shown in their IPv4 form.
std::string peerAddress(int sock, int* port = nullptr);

// cpp-httplib's server with the connection handling above, plain or TLS.
class GuardedServer : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::milliseconds requestRead{10000};
        std::chrono::milliseconds write{60000};
        int connectionsPerAddress = 16;
    };
    // `tls` (owned by the caller, may be null) makes every connection TLS.
    GuardedServer(Limits limits, SSL_CTX* tls);

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(int sock, const std::string& peer, int port);

    const Limits m_limits;
    SSL_CTX* const m_tls;
    PeerCounter m_peers;
};

} // namespace server
