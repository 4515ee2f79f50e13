/*
 * Accepts connections, hands their sockets to the ConnectionHub and supplies the function that
 * answers their requests. Two sets of threads share the work: a few run the event loop for
 * accepting and socket traffic, while the worker pool runs respond(), which passes the request to
 * the Dispatcher and shapes the answer into status, headers and body. bind() must succeed before
 * run(), which blocks until the loop has nothing left to do and then joins the workers. stop()
 * only posts the closing to the loop, which lets run() come to its end.
 */
#include "server/transport/http_server.h"

// GCC 12 takes Asio's recycling allocator of coroutine frames for a
// mismatched new and delete; they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "protocol/compression.h"
#include "protocol/wire.h"
#include "server/server_log.h"
#include "server/transport/connection.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace server {

namespace {

using asio::ip::tcp;

// Replies above this size are compressed when the client accepts gzip.
constexpr int kCompressAbove = 8 * 1024;
// Files the process keeps for itself beside its connections: databases
// (several per worker thread), their journals, logs, backups.
constexpr rlim_t kFilesBesideConnections = 1024;

// Raises the process's limit of open files to hold `wanted` connections;
// returns how many it can hold.
int fitFileLimit(int wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    // For 10000 connections this asks for 11024 files.
    const rlim_t needed = rlim_t(wanted) + kFilesBesideConnections;
    if (limit.rlim_cur < needed) {
        rlimit raised = limit;
        // A process may raise its soft limit up to the hard one without privileges, so the request
        // is cut to that. If setrlimit() fails, `limit` keeps the old value and the code below
        // reckons with it.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur >= needed)
        return wanted;
    // A limit of 4096 leaves 3072 connections. The subtraction is unsigned: without the max(), a
    // limit below 1024 would wrap round to a huge number.
    const int fits =
        int(std::max<rlim_t>(limit.rlim_cur, 2 * kFilesBesideConnections) - kFilesBesideConnections);
    log::warning(QStringLiteral("the process may open %1 files only: at most %2 connections instead of %3 "
                                "(raise LimitNOFILE or ulimit -n)")
                     .arg(qulonglong(limit.rlim_cur))
                     .arg(fits)
                     .arg(wanted));
    return fits;
}

// Threads of the event loop: reading, TLS and writing are light next to the
// requests, so a few serve thousands of connections.
int loopThreads()
{
    // Two cores give 0, raised to 1; 32 give 8, cut to 4. hardware_concurrency() may also return 0
    // when it cannot tell, which ends at 1.
    return std::clamp(int(std::thread::hardware_concurrency()) / 4, 1, 4);
}

} // namespace

class HttpServer::Impl
{
public:
    Impl(Services& services, SSL_CTX* tls)
        : m_dispatcher(services), m_workers(std::size_t(services.settings.threads)),
          m_hub(limitsOf(services.settings), tls, m_workers,
                [this](const HttpCall& call) { return respond(call); })
    {
    }

    bool bind(const QString& host, int port);
    bool run();
    void stop();

private:
    static TransportLimits limitsOf(const ServerSettings& s)
    {
        TransportLimits limits;
        limits.requestRead = std::chrono::seconds(s.requestReadSeconds);
        limits.write = std::chrono::seconds(s.ioTimeoutSeconds);
        limits.keepAlive = std::chrono::seconds(s.keepAliveSeconds);
        limits.connectionsPerAddress = s.connectionsPerAddress;
        // Has a side effect: it raises the process's own file limit.
        limits.maxConnections = fitFileLimit(s.maxConnections);
        limits.maxRequestBytes = s.maxRequestBytes;
        limits.workerThreads = s.threads;
        for (const QString& balancer : s.proxyProtocolFrom) {
            // Parsing and writing the address again brings different spellings of it to the one
            // form addressText() gives. An entry that is not a literal address, such as a host
            // name, is left out.
            boost::system::error_code ec;
            const auto address = asio::ip::make_address(balancer.toStdString(), ec);
            if (!ec)
                limits.proxyFrom.push_back(addressText(address));
        }
        return limits;
    }

    HttpReply respond(const HttpCall& call);
    asio::awaitable<void> acceptLoop();

    // Declared before the loop: connections still in the loop when it is
    // destroyed leave the hub.
    Dispatcher m_dispatcher;
    // The hub keeps a reference to the pool, so the pool must be declared first; members are
    // destroyed in reverse order.
    WorkerPool m_workers;
    ConnectionHub m_hub;
    asio::io_context m_io;
    asio::strand<asio::io_context::executor_type> m_acceptStrand{asio::make_strand(m_io)};
    tcp::acceptor m_acceptor{m_acceptStrand};
};

HttpReply HttpServer::Impl::respond(const HttpCall& call)
{
    HttpReply reply;
    // Headers are cleared because the failure may come after some were added: a gzip header left
    // in place would not fit the plain error body. Without a request key the status is left alone,
    // and the body tells the error.
    auto failed = [&](const QString& why) {
        log::error(QStringLiteral("peer=%1: request failed: %2").arg(call.peer, why));
        reply.headers.clear();
        reply.body = errorBody(protocol::ErrorKind::Server, QStringLiteral("服务器处理请求时出错！"));
        // Its key was not looked up: the answer says nothing of an earlier try.
        if (!call.requestKey.isEmpty())
            reply.status = 503;
    };
    try {
        RpcRequest r;
        r.method = QString::fromStdString(call.method);
        r.body = call.body;
        r.sessionId = call.sessionId;
        r.token = call.token;
        r.requestKey = call.requestKey;
        r.machine = call.machine;
        r.peer = call.peer;
        // Lasts until the try block ends, so it covers the dispatcher's log lines. It is gone when
        // failed() runs, which is why that names the peer itself.
        const log::PeerScope peer(r.peer);
        const RpcAnswer answer = m_dispatcher.handle(r);
        if (answer.unanswered) {
            reply.closeUnanswered = true;
            return reply;
        }
        if (answer.keyUnchecked)
            reply.status = 503;
        if (!answer.token.isEmpty())
            reply.headers += std::string(protocol::HeaderToken) + ": " + answer.token.toStdString() + "\r\n";
        // A reply of exactly 8192 bytes still goes out plain. If gzip() returns nothing, control
        // falls through to the uncompressed body.
        if (answer.json.size() > kCompressAbove && call.acceptsGzip) {
            const QByteArray packed = protocol::gzip(answer.json);
            if (!packed.isEmpty()) {
                reply.headers += "Content-Encoding: gzip\r\n";
                reply.body = packed.toStdString();
                return reply;
            }
        }
        reply.body = answer.json.toStdString();
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
    } catch (...) {
        // A worker thread must never end: it would take the whole server.
        failed(QStringLiteral("unknown exception"));
    }
    return reply;
}

bool HttpServer::Impl::bind(const QString& host, int port)
{
    boost::system::error_code ec;
    tcp::resolver resolver(m_io);
    const auto found = resolver.resolve(host.toStdString(), std::to_string(port), tcp::resolver::passive, ec);
    if (ec || found.empty())
        return false;
    // Only the first address the name resolves to is used.
    const tcp::endpoint endpoint = found.begin()->endpoint();
    m_acceptor.open(endpoint.protocol(), ec);
    if (ec)
        return false;
    m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    // Lets an IPv6 socket take IPv4 clients too, and has to be set before bind(). A failure to set
    // either option does not stop the start, since bind() overwrites `ec`.
    if (endpoint.address().is_v6())
        m_acceptor.set_option(asio::ip::v6_only(false), ec);
    m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // Closing matters beyond tidiness: run() takes an open acceptor as the sign that binding
    // worked.
    if (ec) {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        return false;
    }
    return true;
}

asio::awaitable<void> HttpServer::Impl::acceptLoop()
{
    asio::steady_timer pause(m_acceptStrand);
    for (;;) {
        // Each socket gets its own strand, so its handlers never run at the same time although
        // several threads run the loop.
        tcp::socket socket(asio::make_strand(m_io));
        boost::system::error_code ec;
        co_await m_acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        // The way out after stop(): closing the acceptor ends the pending accept with
        // operation_aborted.
        if (!m_acceptor.is_open() || ec == asio::error::operation_aborted)
            co_return;
        if (ec) {
            // Out of files or memory for a moment: the waiting connections
            // stay in the queue until some close.
            if (m_hub.throttle.shouldLog("accept"))
                log::warning(QStringLiteral("cannot take a connection: %1 (%2 open)")
                                 .arg(QString::fromStdString(ec.message()))
                                 .arg(m_hub.open()));
            // Without the pause the accept would fail again at once and the loop would spin.
            pause.expires_after(std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        m_hub.accept(std::move(socket));
    }
}

bool HttpServer::Impl::run()
{
    if (!m_acceptor.is_open())
        return false;
    asio::co_spawn(m_acceptStrand, acceptLoop(), asio::detached);
    std::vector<std::thread> loops;
    // Counts from 1 because the calling thread is a loop thread as well: loopThreads() of 4 starts
    // three more.
    for (int i = 1; i < loopThreads(); ++i)
        loops.emplace_back([this] { m_io.run(); });
    m_io.run();
    for (std::thread& t : loops)
        t.join();
    // Joined only after the loops have ended, because until then connections may still hand
    // requests to the workers.
    m_workers.join();
    return true;
}

void HttpServer::Impl::stop()
{
    // acceptLoop() uses the acceptor on this strand, so closing it there avoids a race with the
    // loop. stop() returns before the closing has happened.
    asio::post(m_acceptStrand, [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_hub.stop();
    });
}

HttpServer::HttpServer(Services& services, SSL_CTX* tls) : m_impl(std::make_unique<Impl>(services, tls)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const QString& host, int port)
{
    return m_impl->bind(host, port);
}

bool HttpServer::run()
{
    return m_impl->run();
}

void HttpServer::stop()
{
    m_impl->stop();
}

} // namespace server
