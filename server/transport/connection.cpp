#include "server/transport/connection.h"

#include "server/server_log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

thread_local ConnectionContext* t_connection = nullptr;

// Waits until `sock` is ready for `events` or `deadline` passes.
bool waitFor(int sock, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{sock, events, 0};
        const int rc = ::poll(&p, 1, int(std::min<long long>(left.count(), INT_MAX)));
        if (rc > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// "1.2.3.4" or "::1" and the port of a socket address; IPv4 clients of a
// dual-stack socket are shown in their IPv4 form.
std::string addressText(const sockaddr_storage& addr, int* port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        if (port)
            *port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))
            ::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        if (port)
            *port = ntohs(a->sin6_port);
    }
    return text;
}

// The stream cpp-httplib reads requests from and writes replies to. Reads
// end at the request's deadline, writes at the write time-out.
class GuardedStream : public httplib::Stream
{
public:
    GuardedStream(int sock, SSL* ssl, std::string peer, int port, std::chrono::milliseconds writeTimeout)
        : m_sock(sock), m_ssl(ssl), m_peer(std::move(peer)), m_port(port), m_writeTimeout(writeTimeout)
    {
    }

    void setReadDeadline(Clock::time_point deadline) { m_readDeadline = deadline; }
    // Bytes of the next request already read from the socket.
    bool hasBuffered() const { return m_bufferAt < m_bufferEnd; }

    bool is_readable() const override
    {
        return hasBuffered() || (m_ssl && SSL_pending(m_ssl) > 0) || waitFor(m_sock, POLLIN, m_readDeadline);
    }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, Clock::now() + m_writeTimeout); }

    // cpp-httplib reads the request line and headers one byte at a time;
    // small reads are served from a buffer so that a request costs a few
    // system calls (or TLS record reads) rather than one per byte.
    ssize_t read(char* ptr, size_t size) override
    {
        if (!hasBuffered() && size < sizeof m_buffer) {
            const ssize_t n = readSome(m_buffer, sizeof m_buffer);
            if (n <= 0)
                return n;
            m_bufferAt = 0;
            m_bufferEnd = size_t(n);
        }
        if (hasBuffered()) {
            const size_t n = std::min(size, m_bufferEnd - m_bufferAt);
            std::memcpy(ptr, m_buffer + m_bufferAt, n);
            m_bufferAt += n;
            return ssize_t(n);
        }
        return readSome(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        const int want = int(std::min<size_t>(size, INT_MAX));
        const ssize_t n = transfer(
            Clock::now() + m_writeTimeout, POLLOUT, [&] { return SSL_write(m_ssl, ptr, want); },
            [&] { return ::send(m_sock, ptr, size_t(want), MSG_NOSIGNAL); });
        return n == 0 ? -1 : n; // a reply that cannot be written ends the connection
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_peer;
        port = m_port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        port = -1;
        ip = ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0 ? addressText(addr, &port)
                                                                                  : std::string();
    }
    socket_t socket() const override { return m_sock; }

private:
    ssize_t readSome(char* ptr, size_t size)
    {
        const int want = int(std::min<size_t>(size, INT_MAX));
        return transfer(
            m_readDeadline, POLLIN, [&] { return SSL_read(m_ssl, ptr, want); },
            [&] { return ::recv(m_sock, ptr, size_t(want), 0); });
    }

    // One read or write, TLS or plain, waiting for the socket as often as
    // needed until `deadline`; 0 only at the end of the stream.
    template <class SslOp, class PlainOp>
    ssize_t transfer(Clock::time_point deadline, short events, SslOp sslOp, PlainOp plainOp)
    {
        for (;;) {
            if (m_ssl) {
                ERR_clear_error();
                const int n = sslOp();
                if (n > 0)
                    return n;
                const int err = SSL_get_error(m_ssl, n);
                if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
                    return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
                if (!waitFor(m_sock, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                    return -1;
                continue;
            }
            const ssize_t n = plainOp();
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_sock, events, deadline))
                return -1;
        }
    }

    const int m_sock;
    SSL* const m_ssl;
    const std::string m_peer;
    const int m_port;
    const std::chrono::milliseconds m_writeTimeout;
    Clock::time_point m_readDeadline = Clock::now();
    char m_buffer[4096];
    size_t m_bufferAt = 0;
    size_t m_bufferEnd = 0;
};

// Reads and drops what the client still sends, for a moment: closing a
// socket with unread data resets the connection, and the reset can destroy
// the refusal the client has not read yet.
void drainBeforeClose(int sock)
{
    ::shutdown(sock, SHUT_WR);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(500);
    char buffer[16384];
    long long dropped = 0;
    while (dropped < 4 * 1024 * 1024 && waitFor(sock, POLLIN, deadline)) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN)))
            break;
        dropped += std::max<ssize_t>(n, 0);
    }
}

// Whether the first byte waiting on `sock` opens a TLS handshake record.
bool startsTlsHandshake(int sock)
{
    unsigned char first = 0;
    const ssize_t n = ::recv(sock, &first, 1, MSG_PEEK);
    return n == 1 && first == 0x16;
}

} // namespace

ConnectionContext* currentConnection()
{
    return t_connection;
}

bool PeerCounter::enter(const std::string& peer)
{
    std::lock_guard guard(m_lock);
    int& open = m_open[peer];
    if (open >= m_max)
        return false;
    ++open;
    return true;
}

void PeerCounter::leave(const std::string& peer)
{
    std::lock_guard guard(m_lock);
    auto it = m_open.find(peer);
    if (it != m_open.end() && --it->second <= 0)
        m_open.erase(it);
}

bool PeerCounter::shouldLogRefusal(const std::string& peer)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(m_lock);
    if (m_lastLogged.size() > 10000)
        m_lastLogged.clear();
    auto [it, added] = m_lastLogged.try_emplace(peer, now);
    if (!added && now - it->second < std::chrono::seconds(10))
        return false;
    it->second = now;
    return true;
}

std::string peerAddress(int sock, int* port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return std::string();
    return addressText(addr, port);
}

GuardedServer::GuardedServer(Limits limits, SSL_CTX* tls)
    : m_limits(limits), m_tls(tls), m_peers(limits.connectionsPerAddress)
{
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    int port = -1;
    const std::string peer = peerAddress(sock, &port);
    if (!m_peers.enter(peer)) {
        if (m_peers.shouldLogRefusal(peer))
            log::warning(QStringLiteral("peer=%1: connection refused, %2 open from this address already")
                             .arg(QString::fromStdString(peer))
                             .arg(m_limits.connectionsPerAddress));
        ::close(sock);
        return false;
    }
    try {
        serve(sock, peer, port);
    } catch (...) {
        // Nothing a client sends may end the server; the connection ends.
    }
    m_peers.leave(peer);
    ::close(sock);
    return true;
}

void GuardedServer::serve(int sock, const std::string& peer, int port)
{
    const int flags = ::fcntl(sock, F_GETFL, 0);
    ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);

    struct SslHolder
    {
        SSL* ssl = nullptr;
        ~SslHolder()
        {
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
        }
    } holder;
    if (m_tls) {
        holder.ssl = SSL_new(m_tls);
        if (!holder.ssl)
            return;
        SSL_set_fd(holder.ssl, sock);
        // The handshake counts as reading the first request.
        const Clock::time_point deadline = Clock::now() + m_limits.requestRead;
        for (;;) {
            ERR_clear_error();
            const int rc = SSL_accept(holder.ssl);
            if (rc == 1)
                break;
            const int err = SSL_get_error(holder.ssl, rc);
            if ((err == SSL_ERROR_WANT_READ && waitFor(sock, POLLIN, deadline)) ||
                (err == SSL_ERROR_WANT_WRITE && waitFor(sock, POLLOUT, deadline)))
                continue;
            SSL_free(holder.ssl);
            holder.ssl = nullptr; // no shutdown of a session that never began
            return;
        }
    }

    GuardedStream stream(sock, holder.ssl, peer, port, m_limits.write);
    ConnectionContext context;
    context.peer = peer;
    t_connection = &context;
    struct Reset
    {
        ~Reset() { t_connection = nullptr; }
    } reset;

    const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
    for (size_t count = keep_alive_max_count_; count > 0; --count) {
        if (svr_sock_ == INVALID_SOCKET)
            break;
        // An idle kept-alive connection waits for its next request a short
        // while, then the worker goes to other clients.
        if (!stream.hasBuffered() && !(holder.ssl && SSL_pending(holder.ssl) > 0) &&
            !waitFor(sock, POLLIN, Clock::now() + idle))
            break;
        if (!holder.ssl && count == keep_alive_max_count_ && startsTlsHandshake(sock)) {
            // A client that expects HTTPS: answered at once with the TLS
            // alert "protocol version" and closed, so that it learns this
            // server speaks plain HTTP instead of waiting for an answer to a
            // request line that never ends.
            log::warning(QStringLiteral("peer=%1: TLS handshake on the plain HTTP port refused")
                             .arg(QString::fromStdString(peer)));
            static const unsigned char alert[] = {0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 0x46};
            if (::send(sock, alert, sizeof alert, MSG_NOSIGNAL) == ssize_t(sizeof alert))
                drainBeforeClose(sock);
            break;
        }
        stream.setReadDeadline(Clock::now() + m_limits.requestRead);
        bool closed = false;
        const bool lastOne = count == 1 || svr_sock_ == INVALID_SOCKET;
        const bool ok = process_request(stream, lastOne, closed, nullptr);
        if (context.closeAfterReply) {
            if (!holder.ssl)
                drainBeforeClose(sock);
            break;
        }
        if (!ok || closed)
            break;
    }
}

} // namespace server
