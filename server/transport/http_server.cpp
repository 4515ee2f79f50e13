#include "server/transport/http_server.h"

#include "protocol/wire.h"
#include "server/server_log.h"
#include "server/transport/connection.h"

#include <QJsonDocument>
#include <httplib.h>
#include <zlib.h>

namespace server {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
// Replies above this size are compressed when the client accepts gzip.
constexpr int kCompressAbove = 8 * 1024;

std::string errorBody(protocol::ErrorKind kind, const QString& message)
{
    return QJsonDocument(protocol::errorReply(kind, message)).toJson(QJsonDocument::Compact).toStdString();
}

bool acceptsGzip(const httplib::Request& req)
{
    const std::string value = req.get_header_value("Accept-Encoding");
    return value.find("gzip") != std::string::npos;
}

QString peerOf(const httplib::Request& req)
{
    return QString::fromStdString(req.remote_addr);
}

// Why the headers of a request already refuse it ("" when they do not):
// the body is never read then, so nothing it holds can cost memory or time.
// A body must come with exactly one plain decimal length within the limit
// and as it is: a compressed body would grow beyond the limit only while
// being inflated, and the client never compresses what it sends.
QString refusalByHeaders(const httplib::Request& req, qint64 maxBytes, QString* message)
{
    *message = QStringLiteral("请求格式错误！");
    if (req.has_header("Transfer-Encoding"))
        return QStringLiteral("body with a transfer encoding");
    if (req.has_header("Content-Encoding")) {
        const std::string encoding = req.get_header_value("Content-Encoding");
        if (req.get_header_value_count("Content-Encoding") != 1 || encoding != "identity")
            return QStringLiteral("compressed body (%1)").arg(QString::fromStdString(encoding).left(40));
    }
    const size_t lengths = req.get_header_value_count("Content-Length");
    if (lengths == 0)
        return req.method == "POST" ? QStringLiteral("body without a length") : QString();
    if (lengths > 1)
        return QStringLiteral("more than one length");
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return QStringLiteral("malformed length");
    if (std::stoll(text) > maxBytes) {
        *message = QStringLiteral("请求数据过大！");
        return QStringLiteral("declared length %1 above the limit").arg(QString::fromStdString(text));
    }
    return QString();
}

} // namespace

QByteArray gzipCompress(const QByteArray& data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out;
    out.resize(int(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return QByteArray();
    out.resize(int(written));
    return out;
}

HttpServer::HttpServer(Services& services, SSL_CTX* tls) : m_services(services), m_dispatcher(services)
{
    const ServerSettings& s = services.settings;
    GuardedServer::Limits limits;
    limits.requestRead = std::chrono::milliseconds(qint64(s.requestReadSeconds) * 1000);
    limits.write = std::chrono::milliseconds(qint64(s.ioTimeoutSeconds) * 1000);
    limits.connectionsPerAddress = s.connectionsPerAddress;
    m_server = std::make_unique<GuardedServer>(limits, tls);
    const int threads = s.threads;
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_server->set_payload_max_length(size_t(s.maxRequestBytes));
    m_server->set_read_timeout(s.ioTimeoutSeconds, 0);
    m_server->set_write_timeout(s.ioTimeoutSeconds, 0);
    // An idle kept-alive connection holds a worker thread; clients call in
    // bursts (and echo every 30 s), so a short idle time serves them as well
    // and frees the pool for the other clients of the office. httplib states
    // it in the Keep-Alive header of every reply.
    m_server->set_keep_alive_timeout(s.keepAliveSeconds);
    m_server->set_keep_alive_max_count(100000);
    m_server->set_tcp_nodelay(true);

    // Refused by its headers: answered at once, before the body is read, and
    // the connection closed (the unread body must not pass for a request).
    const qint64 maxBytes = s.maxRequestBytes;
    m_server->set_pre_routing_handler([maxBytes](const httplib::Request& req, httplib::Response& res) {
        QString message;
        const QString why = refusalByHeaders(req, maxBytes, &message);
        if (why.isEmpty())
            return httplib::Server::HandlerResponse::Unhandled;
        log::warning(QStringLiteral("peer=%1: request refused: %2").arg(peerOf(req), why));
        if (ConnectionContext* c = currentConnection())
            c->closeAfterReply = true;
        res.set_header("Connection", "close");
        res.set_content(errorBody(protocol::ErrorKind::BadRequest, message), kJsonType);
        return httplib::Server::HandlerResponse::Handled;
    });

    m_server->Post(R"(/rpc/([A-Za-z0-9_]{1,64}))", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
        try {
            RpcRequest r;
            r.method = QString::fromStdString(req.matches[1]);
            r.body = QByteArray(req.body.data(), qsizetype(req.body.size()));
            r.sessionId = QString::fromUtf8(req.get_header_value(protocol::HeaderSession));
            r.token = QByteArray::fromStdString(req.get_header_value(protocol::HeaderToken));
            r.machine = QString::fromUtf8(req.get_header_value(protocol::HeaderMachine));
            r.peer = peerOf(req);
            const log::PeerScope peer(r.peer);
            const RpcAnswer answer = m_dispatcher.handle(r);
            if (!answer.token.isEmpty())
                res.set_header(protocol::HeaderToken, answer.token.toStdString());
            if (answer.json.size() > kCompressAbove && acceptsGzip(req)) {
                const QByteArray packed = gzipCompress(answer.json);
                if (!packed.isEmpty()) {
                    res.set_header("Content-Encoding", "gzip");
                    res.set_content(packed.toStdString(), kJsonType);
                    return;
                }
            }
            res.set_content(answer.json.toStdString(), kJsonType);
        } catch (const std::exception& e) {
            log::error(QStringLiteral("request failed: ") + QString::fromUtf8(e.what()));
            res.set_content(errorBody(protocol::ErrorKind::Server, QStringLiteral("服务器处理请求时出错！")),
                            kJsonType);
        }
    });

    // Everything httplib refuses on its own still gets an answer the client
    // can read: an oversized body becomes a bad request, as docs/protocol.md says.
    m_server->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 413) {
            log::warning(
                QStringLiteral("peer=%1: request of %2 bytes refused (size limit)")
                    .arg(peerOf(req), QString::fromStdString(req.get_header_value("Content-Length"))));
            res.status = 200;
            res.set_content(errorBody(protocol::ErrorKind::BadRequest, QStringLiteral("请求数据过大！")),
                            kJsonType);
        } else if (res.status == 404) {
            res.set_content(errorBody(protocol::ErrorKind::BadRequest, QStringLiteral("服务器没有此方法！")),
                            kJsonType);
        } else {
            log::warning(QStringLiteral("peer=%1: malformed request refused (HTTP %2)")
                             .arg(peerOf(req))
                             .arg(res.status));
            res.set_content(errorBody(protocol::ErrorKind::BadRequest, QStringLiteral("请求格式错误！")),
                            kJsonType);
        }
    });
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const QString& host, int port)
{
    return m_server->bind_to_port(host.toStdString().c_str(), port);
}

bool HttpServer::run()
{
    return m_server->listen_after_bind();
}

void HttpServer::stop()
{
    m_server->stop();
}

} // namespace server
