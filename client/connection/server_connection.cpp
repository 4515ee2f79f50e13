#include "client/connection/server_connection.h"

#include "client/connection/server_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace connection {

namespace {

using Kind = ServerCallError::Kind;

const QString UntrustedCertificateText = QStringLiteral("服务器的安全证书不是本机确认过的证书，已拒绝连接！");
const QString NoTlsText = QStringLiteral("无法与服务器建立加密连接！");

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
    case httplib::Error::SSLConnection:
        return QStringLiteral("无法与服务器建立加密连接，请确认服务器地址和端口正确！");
    default:
        break;
    }
    return QStringLiteral("与服务器的连接已断开！（%1）")
        .arg(QString::fromStdString(httplib::to_string(error)));
}

void setTimeout(httplib::ClientImpl& client, void (httplib::ClientImpl::*setter)(time_t, time_t), int ms)
{
    (client.*setter)(ms / 1000, (ms % 1000) * 1000);
}

// The whole check of the server's certificate: it is trusted when it is
// the pinned one, whoever signed it, and refused otherwise. What was offered
// is kept for the connect procedure, which asks the operator on a first
// connection and names both fingerprints when it changed.
template <class Check> int checkPinned(X509_STORE_CTX* store, void* arg)
{
    auto* check = static_cast<Check*>(arg);
    X509* cert = X509_STORE_CTX_get0_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest, &length) != 1) {
        check->refused = true;
        X509_STORE_CTX_set_error(store, X509_V_ERR_UNSPECIFIED);
        return 0;
    }
    check->offered = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
    if (!check->pin.isEmpty() && check->offered == check->pin)
        return 1;
    check->refused = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// Where the pin check of a context is kept for the alert watch below.
int pinCheckIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Notes the alert a server sends during the handshake: a lishu-server that
// serves plain HTTP answers a TLS client with "protocol version" at once.
template <class Check> void watchAlerts(const SSL* ssl, int where, int value)
{
    if (!(where & SSL_CB_READ_ALERT))
        return;
    if (auto* check = static_cast<Check*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), pinCheckIndex())))
        if (check->alert < 0)
            check->alert = value & 0xff;
}

} // namespace

ServerConnection::ServerConnection() = default;
ServerConnection::~ServerConnection() = default;

void ServerConnection::Open()
{
    QMutexLocker call(&m_callLock);
    if (m_host.trimmed().isEmpty() || m_port <= 0 || m_port > 65535)
        throw ServerCallError(Kind::LostConnection, QStringLiteral("服务器地址或端口无效！"));
    m_check = PinCheck();
    m_check.pin = m_pin;
    m_failure = TransportFailure::None;
    std::unique_ptr<httplib::ClientImpl> client;
    const std::string host = m_host.trimmed().toStdString();
    if (m_plain) {
        client = std::make_unique<httplib::ClientImpl>(host, m_port);
    } else {
        auto tls = std::make_unique<httplib::SSLClient>(host, m_port);
        // No authority vouches for an office's self-signed certificate: the
        // pin replaces httplib's own check of the chain and the host name.
        tls->enable_server_certificate_verification(false);
        SSL_CTX* context = tls->ssl_context();
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(context, &checkPinned<PinCheck>, &m_check);
        SSL_CTX_set_ex_data(context, pinCheckIndex(), &m_check);
        SSL_CTX_set_info_callback(context, &watchAlerts<PinCheck>);
        client = std::move(tls);
    }
    client->set_keep_alive(true);
    // Without it every small request waits for the peer's delayed ACK.
    client->set_tcp_nodelay(true);
    client->set_decompress(true);
    setTimeout(*client, &httplib::ClientImpl::set_connection_timeout, m_connectTimeoutMs);
    setTimeout(*client, &httplib::ClientImpl::set_write_timeout, m_readTimeoutMs);
    setTimeout(*client, &httplib::ClientImpl::set_read_timeout, m_readTimeoutMs);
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

QString ServerConnection::offeredFingerprint() const
{
    QMutexLocker call(&m_callLock);
    return m_check.offered;
}

TransportFailure ServerConnection::lastFailure() const
{
    QMutexLocker call(&m_callLock);
    return m_failure;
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

    setTimeout(*m_client, &httplib::ClientImpl::set_read_timeout,
               readTimeoutMs > 0 ? readTimeoutMs : m_readTimeoutMs);
    const std::string path = std::string(protocol::RpcPathPrefix) + method.toStdString();
    const QByteArray body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    m_check.refused = false;
    m_check.alert = -1;
    m_failure = TransportFailure::None;
    auto res =
        m_client->Post(path, headers, body.constData(), static_cast<size_t>(body.size()), "application/json");
    if (!res) {
        const httplib::Error error = res.error();
        if (m_check.refused) {
            m_failure = TransportFailure::Untrusted;
            throw ServerCallError(Kind::LostConnection, UntrustedCertificateText, method);
        }
        if (error == httplib::Error::SSLConnection && m_check.alert == SSL_AD_PROTOCOL_VERSION) {
            m_failure = TransportFailure::NotTls;
            throw ServerCallError(Kind::LostConnection, NoTlsText, method);
        }
        m_failure = error == httplib::Error::Connection || error == httplib::Error::ConnectionTimeout
                        ? TransportFailure::NoConnection
                        : TransportFailure::Dropped;
        throw ServerCallError(Kind::LostConnection, transportText(error), method);
    }

    if (res->has_header(protocol::HeaderToken)) {
        const QString issued = QString::fromStdString(res->get_header_value(protocol::HeaderToken)).trimmed();
        if (!issued.isEmpty())
            setSessionToken(issued);
    }

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res->body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        m_failure = TransportFailure::Dropped;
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
