#include "client/connection/server_connection.h"

#include "client/connection/server_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <httplib.h>

namespace connection {

namespace {

using Kind = ServerCallError::Kind;

// Header values are one line of text: control characters would end the
// header (or start a new one), so they become blanks.
std::string headerValue(const QString& text)
{
    QString t = text;
    for (QChar& c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return t.toUtf8().toStdString();
}

QString transportText(httplib::Error error)
{
    switch (error) {
    case httplib::Error::Connection:
    case httplib::Error::ConnectionTimeout:
        return QStringLiteral("无法连接到服务器，请确认服务器已开启且网络畅通！");
    case httplib::Error::Read:
        return QStringLiteral("与服务器的连接已断开或服务器响应超时！");
    case httplib::Error::Write:
        return QStringLiteral("与服务器的连接已断开，请求未能发出！");
    default:
        break;
    }
    return QStringLiteral("与服务器的连接已断开！（%1）")
        .arg(QString::fromStdString(httplib::to_string(error)));
}

void setTimeout(httplib::Client& client, void (httplib::Client::*setter)(time_t, time_t), int ms)
{
    (client.*setter)(ms / 1000, (ms % 1000) * 1000);
}

} // namespace

ServerConnection::ServerConnection() = default;
ServerConnection::~ServerConnection() = default;

void ServerConnection::Open()
{
    QMutexLocker call(&m_callLock);
    if (m_host.trimmed().isEmpty() || m_port <= 0 || m_port > 65535)
        throw ServerCallError(Kind::LostConnection, QStringLiteral("服务器地址或端口无效！"));
    auto client = std::make_unique<httplib::Client>(m_host.trimmed().toStdString(), m_port);
    client->set_keep_alive(true);
    // Without it every small request waits for the peer's delayed ACK.
    client->set_tcp_nodelay(true);
    client->set_decompress(true);
    setTimeout(*client, &httplib::Client::set_connection_timeout, m_connectTimeoutMs);
    setTimeout(*client, &httplib::Client::set_write_timeout, m_readTimeoutMs);
    setTimeout(*client, &httplib::Client::set_read_timeout, m_readTimeoutMs);
    m_client = std::move(client);

    QMutexLocker state(&m_stateLock);
    const QString server = QStringLiteral("%1:%2").arg(m_host.trimmed()).arg(m_port);
    if (server != m_tokenServer) {
        m_token.clear();
        m_tokenServer = server;
    }
}

void ServerConnection::Close()
{
    QMutexLocker call(&m_callLock);
    if (m_client)
        m_client->stop();
    m_client.reset();
    QMutexLocker state(&m_stateLock);
    m_hasRows = false;
    m_rows = protocol::DataSetPayload();
}

bool ServerConnection::Connected() const
{
    return m_client != nullptr;
}

QString ServerConnection::sessionToken() const
{
    QMutexLocker state(&m_stateLock);
    return m_token;
}

void ServerConnection::setSessionToken(const QString& token)
{
    QMutexLocker state(&m_stateLock);
    m_token = token;
}

QJsonValue ServerConnection::call(const QString& method, const QJsonArray& arguments, int readTimeoutMs)
{
    QMutexLocker call(&m_callLock);
    if (!m_client)
        throw ServerCallError(Kind::LostConnection, QStringLiteral("尚未连接服务器！"), method);

    httplib::Headers headers{
        {protocol::HeaderSession, headerValue(m_sessionId)},
        {protocol::HeaderMachine, headerValue(m_machine)},
        {"Accept-Encoding", "gzip"},
    };
    const QString token = sessionToken();
    if (!token.isEmpty())
        headers.emplace(protocol::HeaderToken, headerValue(token));

    setTimeout(*m_client, &httplib::Client::set_read_timeout,
               readTimeoutMs > 0 ? readTimeoutMs : m_readTimeoutMs);
    const std::string path = std::string(protocol::RpcPathPrefix) + method.toStdString();
    const QByteArray body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    auto res =
        m_client->Post(path, headers, body.constData(), static_cast<size_t>(body.size()), "application/json");
    if (!res)
        throw ServerCallError(Kind::LostConnection, transportText(res.error()), method);

    if (res->has_header(protocol::HeaderToken)) {
        const QString issued = QString::fromStdString(res->get_header_value(protocol::HeaderToken)).trimmed();
        if (!issued.isEmpty())
            setSessionToken(issued);
    }

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res->body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (res->status != 200)
            throw ServerCallError(
                Kind::Server, QStringLiteral("服务器拒绝了调用 %1（HTTP %2）！").arg(method).arg(res->status),
                method);
        throw ServerCallError(Kind::LostConnection, QStringLiteral("服务器的应答无效！"), method);
    }
    const QJsonObject reply = doc.object();
    if (reply.contains(QLatin1String("error"))) {
        const auto kind = protocol::errorKindFromName(reply.value(QLatin1String("kind")).toString());
        if (kind == protocol::ErrorKind::UnknownSession) {
            // The server has no session for this id and token any more: the
            // next state check must start a new one instead of resuming.
            setSessionToken(QString());
        }
        QString text = reply.value(QLatin1String("error")).toString();
        if (text.isEmpty())
            text = QStringLiteral("服务器执行 %1 失败！").arg(method);
        throw ServerCallError(ServerCallError::kindOf(kind), text, method);
    }
    if (!reply.contains(QLatin1String("result")))
        throw ServerCallError(Kind::LostConnection, QStringLiteral("服务器的应答无效！"), method);
    return reply.value(QLatin1String("result"));
}

void ServerConnection::setPreparedRows(const protocol::DataSetPayload& rows)
{
    QMutexLocker state(&m_stateLock);
    m_rows = rows;
    m_hasRows = true;
}

bool ServerConnection::hasPreparedRows() const
{
    QMutexLocker state(&m_stateLock);
    return m_hasRows;
}

protocol::DataSetPayload ServerConnection::preparedRows() const
{
    QMutexLocker state(&m_stateLock);
    return m_rows;
}

} // namespace connection
