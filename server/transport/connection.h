#pragma once
// One client connection on the server's event loop. Reading a request
// (headers and body) and waiting for the next one happen on the loop and
// hold no thread: a connection costs a socket, its TLS state and a few
// hundred bytes while it waits. Only a complete request goes to a worker
// thread, and its reply is written from the loop again.
//
// Every request must arrive within a deadline of its own once begun,
// however slowly its bytes trickle; an idle kept-alive connection is closed
// after the keep-alive time; writing a reply has its own time-out.
// Connections are counted per client address and in all, so that neither
// one machine nor a crowd of them takes the server from the office.
//
// Internal to server/transport: only its sources include it (Boost.Asio).

#include "protocol/wire.h"
#include "server/transport/worker_pool.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace server {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// A complete request as the worker receives it.
struct HttpCall
{
    std::string method; // of /rpc/<method>
    QByteArray body;
    QString sessionId;
    QByteArray token;
    QByteArray requestKey;
    QString machine;
    QString peer;
    bool acceptsGzip = false;
};

// The reply the worker made: the loop adds the connection's own headers.
struct HttpReply
{
    int status = 200;
    std::string headers; // further header lines, each ending in "\r\n"
    std::string body;    // JSON
    // No reply at all: the connection is closed instead, as when it breaks.
    // For a write whose outcome the server cannot tell, so that the client
    // sends it again under its key, as after any lost reply.
    bool closeUnanswered = false;
};

struct TransportLimits
{
    std::chrono::milliseconds requestRead{10000};
    std::chrono::milliseconds write{60000};
    std::chrono::milliseconds keepAlive{60000};
    int connectionsPerAddress = 16;
    int maxConnections = 10000;
    qint64 maxRequestBytes = 16 * 1024 * 1024;
    int workerThreads = 32;
    // Addresses of the load balancers that send a PROXY header (as
    // addressText() writes them): required from them, refused from others.
    std::vector<std::string> proxyFrom;
};

// The number of open connections per client address.
class PeerCounter
{
public:
    explicit PeerCounter(int maxPerAddress) : m_max(maxPerAddress) {}
    // Counts a connection; false (and nothing counted) when the address has
    // its maximum open already.
    bool enter(const std::string& peer);
    void leave(const std::string& peer);

private:
    const int m_max;
    std::mutex m_lock;
    std::unordered_map<std::string, int> m_open;
};

// True at most once per key every 10 s: refusals are logged without
// letting a flood of them fill the log.
class LogThrottle
{
public:
    bool shouldLog(const std::string& key);

private:
    std::mutex m_lock;
    std::map<std::string, Clock::time_point> m_last;
};

// The JSON body of a refused or failed request.
std::string errorBody(protocol::ErrorKind kind, const QString& message);

// "1.2.3.4" or "::1"; IPv4 clients of a dual-stack socket are shown in
// their IPv4 form.
std::string addressText(const asio::ip::address& address);

class Connection;

// What all connections of a server share.
class ConnectionHub
{
public:
    ConnectionHub(TransportLimits limits, SSL_CTX* tls, WorkerPool& workers,
                  std::function<HttpReply(const HttpCall&)> respond);

    const TransportLimits limits;
    SSL_CTX* const tls;
    WorkerPool& workers;
    // Runs on a worker thread; never throws.
    const std::function<HttpReply(const HttpCall&)> respond;
    LogThrottle throttle;

    // Takes a new connection, or closes it at once when the server or its
    // address holds the most connections allowed.
    void accept(asio::ip::tcp::socket socket);
    // Closes the idle connections at once and the others after their
    // current request; no new one is taken.
    void stop();
    bool stopping() const { return m_stopping; }
    int open() const { return m_open; }
    // Requests handed to the workers and not handed back yet.
    int workersBusy() const { return m_onWorkers; }

private:
    friend class Connection;
    // Counts a connection of `peer`; false (logged) when it has the most.
    bool enter(const std::string& peer);
    // `peer` empty: the connection was not counted by its address.
    void leave(Connection* connection, const std::string& peer);

    PeerCounter m_peers;
    std::atomic<int> m_open{0};
    std::atomic<int> m_onWorkers{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> m_live;
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    // `fromBalancer`: the connection begins with a PROXY header.
    Connection(ConnectionHub& hub, asio::ip::tcp::socket socket, std::string peer, bool fromBalancer);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static void start(std::shared_ptr<Connection> connection);
    // Ends an idle wait at once; a request being served is answered first.
    void stop();

private:
    enum class Next
    {
        Serve,
        Close,
    };
    enum class WriteState
    {
        Done,
        Blocked,
        Failed,
    };
    // What a worker leaves the loop: the reply or what is left of it to
    // write, and whether the connection stays open.
    struct WorkerResult
    {
        std::string out;
        std::size_t written = 0;
        bool keep = false;
        bool closed = false; // the connection broke while writing
    };
    static constexpr long kWouldBlock = -2;

    // How a run of the connection's coroutine begins: on a new connection,
    // on one whose rest ended with bytes to read, or on one to close.
    enum class Start
    {
        New,
        Readable,
        Closing,
    };
    static asio::awaitable<void> run(std::shared_ptr<Connection> self, Start start);
    // What comes before the first request: the balancer's PROXY header and
    // the TLS handshake. Its own coroutine, so that the frame of run(),
    // which every waiting connection holds, stays small.
    asio::awaitable<bool> begin();
    // Reads a balancer's PROXY header, the client's address from it and
    // counts the connection by that; false when the connection ends.
    asio::awaitable<bool> takeProxyHeader();
    // Refuses a PROXY header in front of a TLS handshake from a client not
    // trusted to send one; false when the connection ends.
    asio::awaitable<bool> noProxyHeaderBeforeTls();
    void refusedProxyHeader();
    asio::awaitable<bool> handshake();
    // Waits for the next request with no coroutine at all: a connection at
    // rest holds its socket, its TLS state, its deadline and this wait, and
    // the coroutine starts again when the client sends. False when the
    // connection is to close instead.
    static bool rest(std::shared_ptr<Connection> self, bool first);
    asio::awaitable<Next> serveOne(bool first);
    asio::awaitable<Next> answer(HttpReply reply, bool keepAlive, bool drainOnClose = false);
    asio::awaitable<Next> finish(std::string out, std::size_t written, bool keep, bool drainOnClose);
    std::string replyBytes(HttpReply& reply, bool keep) const;
    bool keepsAlive(bool requested) const;
    HttpCall callOf(boost::beast::http::request<boost::beast::http::string_body>& req) const;
    // On a worker thread, while the loop awaits it: answers `call` and the
    // calls that follow it at once on this connection.
    WorkerResult serveOnWorker(HttpCall call, bool keepAlive);
    // A complete call at the start of what has arrived that needs nothing
    // of the loop (no refusal, no "100 Continue").
    bool nextCallReady(HttpCall* call, bool* keepAlive);
    // Waits a moment for the client's next call to arrive whole; true when
    // it has, with `call` and `keepAlive` set as nextCallReady sets them.
    bool awaitNextCallHere(HttpCall* call, bool* keepAlive);
    asio::awaitable<Next> refuse(int status, QString message, bool drain);
    asio::awaitable<bool> wait(bool forReading);
    asio::awaitable<long> readMore();
    // Without waiting: bytes read, 0 at the end, -1 on failure or
    // kWouldBlock (`wantWrite`: TLS must write first).
    long readNow(char* data, std::size_t size, bool* wantWrite);
    asio::awaitable<long> readSome(char* data, std::size_t size);
    // Writes from `*written` on as far as the socket takes without waiting.
    WriteState writeNow(std::string_view bytes, std::size_t* written, bool* wantRead);
    asio::awaitable<bool> writeAll(std::string_view bytes, std::size_t written = 0);
    asio::awaitable<void> closeGracefully(bool drain);
    bool tlsOnPlainPort();
    bool bytesWaiting() const;

    // The deadline of what the connection awaits now; when it passes, the
    // wait ends and `m_timedOut` says why.
    void arm(Clock::time_point deadline);
    void disarm();

    ConnectionHub& m_hub;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    // The socket's descriptor, also while a worker holds it out of the loop.
    const int m_fd;
    std::string m_peer; // the client's address, once a balancer has named it
    const Clock::time_point m_openedAt;
    const bool m_fromBalancer;
    bool m_counted; // by m_peer, against the connections per address
    SSL* m_ssl = nullptr;
    bool m_tlsEstablished = false;
    boost::beast::flat_buffer m_in;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_timedOut = false;
    bool m_idle = false;
    std::atomic<bool> m_stopRequested{false};
    bool m_firstRequest = true;
};

} // namespace server
