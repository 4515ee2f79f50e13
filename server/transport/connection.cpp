#include "server/transport/connection.h"

// GCC 12 takes Asio's recycling allocator of coroutine frames for a
// mismatched new and delete; they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "server/server_log.h"
#include "server/transport/proxy_protocol.h"

#include <QDateTime>
#include <QJsonDocument>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <climits>
#include <limits>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace server {

namespace {

namespace http = boost::beast::http;
using asio::ip::tcp;

// The request line and headers of one request; the client sends well
// under 2 KiB.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// How long a closing connection waits for the client to take its last
// reply before the socket is closed.
constexpr auto kCloseWait = std::chrono::milliseconds(500);
constexpr long kDrainAtMost = 4 * 1024 * 1024;
// How long a worker that has just answered waits on its connection for the
// client's next call before handing the connection back to the loop.
constexpr auto kLinger = std::chrono::milliseconds(1);

QString qstr(boost::beast::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Why the headers of a request already refuse it ("" when they do not):
// the body is never read then, so nothing it holds can cost memory or time.
// A body must come with exactly one plain decimal length within the limit
// and as it is: a compressed body would grow beyond the limit only while
// being inflated, and the client never compresses what it sends.
QString refusalByHeaders(const http::request<http::string_body>& req, qint64 maxBytes, QString* message)
{
    *message = QStringLiteral("请求格式错误！");
    if (req.count(http::field::transfer_encoding) > 0)
        return QStringLiteral("body with a transfer encoding");
    if (req.count(http::field::content_encoding) > 0) {
        const boost::beast::string_view encoding = req[http::field::content_encoding];
        if (req.count(http::field::content_encoding) != 1 || encoding != "identity")
            return QStringLiteral("compressed body (%1)").arg(qstr(encoding).left(40));
    }
    const std::size_t lengths = req.count(http::field::content_length);
    if (lengths == 0)
        return req.method() == http::verb::post ? QStringLiteral("body without a length") : QString();
    if (lengths > 1)
        return QStringLiteral("more than one length");
    const std::string text(req[http::field::content_length]);
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return QStringLiteral("malformed length");
    if (std::stoll(text) > maxBytes) {
        *message = QStringLiteral("请求数据过大！");
        return QStringLiteral("declared length %1 above the limit").arg(QString::fromStdString(text));
    }
    return QString();
}

// The method of "POST /rpc/<Method>" ("" for any other request).
std::string rpcMethod(const http::request<http::string_body>& req)
{
    if (req.method() != http::verb::post)
        return std::string();
    boost::beast::string_view target = req.target();
    const std::size_t query = target.find('?');
    if (query != boost::beast::string_view::npos)
        target = target.substr(0, query);
    constexpr boost::beast::string_view prefix = "/rpc/";
    if (target.size() <= prefix.size() || target.size() > prefix.size() + 64 || !target.starts_with(prefix))
        return std::string();
    const boost::beast::string_view name = target.substr(prefix.size());
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return std::string();
    return std::string(name);
}

const char* statusLine(int status)
{
    switch (status) {
    case 200:
        return "HTTP/1.1 200 OK\r\n";
    case 404:
        return "HTTP/1.1 404 Not Found\r\n";
    case 503:
        return "HTTP/1.1 503 Service Unavailable\r\n";
    default:
        return "HTTP/1.1 400 Bad Request\r\n";
    }
}

// Runs `work` on a worker thread and resumes the calling coroutine on its
// own executor with the result. The pending reply counts as work of the
// event loop, so the loop does not end while a request runs.
template <typename Result, typename Work> asio::awaitable<Result> onWorker(WorkerPool& pool, Work work)
{
    auto initiate = [&pool, work = std::move(work)](auto handler) mutable {
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        pool.post([work = std::move(work), handler = std::move(handler), guard = std::move(guard)]() mutable {
            Result result = work();
            auto executor = guard.get_executor();
            asio::post(executor, [handler = std::move(handler), result = std::move(result),
                                  guard = std::move(guard)]() mutable { handler(std::move(result)); });
        });
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
        std::move(initiate), asio::use_awaitable);
}

} // namespace

std::string errorBody(protocol::ErrorKind kind, const QString& message)
{
    return QJsonDocument(protocol::errorReply(kind, message)).toJson(QJsonDocument::Compact).toStdString();
}

std::string addressText(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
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

bool LogThrottle::shouldLog(const std::string& key)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(m_lock);
    if (m_last.size() > 10000)
        m_last.clear();
    auto [it, added] = m_last.try_emplace(key, now);
    if (!added && now - it->second < std::chrono::seconds(10))
        return false;
    it->second = now;
    return true;
}

ConnectionHub::ConnectionHub(TransportLimits limits, SSL_CTX* tls, WorkerPool& workers,
                             std::function<HttpReply(const HttpCall&)> respond)
    : limits(limits), tls(tls), workers(workers), respond(std::move(respond)),
      m_peers(limits.connectionsPerAddress)
{
}

void ConnectionHub::accept(tcp::socket socket)
{
    boost::system::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec || m_stopping)
        return; // gone already, or the server is stopping: closed with the socket
    const std::string peer = addressText(remote.address());
    const QString who = QString::fromStdString(peer);
    if (m_open >= limits.maxConnections) {
        if (throttle.shouldLog("max-connections"))
            log::warning(QStringLiteral("peer=%1: connection refused, %2 connections open already")
                             .arg(who)
                             .arg(limits.maxConnections));
        return;
    }
    // A balancer's connections are counted by the client address its PROXY
    // header carries, once it has arrived.
    const bool fromBalancer =
        std::find(limits.proxyFrom.begin(), limits.proxyFrom.end(), peer) != limits.proxyFrom.end();
    if (!fromBalancer && !enter(peer))
        return;
    ++m_open;
    auto connection = std::make_shared<Connection>(*this, std::move(socket), peer, fromBalancer);
    {
        std::lock_guard guard(m_lock);
        m_live.emplace(connection.get(), connection);
    }
    Connection::start(std::move(connection));
}

bool ConnectionHub::enter(const std::string& peer)
{
    if (m_peers.enter(peer))
        return true;
    if (throttle.shouldLog("address " + peer))
        log::warning(QStringLiteral("peer=%1: connection refused, %2 open from this address already")
                         .arg(QString::fromStdString(peer))
                         .arg(limits.connectionsPerAddress));
    return false;
}

void ConnectionHub::stop()
{
    m_stopping = true;
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [raw, weak] : m_live)
            if (auto connection = weak.lock())
                live.push_back(std::move(connection));
    }
    for (const std::shared_ptr<Connection>& connection : live)
        connection->stop();
}

void ConnectionHub::leave(Connection* connection, const std::string& peer)
{
    {
        std::lock_guard guard(m_lock);
        m_live.erase(connection);
    }
    if (!peer.empty())
        m_peers.leave(peer);
    --m_open;
}

Connection::Connection(ConnectionHub& hub, tcp::socket socket, std::string peer, bool fromBalancer)
    : m_hub(hub), m_socket(std::move(socket)), m_timer(m_socket.get_executor()),
      m_fd(m_socket.native_handle()), m_peer(std::move(peer)), m_openedAt(Clock::now()),
      m_fromBalancer(fromBalancer), m_counted(!fromBalancer)
{
}

Connection::~Connection()
{
    if (m_ssl)
        SSL_free(m_ssl);
    m_hub.leave(this, m_counted ? m_peer : std::string());
}

void Connection::start(std::shared_ptr<Connection> connection)
{
    const auto executor = connection->m_socket.get_executor();
    asio::co_spawn(executor, run(std::move(connection), Start::New), asio::detached);
}

void Connection::stop()
{
    asio::post(m_socket.get_executor(), [self = shared_from_this()] {
        self->m_stopRequested = true;
        if (self->m_idle) {
            boost::system::error_code ignored;
            self->m_socket.cancel(ignored);
        }
    });
}

asio::awaitable<void> Connection::run(std::shared_ptr<Connection> self, Start start)
{
    try {
        bool open = true;
        if (start == Start::New) {
            boost::system::error_code ignored;
            self->m_socket.non_blocking(true, ignored);
            self->m_socket.set_option(tcp::no_delay(true), ignored);
            open = co_await self->begin();
        } else if (start == Start::Closing) {
            co_await self->closeGracefully(false);
            open = false;
        }
        bool readable = start == Start::Readable;
        while (open) {
            const bool first = self->m_firstRequest;
            if (!readable && !self->bytesWaiting()) {
                if (rest(self, first))
                    co_return; // the connection lives on in its wait
                co_await self->closeGracefully(false);
                break;
            }
            readable = false;
            self->m_firstRequest = false;
            const Next next = co_await self->serveOne(first);
            open = next == Next::Serve;
        }
    } catch (const std::exception& e) {
        log::error(QStringLiteral("peer=%1: connection failed: %2")
                       .arg(QString::fromStdString(self->m_peer), QString::fromUtf8(e.what())));
    }
    self->disarm();
    boost::system::error_code ignored;
    self->m_socket.close(ignored);
}

bool Connection::rest(std::shared_ptr<Connection> self, bool first)
{
    // Waiting for a request holds no buffer and no parser either.
    if (self->m_in.capacity() > 0)
        self->m_in.shrink_to_fit();
    if (self->m_stopRequested || self->m_hub.stopping())
        return false;
    self->arm(first ? self->m_openedAt + self->m_hub.limits.requestRead
                    : Clock::now() + self->m_hub.limits.keepAlive);
    self->m_idle = true;
    Connection& connection = *self;
    // Runs on the connection's strand, as everything of the connection does.
    connection.m_socket.async_wait(
        tcp::socket::wait_read, [self = std::move(self)](const boost::system::error_code& ec) mutable {
            self->m_idle = false;
            const Start start = ec || self->m_timedOut ? Start::Closing : Start::Readable;
            const auto executor = self->m_socket.get_executor();
            asio::co_spawn(executor, run(std::move(self), start), asio::detached);
        });
    return true;
}

void Connection::arm(Clock::time_point deadline)
{
    m_deadline = deadline;
    m_timedOut = false;
    m_timer.expires_at(deadline);
    m_timer.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
        const auto self = weak.lock();
        // A handler already queued when the deadline moved is stale.
        if (ec || !self || Clock::now() < self->m_deadline)
            return;
        self->m_timedOut = true;
        boost::system::error_code ignored;
        self->m_socket.cancel(ignored);
    });
}

void Connection::disarm()
{
    m_deadline = Clock::time_point::max();
    m_timedOut = false;
    m_timer.cancel();
}

asio::awaitable<bool> Connection::wait(bool forReading)
{
    if (m_timedOut)
        co_return false;
    boost::system::error_code ec;
    co_await m_socket.async_wait(forReading ? tcp::socket::wait_read : tcp::socket::wait_write,
                                 asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec && !m_timedOut;
}

asio::awaitable<bool> Connection::begin()
{
    bool open = true;
    if (m_fromBalancer)
        open = co_await takeProxyHeader();
    else if (m_hub.tls)
        open = co_await noProxyHeaderBeforeTls();
    if (open && m_hub.tls)
        open = co_await handshake();
    co_return open;
}

asio::awaitable<bool> Connection::takeProxyHeader()
{
    arm(m_openedAt + m_hub.limits.requestRead);
    const QString balancer = QString::fromStdString(m_peer);
    std::string header;
    std::vector<char> peeked(4096 + 64);
    proxy::Header parsed;
    for (;;) {
        const bool ready = co_await wait(true);
        if (!ready) {
            if (m_timedOut && m_hub.throttle.shouldLog("proxy " + m_peer))
                log::warning(
                    QStringLiteral("peer=%1: no PROXY header within %2 s: connection closed")
                        .arg(balancer)
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(m_hub.limits.requestRead)
                                 .count()));
            co_return false;
        }
        // Looked at first and then taken only as far as the header goes:
        // what follows it is the client's TLS or HTTP.
        const ssize_t n = ::recv(m_fd, peeked.data(), peeked.size(), MSG_PEEK);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            co_return false;
        if (n < 0)
            continue;
        const std::size_t take =
            proxy::bytesOfHeader(header, std::string_view(peeked.data(), std::size_t(n)));
        if (take > 0) {
            const ssize_t got = ::recv(m_fd, peeked.data(), take, 0);
            if (got <= 0)
                co_return false;
            header.append(peeked.data(), std::size_t(got));
        }
        parsed = proxy::parse(header);
        if (parsed.state != proxy::Header::State::Incomplete)
            break;
    }
    if (parsed.state == proxy::Header::State::Malformed) {
        if (m_hub.throttle.shouldLog("proxy " + m_peer))
            log::warning(QStringLiteral("peer=%1: connection without a valid PROXY header refused (%2)")
                             .arg(balancer, QString::fromStdString(parsed.why)));
        co_return false;
    }
    // From here on the connection is the client's: its address is the one
    // counted, logged and shown to the methods.
    if (parsed.source)
        m_peer = addressText(*parsed.source);
    m_counted = m_hub.enter(m_peer);
    co_return m_counted;
}

asio::awaitable<bool> Connection::noProxyHeaderBeforeTls()
{
    arm(m_openedAt + m_hub.limits.requestRead);
    const bool ready = co_await wait(true);
    if (!ready)
        co_return false;
    char first = 0;
    if (::recv(m_fd, &first, 1, MSG_PEEK) != 1)
        co_return true; // the handshake finds out what is wrong
    if (proxy::looksLikeHeader(std::string_view(&first, 1)) == proxy::Looks::No)
        co_return true;
    // Not the start of a TLS handshake: the connection cannot go on, so
    // its first bytes can be taken to tell what it is.
    std::string seen;
    for (;;) {
        char some[16];
        const ssize_t n = ::recv(m_fd, some, sizeof some, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            co_return false;
        if (n > 0)
            seen.append(some, std::size_t(n));
        const proxy::Looks looks = proxy::looksLikeHeader(seen);
        if (looks == proxy::Looks::Yes)
            refusedProxyHeader();
        if (looks != proxy::Looks::Undecided)
            co_return false;
        const bool more = co_await wait(true);
        if (!more)
            co_return false;
    }
}

void Connection::refusedProxyHeader()
{
    if (m_hub.throttle.shouldLog("spoofed " + m_peer))
        log::warning(QStringLiteral("peer=%1: PROXY header from an address not trusted to send one refused")
                         .arg(QString::fromStdString(m_peer)));
}

asio::awaitable<bool> Connection::handshake()
{
    m_ssl = SSL_new(m_hub.tls);
    if (!m_ssl)
        co_return false;
    SSL_set_fd(m_ssl, m_fd);
    // The handshake counts as reading the first request.
    arm(m_openedAt + m_hub.limits.requestRead);
    for (;;) {
        ERR_clear_error();
        const int rc = SSL_accept(m_ssl);
        if (rc == 1)
            break;
        const int err = SSL_get_error(m_ssl, rc);
        ERR_clear_error();
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
            co_return false; // no shutdown of a session that never began
        const bool ready = co_await wait(err == SSL_ERROR_WANT_READ);
        if (!ready)
            co_return false;
    }
    m_tlsEstablished = true;
    co_return true;
}

bool Connection::bytesWaiting() const
{
    return m_in.size() > 0 || (m_ssl && SSL_pending(m_ssl) > 0);
}

bool Connection::tlsOnPlainPort()
{
    unsigned char first = 0;
    const ssize_t n = ::recv(m_fd, &first, 1, MSG_PEEK);
    return n == 1 && first == 0x16;
}

long Connection::readNow(char* data, std::size_t size, bool* wantWrite)
{
    const int want = int(std::min<std::size_t>(size, INT_MAX));
    *wantWrite = false;
    if (m_ssl) {
        ERR_clear_error();
        const int n = SSL_read(m_ssl, data, want);
        if (n > 0)
            return n;
        const int err = SSL_get_error(m_ssl, n);
        ERR_clear_error();
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            *wantWrite = err == SSL_ERROR_WANT_WRITE;
            return kWouldBlock;
        }
        if (err != SSL_ERROR_ZERO_RETURN)
            m_tlsEstablished = false; // a broken session is not shut down
        return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, std::size_t(want), 0);
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
    }
}

asio::awaitable<long> Connection::readSome(char* data, std::size_t size)
{
    for (;;) {
        bool wantWrite = false;
        const long n = readNow(data, size, &wantWrite);
        if (n != kWouldBlock)
            co_return n;
        const bool ready = co_await wait(!wantWrite);
        if (!ready)
            co_return -1;
    }
}

asio::awaitable<long> Connection::readMore()
{
    const auto space = m_in.prepare(kReadChunk);
    const long n = co_await readSome(static_cast<char*>(space.data()), space.size());
    if (n > 0)
        m_in.commit(std::size_t(n));
    co_return n;
}

Connection::WriteState Connection::writeNow(std::string_view bytes, std::size_t* written, bool* wantRead)
{
    *wantRead = false;
    while (*written < bytes.size()) {
        const char* at = bytes.data() + *written;
        const int want = int(std::min<std::size_t>(bytes.size() - *written, INT_MAX));
        if (m_ssl) {
            ERR_clear_error();
            const int n = SSL_write(m_ssl, at, want);
            if (n > 0) {
                *written += std::size_t(n);
                continue;
            }
            const int err = SSL_get_error(m_ssl, n);
            ERR_clear_error();
            // Retried with the same bytes, as TLS requires.
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                *wantRead = err == SSL_ERROR_WANT_READ;
                return WriteState::Blocked;
            }
            m_tlsEstablished = false;
            return WriteState::Failed;
        }
        const ssize_t n = ::send(m_fd, at, std::size_t(want), MSG_NOSIGNAL);
        if (n > 0) {
            *written += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return WriteState::Failed;
        return WriteState::Blocked;
    }
    return WriteState::Done;
}

asio::awaitable<bool> Connection::writeAll(std::string_view bytes, std::size_t written)
{
    for (;;) {
        bool wantRead = false;
        const WriteState state = writeNow(bytes, &written, &wantRead);
        if (state != WriteState::Blocked)
            co_return state == WriteState::Done;
        const bool ready = co_await wait(wantRead);
        if (!ready) {
            m_tlsEstablished = false;
            co_return false;
        }
    }
}

asio::awaitable<void> Connection::closeGracefully(bool drain)
{
    arm(Clock::now() + kCloseWait);
    if (m_ssl && m_tlsEstablished) {
        m_tlsEstablished = false;
        ERR_clear_error();
        const int rc = SSL_shutdown(m_ssl); // our close_notify; the client's is not awaited
        if (rc < 0 && SSL_get_error(m_ssl, rc) == SSL_ERROR_WANT_WRITE) {
            const bool ready = co_await wait(false);
            if (ready)
                SSL_shutdown(m_ssl);
        }
        ERR_clear_error();
    }
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    if (drain) {
        // Reads and drops what the client still sends, for a moment: closing
        // a socket with unread data resets the connection, and the reset can
        // destroy the refusal the client has not read yet.
        std::vector<char> scratch(kReadChunk);
        long dropped = 0;
        while (dropped < kDrainAtMost) {
            const bool ready = co_await wait(true);
            if (!ready)
                break;
            const ssize_t n = ::recv(m_fd, scratch.data(), scratch.size(), 0);
            if (n > 0)
                dropped += long(n);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
        }
    }
    disarm();
    m_socket.close(ignored);
}

std::string Connection::replyBytes(HttpReply& reply, bool keep) const
{
    std::string out;
    out.reserve(reply.body.size() + reply.headers.size() + 200);
    out += statusLine(reply.status);
    out += "Content-Type: application/json; charset=utf-8\r\nContent-Length: ";
    out += std::to_string(reply.body.size());
    out += "\r\n";
    // The server's clock: a client measures the age of a write it keeps
    // without an answer by it, whatever its own clock says.
    out += "Date: ";
    out += QDateTime::currentDateTimeUtc()
               .toString(QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
               .toStdString();
    out += "\r\n";
    out += reply.headers;
    if (keep) {
        // The client reuses a connection only within this time, so it never
        // sends a request into one the server is closing.
        out += "Connection: keep-alive\r\nKeep-Alive: timeout=";
        out +=
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_hub.limits.keepAlive).count());
        out += "\r\n\r\n";
    } else {
        out += "Connection: close\r\n\r\n";
    }
    out += reply.body;
    reply.body.clear();
    return out;
}

bool Connection::keepsAlive(bool requested) const
{
    return requested && !m_stopRequested && !m_hub.stopping();
}

asio::awaitable<Connection::Next> Connection::finish(std::string out, std::size_t written, bool keep,
                                                     bool drainOnClose)
{
    if (written < out.size()) {
        arm(Clock::now() + m_hub.limits.write);
        const bool sent = co_await writeAll(out, written);
        if (!sent) {
            disarm();
            co_return Next::Close;
        }
    }
    if (!keep) {
        co_await closeGracefully(drainOnClose);
        co_return Next::Close;
    }
    co_return Next::Serve;
}

asio::awaitable<Connection::Next> Connection::answer(HttpReply reply, bool keepAlive, bool drainOnClose)
{
    const bool keep = keepsAlive(keepAlive);
    std::string out = replyBytes(reply, keep);
    co_return co_await finish(std::move(out), 0, keep, drainOnClose);
}

asio::awaitable<Connection::Next> Connection::refuse(int status, QString message, bool drain)
{
    HttpReply reply;
    reply.status = status;
    reply.body = errorBody(protocol::ErrorKind::BadRequest, message);
    // Refused before its body was read: what is left of it must not pass
    // for the next request, so the connection ends.
    co_await answer(std::move(reply), false, drain);
    co_return Next::Close;
}

asio::awaitable<Connection::Next> Connection::serveOne(bool first)
{
    const QString who = QString::fromStdString(m_peer);
    if (first && !m_hub.tls && tlsOnPlainPort()) {
        // A client that expects HTTPS: answered at once with the TLS alert
        // "protocol version" and closed, so that it learns this server
        // speaks plain HTTP instead of waiting for an answer to a request
        // line that never ends.
        log::warning(QStringLiteral("peer=%1: TLS handshake on the plain HTTP port refused").arg(who));
        const std::string_view alert("\x15\x03\x01\x00\x02\x02\x46", 7);
        arm(Clock::now() + m_hub.limits.write);
        const bool written = co_await writeAll(alert);
        if (written)
            co_await closeGracefully(true);
        co_return Next::Close;
    }
    // The request has begun: all of it must arrive by its deadline.
    arm(first ? m_openedAt + m_hub.limits.requestRead : Clock::now() + m_hub.limits.requestRead);

    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // checked on the headers below
    parser.eager(false);
    bool headerChecked = false;
    // Only the balancers named may say whose connection this is.
    bool sniffed = !first || m_fromBalancer;
    while (!parser.is_done()) {
        if (!sniffed && m_in.size() > 0) {
            const proxy::Looks looks = proxy::looksLikeHeader(
                std::string_view(static_cast<const char*>(m_in.data().data()), m_in.size()));
            sniffed = looks == proxy::Looks::No;
            if (looks == proxy::Looks::Yes) {
                refusedProxyHeader();
                co_await closeGracefully(true);
                co_return Next::Close;
            }
        }
        if (sniffed && m_in.size() > 0) {
            boost::beast::error_code ec;
            const std::size_t used = parser.put(m_in.data(), ec);
            m_in.consume(used);
            if (ec && ec != http::error::need_more) {
                if (m_hub.throttle.shouldLog("malformed " + m_peer))
                    log::warning(QStringLiteral("peer=%1: malformed request refused (%2)")
                                     .arg(who, QString::fromStdString(ec.message())));
                QString message = QStringLiteral("请求格式错误！");
                co_return co_await refuse(400, std::move(message), true);
            }
            if (parser.is_header_done() && !headerChecked) {
                headerChecked = true;
                QString message;
                const QString why = refusalByHeaders(parser.get(), m_hub.limits.maxRequestBytes, &message);
                if (!why.isEmpty()) {
                    log::warning(QStringLiteral("peer=%1: request refused: %2").arg(who, why));
                    co_return co_await refuse(200, std::move(message), true);
                }
                const auto expect = parser.get()[http::field::expect];
                if (!parser.is_done() && boost::beast::iequals(expect, "100-continue")) {
                    const std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                    const bool written = co_await writeAll(goOn);
                    if (!written)
                        co_return Next::Close;
                }
                parser.eager(true);
                continue;
            }
            if (parser.is_done())
                break;
            if (!ec && used > 0 && m_in.size() > 0)
                continue;
        }
        const long got = co_await readMore();
        if (got <= 0) {
            if (!m_timedOut)
                co_return Next::Close; // the client went away
            if (m_hub.throttle.shouldLog("deadline " + m_peer))
                log::warning(
                    QStringLiteral("peer=%1: request not complete within %2 s: refused")
                        .arg(who)
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(m_hub.limits.requestRead)
                                 .count()));
            if (!headerChecked) {
                // Not even a request line and headers: nothing to answer.
                co_await closeGracefully(true);
                co_return Next::Close;
            }
            QString message = QStringLiteral("请求格式错误！");
            co_return co_await refuse(400, std::move(message), true);
        }
    }

    http::request<http::string_body>& req = parser.get();
    const bool keepAlive = req.keep_alive();
    HttpCall call = callOf(req);
    if (call.method.empty()) {
        HttpReply reply;
        reply.status = 404;
        reply.body = errorBody(protocol::ErrorKind::BadRequest, QStringLiteral("服务器没有此方法！"));
        co_return co_await answer(std::move(reply), keepAlive);
    }

    // The request is complete: it runs on a worker, the connection waits
    // for the reply without a deadline (a long report is no fault).
    disarm();
    std::shared_ptr<Connection> self = shared_from_this();
    ++m_hub.m_onWorkers;
    auto work = [self, call = std::move(call), keepAlive]() mutable {
        WorkerResult result = self->serveOnWorker(std::move(call), keepAlive);
        --self->m_hub.m_onWorkers;
        return result;
    };
    // While the worker has it, the socket is out of the loop's hands: the
    // client's next call would wake a loop thread for nothing.
    boost::system::error_code ec;
    const tcp protocol = m_socket.local_endpoint(ec).protocol();
    bool released = false;
    if (!ec) {
        m_socket.release(ec);
        released = !ec;
    }
    WorkerResult result = co_await onWorker<WorkerResult>(m_hub.workers, std::move(work));
    if (released) {
        m_socket.assign(protocol, m_fd, ec);
        if (ec) {
            log::error(QStringLiteral("peer=%1: connection lost: %2")
                           .arg(who, QString::fromStdString(ec.message())));
            ::close(m_fd);
            co_return Next::Close;
        }
    }
    if (result.closed)
        co_return Next::Close;
    co_return co_await finish(std::move(result.out), result.written, result.keep, false);
}

HttpCall Connection::callOf(http::request<http::string_body>& req) const
{
    HttpCall call;
    call.method = rpcMethod(req);
    if (call.method.empty())
        return call;
    call.body = QByteArray(req.body().data(), qsizetype(req.body().size()));
    req.body().clear();
    call.sessionId = qstr(req[protocol::HeaderSession]);
    call.token = QByteArray(req[protocol::HeaderToken].data(), qsizetype(req[protocol::HeaderToken].size()));
    call.machine = qstr(req[protocol::HeaderMachine]);
    const auto key = req[protocol::HeaderRequestKey];
    call.requestKey = QByteArray(key.data(), qsizetype(key.size()));
    call.peer = QString::fromStdString(m_peer);
    call.acceptsGzip = req[http::field::accept_encoding].find("gzip") != boost::beast::string_view::npos;
    return call;
}

bool Connection::nextCallReady(HttpCall* call, bool* keepAlive)
{
    if (m_in.size() == 0)
        return false;
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.eager(true);
    boost::beast::error_code ec;
    const std::size_t used = parser.put(m_in.data(), ec);
    if (ec || !parser.is_done())
        return false;
    QString message;
    http::request<http::string_body>& req = parser.get();
    if (!refusalByHeaders(req, m_hub.limits.maxRequestBytes, &message).isEmpty() ||
        req.count(http::field::expect) > 0)
        return false;
    HttpCall next = callOf(req);
    if (next.method.empty())
        return false;
    m_in.consume(used);
    *call = std::move(next);
    *keepAlive = req.keep_alive();
    return true;
}

bool Connection::awaitNextCallHere(HttpCall* call, bool* keepAlive)
{
    // A request often comes in pieces (its headers and its body are TLS
    // records of their own): all of them must be here within the moment.
    const Clock::time_point deadline = Clock::now() + kLinger;
    for (;;) {
        if (nextCallReady(call, keepAlive))
            return true;
        if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) <= 0)
                return false;
        }
        bool wantWrite = false;
        const auto space = m_in.prepare(kReadChunk);
        const long n = readNow(static_cast<char*>(space.data()), space.size(), &wantWrite);
        if (n > 0)
            m_in.commit(std::size_t(n));
        else if (n != kWouldBlock || wantWrite)
            // The end of the connection or a failure: the loop finds them
            // again when it waits on the socket.
            return false;
    }
}

Connection::WorkerResult Connection::serveOnWorker(HttpCall call, bool keepAlive)
{
    WorkerResult result;
    for (;;) {
        HttpReply reply = m_hub.respond(call);
        if (reply.closeUnanswered) {
            result.closed = true;
            return result;
        }
        result.keep = keepsAlive(keepAlive);
        result.out = replyBytes(reply, result.keep);
        result.written = 0;
        if (!result.keep)
            return result; // the loop writes the last reply and closes
        bool wantRead = false;
        const WriteState state = writeNow(result.out, &result.written, &wantRead);
        if (state == WriteState::Failed) {
            result.closed = true;
            return result;
        }
        if (state == WriteState::Blocked)
            return result; // the loop writes the rest, with its deadline
        // The client often sends its next call at once (a page count, then
        // the page): served here, it costs no hand-over between threads.
        // Only while the pool has threads to spare, so that lingering never
        // keeps a request of another connection waiting.
        if (m_hub.workersBusy() * 2 > m_hub.limits.workerThreads)
            return result;
        if (!awaitNextCallHere(&call, &keepAlive))
            return result;
    }
}

} // namespace server
