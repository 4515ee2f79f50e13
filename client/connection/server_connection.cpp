#include "client/connection/server_connection.h"

#include "client/common/globals.h"
#include "client/connection/kept_writes.h"
#include "client/connection/resend_event_hold.h"
#include "client/connection/server_error.h"
#include "client/connection/server_link.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "protocol/compression.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <httplib.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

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

// A write to a connection the server has closed raises SIGPIPE, whose
// default action ends the program without a word; OpenSSL writes with plain
// write(), so no flag on our side can prevent it. A failed write is an error
// the call reports (and may repeat), never a reason to die.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

qint64 steadyMs()
{
    return SteadyClockMs();
}

// An HTTP date (RFC 9110's IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") as
// ms since the epoch; 0 when it is none.
qint64 httpDateMs(const std::string& text)
{
    QDateTime at = QDateTime::fromString(QString::fromStdString(text).trimmed(),
                                         QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!at.isValid())
        return 0;
    at.setTimeZone(QTimeZone::utc());
    return at.toMSecsSinceEpoch();
}

// "timeout=N" of a Keep-Alive header, in ms; -1 when it states none.
int keepAliveTimeoutMs(const std::string& header)
{
    const QString text = QString::fromStdString(header);
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (!item.startsWith(QLatin1String("timeout="), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int seconds = item.mid(8).trimmed().toInt(&ok);
        if (ok && seconds > 0 && seconds <= 24 * 3600)
            return seconds * 1000;
    }
    return -1;
}

// Whether a request that failed this way may have reached the server: not
// when no connection was made, nor when writing it failed (the server never
// had all of it, and no server runs half a request).
bool mayHaveArrived(httplib::Error error)
{
    switch (error) {
    case httplib::Error::Success:
    case httplib::Error::Connection:
    case httplib::Error::ConnectionTimeout:
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
    case httplib::Error::Write:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::BindIPAddress:
    case httplib::Error::Canceled: // given up before it was sent
        return false;
    default:
        break;
    }
    return true;
}

// 128 random bits, as the server expects of a request key.
std::string newRequestKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

// The table a row write names first (AA_Insert1/2, AA_Update1, AA_Delete1):
// the record of a write whose window named none.
QString rowWriteTable(const QString& method, const QJsonArray& arguments)
{
    static const QStringList rowWrites{QStringLiteral("AA_Insert1"), QStringLiteral("AA_Insert2"),
                                       QStringLiteral("AA_Update1"), QStringLiteral("AA_Delete1")};
    if (!rowWrites.contains(method) || arguments.isEmpty())
        return QString();
    return arguments.at(0).toArray().at(0).toString().trimmed();
}

// A reply array whose element 0 holds a message is the method's refusal.
QString refusalOf(const QJsonValue& result)
{
    if (!result.isArray())
        return QString();
    return result.toArray().at(0).toString();
}

// Methods that only read: running one of them twice changes nothing, so a
// request whose connection broke before any answer may be sent again even
// when the server might have received it.
bool onlyReads(const QString& method)
{
    static const QStringList readers{
        QStringLiteral("EchoString"),      QStringLiteral("AA_GetPackData"), QStringLiteral("AA_GetDataSet"),
        QStringLiteral("AA_GetRowsPages"), QStringLiteral("XT_GetUserInfo"), QStringLiteral("XT_GetAccout"),
        QStringLiteral("RE_AllReport"),    QStringLiteral("XT_Warndata"),
    };
    return readers.contains(method);
}

} // namespace

// What the call needs of httplib's kept-alive socket, which httplib keeps to
// itself: whether one is open, whether the server has spoken on it while it
// was idle (between requests that can only be its closing: a FIN, a reset or
// TLS's close_notify; httplib's own check takes the last for data and writes
// into a dead connection), and closing it without a word.
class KeptSocket
{
public:
    virtual ~KeptSocket() = default;
    virtual bool isOpen() = 0;
    virtual bool closedByPeer() = 0;
    virtual void drop() = 0;
    std::atomic<int> opened{0};
};

namespace {

template <class Base> class KeptClient final : public Base, public KeptSocket
{
public:
    using Base::Base;

    bool isOpen() override
    {
        std::lock_guard<std::mutex> guard(this->socket_mutex_);
        return this->socket_.is_open();
    }

    bool closedByPeer() override
    {
        std::lock_guard<std::mutex> guard(this->socket_mutex_);
        if (!this->socket_.is_open())
            return false;
        pollfd p{this->socket_.sock, POLLIN, 0};
        return ::poll(&p, 1, 0) != 0;
    }

    void drop() override
    {
        // httplib's own close (it locks the socket itself); writing its
        // close_notify into a dead connection fails without harm.
        if (isOpen())
            this->stop();
    }
};

} // namespace

ServerConnection::ServerConnection()
{
    ignoreBrokenPipes();
}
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
    KeptSocket* kept = nullptr;
    const std::string host = m_host.trimmed().toStdString();
    if (m_plain) {
        auto plain = std::make_unique<KeptClient<httplib::ClientImpl>>(host, m_port);
        kept = plain.get();
        client = std::move(plain);
    } else {
        auto tls = std::make_unique<KeptClient<httplib::SSLClient>>(host, m_port);
        kept = tls.get();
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
    client->set_socket_options([kept](socket_t) { ++kept->opened; });
    client->set_keep_alive(true);
    // Without it every small request waits for the peer's delayed ACK.
    client->set_tcp_nodelay(true);
    // Gzipped replies are inflated in call(), faster than httplib's zlib.
    client->set_decompress(false);
    setTimeout(*client, &httplib::ClientImpl::set_connection_timeout, m_connectTimeoutMs);
    setTimeout(*client, &httplib::ClientImpl::set_write_timeout, m_readTimeoutMs);
    setTimeout(*client, &httplib::ClientImpl::set_read_timeout, m_readTimeoutMs);
    if (m_kept)
        m_connectionsOpened += m_kept->opened;
    m_client = std::move(client);
    m_kept = kept;
    m_serverIdleLimitMs = -1;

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
    if (m_kept)
        m_connectionsOpened += m_kept->opened;
    m_client.reset();
    m_kept = nullptr;
    QMutexLocker state(&m_stateLock);
    m_hasRows = false;
    m_rows = protocol::DataSetPayload();
}

bool ServerConnection::Connected() const
{
    return m_client != nullptr;
}

void ServerConnection::abortCall()
{
    // httplib's stop shuts the socket of a request in flight down from any
    // thread; m_kept changes only in Open and Close, never during a call.
    if (KeptSocket* kept = m_kept)
        kept->drop();
}

QString ServerConnection::offeredFingerprint() const
{
    QMutexLocker call(&m_callLock);
    return m_check.offered;
}

int ServerConnection::serverIdleLimitMs() const
{
    QMutexLocker call(&m_callLock);
    return m_serverIdleLimitMs;
}

int ServerConnection::connectionsOpened() const
{
    QMutexLocker call(&m_callLock);
    return m_connectionsOpened + (m_kept ? m_kept->opened.load() : 0);
}

bool ServerConnection::idleConnectionClosedByServer() const
{
    QMutexLocker call(&m_callLock);
    return m_kept && m_kept->closedByPeer();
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

namespace {

// Whether this thread is in a call: the window paints while a lost reply is
// waited for, and what it runs then must not wait for the call's own lock.
thread_local bool t_inCall = false;

thread_local SharedReads* t_sharedReads = nullptr;

void tellWatch(bool waiting);

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// How long a call on the main thread goes without a sign before the window
// says that the program waits for the server.
constexpr int kSignAfterMs = 700;

// From its start to its end, the main thread waits for the server: the
// operator's input is held (resend_event_hold.h), and the window is told
// (server_link.h keeps it).
struct WaitShown
{
    bool on = false;
    bool main = onMainThread();
    void start(bool write)
    {
        if (on)
            return;
        on = true;
        if (main)
            ServerLink::instance().mainWaitBegins(write);
    }
    ~WaitShown()
    {
        if (on && main)
            ServerLink::instance().mainWaitEnds();
    }
};

// The main thread gives up a wait at once: the program is ending.
bool mainWaitGivenUp()
{
    return ResendEventHold::cutRequested() || ServerLink::instance().leaving();
}

} // namespace

SharedReads::SharedReads() : m_outer(t_sharedReads == nullptr)
{
    if (m_outer)
        t_sharedReads = this;
}

SharedReads::~SharedReads()
{
    if (m_outer)
        t_sharedReads = nullptr;
}

qint64 ServerConnection::lastReplyAgeMs() const
{
    QMutexLocker call(&m_callLock);
    return m_lastReplyAt > 0 ? steadyMs() - m_lastReplyAt : -1;
}

QJsonValue ServerConnection::call(const QString& method, const QJsonArray& arguments, int readTimeoutMs,
                                  protocol::DataSetPayload* rows)
{
    if (t_inCall)
        throw ServerCallError(Kind::LostConnection, kConnectionBusyText, method);
    QMutexLocker call(&m_callLock);
    t_inCall = true;
    const auto leaving = qScopeGuard([] { t_inCall = false; });
    // A call of another thread (an import's row) holds the connection from
    // its first try: nothing reconnects it under the call meanwhile.
    const bool worker = !onMainThread();
    if (worker)
        ServerLink::instance().workerWaitBegins();
    const auto workerDone = qScopeGuard([worker] {
        if (worker)
            ServerLink::instance().workerWaitEnds();
    });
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
    // A write goes under a key of its own, or, for an action that has one
    // without an answer, as the very request it sent before.
    // A kept write settled by the client comes without its arguments: it is
    // sent as it was kept.
    WriteAction* const current = protocol::isWriteMethod(method) ? WriteScope::current() : nullptr;
    const bool keyed =
        protocol::isWriteCall(method, arguments) || (current && current->unsettled() && arguments.isEmpty());
    WriteAction* const action = keyed ? current : nullptr;
    SentWrite sent;
    QByteArray body;
    // A kept write that settles now gives the notice of a write settled later.
    const bool resending = keyed && action && action->unsettled();
    const auto notify = [&](const SentWrite& write, WriteOutcome outcome, const QString& message,
                            const QJsonValue& reply) {
        WriteNotices::instance().raise(SettledWrite{write.table, write.recordKey, method, outcome, message, reply,
                                                    action->what(), UnsettledWrites::instance().settling()});
        UnsettledWrites::instance().noteSettledByItself({action->what(), outcome == WriteOutcome::Done, message});
    };
    if (resending) {
        const SentWrite& kept = action->pending();
        if (kept.method != method)
            throw ServerCallError(Kind::Refused, kUnsettledWriteText, method);
        if (kept.place != writePlace())
            throw ServerCallError(Kind::Refused, kWriteElsewhereText, method);
        // The server forgets a key after a day; sent later, the kept request
        // would run as a new one.
        if (steadyMs() - kept.sentAtSteadyMs > kKeptWriteLimitMs) {
            const SentWrite dropped = kept;
            action->settle();
            notify(dropped, WriteOutcome::Unconfirmed, kWriteTooOldText, QJsonValue());
            throw ServerCallError(Kind::Refused, kWriteTooOldText, method);
        }
        sent = kept;
        body = sent.body;
        if (sent.readTimeoutMs > 0)
            readTimeoutMs = sent.readTimeoutMs;
    } else {
        body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
        if (keyed) {
            sent.key = newRequestKey();
            sent.method = method;
            sent.body = body;
            sent.readTimeoutMs = readTimeoutMs;
            sent.sentAtSteadyMs = steadyMs();
            sent.serverSentAtMs = serverNowMs();
            sent.place = writePlace();
            if (action) {
                sent.table = action->table();
                sent.recordKey = action->recordKey();
            }
            if (sent.table.isEmpty())
                sent.table = rowWriteTable(method, arguments);
        }
    }
    if (keyed)
        headers.emplace(protocol::HeaderRequestKey, '"' + sent.key + '"');
    // A read sent before in this scope is answered as it was then.
    const QByteArray shareKey =
        t_sharedReads && !keyed && onlyReads(method) ? method.toUtf8() + '\n' + body : QByteArray();
    if (t_sharedReads && shareKey.isEmpty())
        t_sharedReads->m_replies.clear();
    if (!shareKey.isEmpty()) {
        const auto it = t_sharedReads->m_replies.constFind(shareKey);
        if (it != t_sharedReads->m_replies.cend()) {
            if (rows && protocol::decodeDataSetReply(*it, *rows))
                return QJsonValue(QJsonValue::Undefined);
            return QJsonDocument::fromJson(*it).object().value(QLatin1String("result"));
        }
    }
    const auto share = [&](const QByteArray& reply) {
        if (!shareKey.isEmpty())
            t_sharedReads->m_replies.insert(shareKey, reply);
    };
    // Whatever happens to this call, the action knows where its write stands.
    const auto keepUnsettled = [&] {
        if (action)
            action->keep(sent);
        else
            UnsettledWrites::instance().handOver(sent, QString());
    };
    // Set once the write is on disk (before the wait for a lost reply).
    bool aheadOnDisk = false;
    const auto settled = [&](WriteOutcome outcome, const QString& message, const QJsonValue& reply) {
        if (aheadOnDisk)
            ForgetKeptWrite(sent);
        if (!action)
            return;
        action->settle();
        if (resending)
            notify(sent, outcome, message, reply);
    };

    setTimeout(*m_client, &httplib::ClientImpl::set_read_timeout,
               readTimeoutMs > 0 ? readTimeoutMs : m_readTimeoutMs);
    const std::string path = std::string(protocol::RpcPathPrefix) + method.toStdString();
    // A kept-alive connection is used again only while the server surely
    // keeps it: not once it has closed it, nor within a margin of the idle
    // time it stated (a request must not cross the server's close).
    if (m_staleChecks && m_kept->isOpen()) {
        const qint64 idle = steadyMs() - m_lastReplyAt;
        const int limit = m_serverIdleLimitMs;
        const qint64 margin = limit > 0 ? std::min<qint64>(1000, limit / 2) : 0;
        if ((limit > 0 && idle >= limit - margin) || m_kept->closedByPeer())
            m_kept->drop();
    }
    const auto post = [&] {
        m_check.refused = false;
        m_check.alert = -1;
        m_failure = TransportFailure::None;
        return m_client->Post(path, headers, body.constData(), static_cast<size_t>(body.size()),
                              "application/json");
    };
    // On the main thread, a call that has had no answer for a moment shows
    // that the program waits (the window paints, the operator's input and
    // close requests wait: resend_event_hold.h) and gives up at once when
    // the program is ended from outside meanwhile.
    WaitShown callWait;
    const bool watched = onMainThread();
    const auto send = [&]() -> httplib::Result {
        if (!watched)
            return post();
        if (mainWaitGivenUp())
            return httplib::Result(nullptr, httplib::Error::Canceled);
        auto pending = std::async(std::launch::async, post);
        if (pending.wait_for(std::chrono::milliseconds(kSignAfterMs)) == std::future_status::ready)
            return pending.get();
        // A write in flight this long may have reached the server: it is on
        // disk before the window says that the program waits (kept_writes.h).
        if (keyed && !aheadOnDisk) {
            SentWrite onDisk = sent;
            onDisk.maybeSent = true;
            WriteAhead(onDisk, action ? action->what() : QString());
            aheadOnDisk = true;
        }
        callWait.start(keyed);
        bool cut = false;
        do {
            tellWatch(true);
            if (!cut && mainWaitGivenUp()) {
                cut = true;
                m_kept->drop(); // the try in flight ends now
            }
        } while (pending.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        return pending.get();
    };
    const bool reused = m_kept->isOpen();
    const qint64 sentAt = steadyMs();
    auto res = send();
    // The connection may still have died between the check and the request
    // (the server stopped or restarted, a firewall forgot it). Sending again
    // must never run a write twice: only when writing the request failed
    // (the server never had all of it, and no server runs half a request),
    // or when the method only reads.
    // A read that merely timed out is not sent again: the server is slow, not gone.
    const bool brokeAtOnce = steadyMs() - sentAt < (readTimeoutMs > 0 ? readTimeoutMs : m_readTimeoutMs) / 2;
    if (!res && reused && !m_check.refused && !(watched && mainWaitGivenUp()) &&
        (res.error() == httplib::Error::Write ||
         (res.error() == httplib::Error::Read && brokeAtOnce && onlyReads(method)))) {
        m_kept->drop();
        res = send();
    }
    if (keyed && !res)
        res = resendWrite(sent, std::move(res), send, action ? action->what() : QString(), aheadOnDisk);
    if (!res) {
        const httplib::Error error = res.error();
        // A wait given up on the way out counts as no answer: the exit asks
        // that server nothing more.
        if (error != httplib::Error::Canceled || callWait.on)
            ServerLink::instance().notAnswered();
        // Whether any try of this write may have reached the server.
        const bool maybeWritten = keyed && sent.maybeSent;
        if (maybeWritten)
            keepUnsettled();
        else if (keyed)
            settled(WriteOutcome::Refused, transportText(error), QJsonValue()); // no server has seen its key
        const auto delivery =
            maybeWritten ? ServerCallError::Delivery::Unknown : ServerCallError::Delivery::NotSent;
        if (m_check.refused) {
            m_failure = TransportFailure::Untrusted;
            throw ServerCallError(Kind::LostConnection, UntrustedCertificateText, method, delivery);
        }
        if (error == httplib::Error::SSLConnection && m_check.alert == SSL_AD_PROTOCOL_VERSION) {
            m_failure = TransportFailure::NotTls;
            throw ServerCallError(Kind::LostConnection, NoTlsText, method, delivery);
        }
        m_failure = error == httplib::Error::Connection || error == httplib::Error::ConnectionTimeout
                        ? TransportFailure::NoConnection
                        : TransportFailure::Dropped;
        if (maybeWritten)
            throw ServerCallError(Kind::LostConnection, kOutcomeUnknownText, method, delivery);
        throw ServerCallError(Kind::LostConnection, transportText(error), method,
                              !keyed && mayHaveArrived(error) ? ServerCallError::Delivery::Unknown
                                                              : ServerCallError::Delivery::NotSent);
    }

    m_lastReplyAt = steadyMs();
    ServerLink::instance().answered();
    // A refusal that says nothing of an earlier try (the server could not
    // look the key up), or a proxy's answer for a server it could not
    // reach: a write one of whose tries may have been stored stays kept.
    if (keyed && sent.maybeSent && (res->status == 502 || res->status == 503 || res->status == 504)) {
        keepUnsettled();
        throw ServerCallError(Kind::LostConnection, kOutcomeUnknownText, method,
                              ServerCallError::Delivery::Unknown);
    }
    if (const qint64 date = res->has_header("Date") ? httpDateMs(res->get_header_value("Date")) : 0)
        m_serverClockOffsetMs.store(date - m_lastReplyAt);
    if (res->has_header("Keep-Alive"))
        m_serverIdleLimitMs = keepAliveTimeoutMs(res->get_header_value("Keep-Alive"));

    if (res->has_header(protocol::HeaderToken)) {
        const QString issued = QString::fromStdString(res->get_header_value(protocol::HeaderToken)).trimmed();
        if (!issued.isEmpty())
            setSessionToken(issued);
    }

    // A stream that does not inflate leaves nothing to read: an invalid reply.
    const QByteArray replyBytes = res->get_header_value("Content-Encoding") == "gzip"
                                      ? protocol::gunzip(res->body).value_or(QByteArray())
                                      : QByteArray::fromStdString(res->body);

    // The rows of a report or a list: thousands of them take longer to
    // become a JSON document than to be read.
    if (rows && protocol::decodeDataSetReply(replyBytes, *rows)) {
        settled(WriteOutcome::Done, QString(), QJsonValue());
        share(replyBytes);
        return QJsonValue(QJsonValue::Undefined);
    }

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(replyBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        m_failure = TransportFailure::Dropped;
        if (res->status != 200)
            throw ServerCallError(
                Kind::Server, QStringLiteral("服务器拒绝了调用 %1（HTTP %2）！").arg(method).arg(res->status),
                method);
        if (keyed) {
            sent.maybeSent = true; // it reached something that answered
            keepUnsettled();
        }
        throw ServerCallError(Kind::LostConnection, QStringLiteral("服务器的应答无效！"), method,
                              ServerCallError::Delivery::Unknown);
    }
    const QJsonObject reply = doc.object();
    if (reply.contains(QLatin1String("error"))) {
        const auto kind = protocol::errorKindFromName(reply.value(QLatin1String("kind")).toString());
        if (kind == protocol::ErrorKind::UnknownSession) {
            // The server has no session for this id and token any more: the
            // next state check must start a new one instead of resuming.
            setSessionToken(QString());
        }
        // A session refusal says nothing of an earlier try of the write,
        // which may have been stored: the action keeps it for the try after
        // the login.
        if (kind == protocol::ErrorKind::UnknownSession || kind == protocol::ErrorKind::NotLoggedIn) {
            if (keyed && (action || sent.maybeSent))
                keepUnsettled();
            else if (aheadOnDisk)
                ForgetKeptWrite(sent); // kept nowhere else: nothing to settle later
        }
        QString text = reply.value(QLatin1String("error")).toString();
        if (text.isEmpty())
            text = QStringLiteral("服务器执行 %1 失败！").arg(method);
        if (kind != protocol::ErrorKind::UnknownSession && kind != protocol::ErrorKind::NotLoggedIn)
            settled(WriteOutcome::Refused, text, QJsonValue());
        throw ServerCallError(ServerCallError::kindOf(kind), text, method);
    }
    if (!reply.contains(QLatin1String("result"))) {
        if (keyed) {
            sent.maybeSent = true;
            keepUnsettled();
        }
        throw ServerCallError(Kind::LostConnection, QStringLiteral("服务器的应答无效！"), method,
                              ServerCallError::Delivery::Unknown);
    }
    const QJsonValue result = reply.value(QLatin1String("result"));
    const QString refusal = refusalOf(result);
    settled(refusal.isEmpty() ? WriteOutcome::Done : WriteOutcome::Refused, refusal, result);
    share(replyBytes);
    return result;
}

namespace {

void tellWatch(bool waiting)
{
    ServerLink::instance().tellWatch(waiting);
}

} // namespace

httplib::Result ServerConnection::resendWrite(SentWrite& write, httplib::Result res,
                                              const std::function<httplib::Result()>& post,
                                              const QString& what, bool& aheadOnDisk)
{
    // On disk before anything waits: a program ended during the wait (or
    // any time after) leaves the write to its operator's next login.
    const auto writeAhead = [&] {
        if (aheadOnDisk || !write.maybeSent)
            return;
        WriteAhead(write, what);
        aheadOnDisk = true;
    };
    if (mayHaveArrived(res.error()))
        write.maybeSent = true;
    if (!write.maybeSent || m_check.refused)
        return res;
    writeAhead();
    // The server may have stored it and lost only the answer, or not have
    // run it at all: the same request under the same key tells, since the
    // server answers a key it knows from its record. Sent on a new
    // connection, while the server comes back if it was restarting.
    const qint64 deadline = steadyMs() + m_resendWindowMs;
    int pauseMs = 100;
    // While the window waits (and paints), nothing the operator does may
    // close or free what this call returns into (resend_event_hold.h).
    WaitShown watching;
    const bool watched = onMainThread();
    while (!res && !m_check.refused) {
        const qint64 left = deadline - steadyMs();
        if (left <= 0)
            break;
        watching.start(true);
        if (watched) {
            tellWatch(true);
            // The program ends: the write stays kept, the end is taken now.
            if (mainWaitGivenUp())
                break;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pauseMs, left)));
        pauseMs = std::min(pauseMs * 2, 1000);
        m_kept->drop();
        res = post();
        if (!res && mayHaveArrived(res.error())) {
            write.maybeSent = true;
            writeAhead();
        }
    }
    return res;
}

qint64 ServerConnection::serverNowMs() const
{
    const qint64 offset = m_serverClockOffsetMs.load();
    return offset == 0 ? 0 : steadyMs() + offset;
}

int ServerConnection::unsettledWrites() const
{
    return UnsettledWrites::instance().waiting();
}

void ServerConnection::setResendWatch(ResendWatch watch)
{
    ServerLink::instance().setWatch(std::move(watch));
}

QString ServerConnection::writePlace() const
{
    return QStringLiteral("%1:%2/%3/%4").arg(m_host.trimmed()).arg(m_port).arg(AccountSetId).arg(OperatorId);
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
