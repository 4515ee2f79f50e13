/*
 * Turns each remote call into one blocking HTTP POST and its reply into a value a test can
 * inspect. The call helpers build a JSON array of arguments and end in post(), which adds the
 * stored session id, machine text and token, runs a local event loop until the reply is finished,
 * and keeps a token sent back for the next request. login() makes the state check first, so a
 * token it brings is already held when the account set and the operator are sent.
 */
#include "rpc_client.h"

#include "test_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUuid>

namespace testsupport {

// A result that is not an array gives an empty list. An element that is not a string becomes ""
// but keeps its place, so the size still counts it.
QStringList RpcReply::strings() const
{
    QStringList out;
    for (const QJsonValue& v : result().toArray())
        out << v.toString();
    return out;
}

// An index past the end, a non-string element and a result that is not an array all read as "", so
// a caller that must tell them apart needs strings().size() as well, as login() does.
QString RpcReply::at(int i) const
{
    const QJsonArray a = result().toArray();
    return i < a.size() ? a.at(i).toString() : QString();
}

bool RpcReply::dataSet(protocol::DataSetPayload& data, QString* why) const
{
    // An error reply has no result, so it is reported here with the reply's own text rather than
    // handed to the decoder.
    if (!result().isObject()) {
        if (why)
            *why = QStringLiteral("not a data set: ") + describe();
        return false;
    }
    return protocol::decodeDataSet(result().toObject(), data, why);
}

QString RpcReply::describe() const
{
    if (!transportOk)
        return QStringLiteral("transport error: ") + transportError;
    // A reply that was not a JSON object shows as "{}", with its bytes still in raw. The body is
    // inserted last, so a "%1" inside it is not replaced.
    return QStringLiteral("HTTP %1 %2")
        .arg(httpStatus)
        .arg(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)).left(600));
}

RpcClient::RpcClient(quint16 port, const QString& host)
    : m_manager(std::make_unique<QNetworkAccessManager>()),
      m_base(QStringLiteral("http://%1:%2").arg(host).arg(port)), m_sessionId(newSessionId()),
      m_machine(QStringLiteral("PC@testhost@0@test@1.0.0.0(Build%1)").arg(LISHU_BUILD_CODE))
{
}

RpcClient::RpcClient(quint16 port, const QString& host, const QString& pinnedFingerprint)
    : RpcClient(port, host)
{
    // Replaces the http base set by the delegated constructor. A non-empty pin is what makes
    // post() look at certificate errors.
    m_base = QStringLiteral("https://%1:%2").arg(host).arg(port);
    m_pin = pinnedFingerprint;
}

RpcClient::RpcClient(const TestServer& server) : RpcClient(server.port(), server.host())
{
    // The fingerprint is read once, here: a client made before TestServer::renewCertificate()
    // keeps the old pin and must be made anew.
    if (server.usesTls()) {
        m_base = QStringLiteral("https://%1:%2").arg(server.host()).arg(server.port());
        m_pin = server.certificateFingerprint();
    }
}

RpcClient::~RpcClient()
{
    // Close the kept-alive connection now rather than at the next turn of an
    // event loop that may never come: a server being stopped waits for its
    // idle connections.
    m_manager->clearConnectionCache();
    m_manager.reset();
    // Deferred deletions are not carried out by processEvents() alone outside an event loop, so
    // they are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString RpcClient::newSessionId()
{
    // One clock reading serves both parts, so date and time agree even at midnight. The length is
    // 8 + 1 + 9 + 1 + 19 = 38 characters.
    const QDateTime now = QDateTime::currentDateTime();
    const QString hex = QUuid::createUuid().toString(QUuid::Id128).toUpper().left(19);
    return now.toString(QStringLiteral("yyyyMMdd")) + u'_' + now.toString(QStringLiteral("hhmmsszzz")) +
           u'_' + hex;
}

RpcReply RpcClient::post(const QString& method, const QByteArray& body,
                         const QList<QPair<QByteArray, QByteArray>>& headers,
                         const QByteArray& acceptEncoding)
{
    QNetworkRequest request(QUrl(m_base + QStringLiteral("/rpc/") + method));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(m_timeoutMs);
    // An empty session id, machine text or token sends no header at all, which lets a test leave
    // one out.
    if (!m_sessionId.isEmpty())
        request.setRawHeader(protocol::HeaderSession, m_sessionId.toUtf8());
    if (!m_machine.isEmpty())
        request.setRawHeader(protocol::HeaderMachine, m_machine.toUtf8());
    if (!m_token.isEmpty())
        request.setRawHeader(protocol::HeaderToken, m_token);
    // Setting this header by hand turns off Qt's own decompression. A compressed body then fails
    // to parse as JSON below, and only raw is filled.
    if (!acceptEncoding.isEmpty())
        request.setRawHeader("Accept-Encoding", acceptEncoding);
    // Applied last, so an entry with the same name replaces a value set above.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    // Like the real client: no request on a connection the server may have
    // closed by the idle time it stated (Qt notices a TLS peer's close only
    // when its event loop runs, and these calls run one between the tests'
    // own steps).
    if (m_idleLimitMs > 0 && m_sinceReply.isValid() &&
        m_sinceReply.elapsed() >= m_idleLimitMs - qMin(1000, m_idleLimitMs / 2))
        m_manager->clearConnectionCache();

    QNetworkReply* reply = m_manager->post(request, body);
    if (!m_pin.isEmpty()) {
        // The server's certificate is self-signed: trusted when it is the one
        // expected, whatever an authority would say of it.
        const QString pin = m_pin;
        // The digest is compared as upper-case hex pairs joined by colons, so the pin must have
        // exactly that form. On a mismatch the errors stay in force and the request fails.
        QObject::connect(
            reply, &QNetworkReply::sslErrors, reply, [reply, pin](const QList<QSslError>& errors) {
                const QSslCertificate seen = reply->sslConfiguration().peerCertificate();
                if (QString::fromLatin1(seen.digest(QCryptographicHash::Sha256).toHex(':').toUpper()) == pin)
                    reply->ignoreSslErrors(errors);
            });
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If finished() has already been emitted, exec() would wait for a quit that never comes.
    if (!reply->isFinished())
        loop.exec();

    RpcReply out;
    // Without an HTTP answer the attribute is missing and converts to 0.
    out.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.transportOk = out.httpStatus != 0;
    // Codes below ContentAccessDenied are network and proxy failures, e.g. a timeout halfway
    // through a body. A 404 or 500 has a higher code and stays transportOk.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        out.transportOk = false;
    out.transportError = reply->errorString();
    out.raw = reply->readAll();
    out.contentEncoding = reply->rawHeader("Content-Encoding");
    out.token = reply->rawHeader(protocol::HeaderToken);
    m_sinceReply.start();
    const QByteArray keepAlive = reply->rawHeader("Keep-Alive");
    const qsizetype at = keepAlive.indexOf("timeout=");
    // "timeout=5, max=100" gives 5000 ms, so the next post() drops kept connections once 4000 ms
    // have passed; "timeout=1" gives 1000 - 500 = 500 ms. Text that is not a number gives 0, which
    // turns the check off, and a reply without the header keeps the former limit.
    if (at >= 0)
        m_idleLimitMs = keepAlive.mid(at + 8).split(',').value(0).trimmed().toInt() * 1000;
    const QJsonDocument doc = QJsonDocument::fromJson(out.raw);
    if (doc.isObject())
        out.body = doc.object();
    reply->deleteLater();
    if (!out.token.isEmpty())
        m_token = out.token;
    return out;
}

RpcReply RpcClient::call(const QString& method, const QJsonArray& args)
{
    return post(method, QJsonDocument(args).toJson(QJsonDocument::Compact));
}

RpcReply RpcClient::callArrays(const QString& method, const QList<QStringList>& arrays)
{
    QJsonArray args;
    for (const QStringList& a : arrays)
        args.append(protocol::stringArray(a));
    return call(method, args);
}

QString RpcClient::checkState(const QString& verifyCode)
{
    const RpcReply r = call(QStringLiteral("XT_CheckSrvState"), QJsonArray{verifyCode});
    if (r.isError() || !r.result().isArray())
        return r.describe();
    // Both of the first two elements must be "1"; a shorter array reads as "" there and is
    // refused.
    if (r.at(0) != QLatin1String("1") || r.at(1) != QLatin1String("1"))
        return QStringLiteral("state check refused: ") + r.strings().join(u',');
    return QString();
}

QString RpcClient::login(int accountSetId, qint64 staffId, const QString& password, const QString& verifyCode)
{
    QString why = checkState(verifyCode);
    if (!why.isEmpty())
        return why;
    RpcReply r = call(QStringLiteral("XT_LoginAccout"), QJsonArray{accountSetId});
    if (r.isError() || !r.at(0).isEmpty())
        return QStringLiteral("XT_LoginAccout: ") + r.describe();
    const QString id = QString::number(staffId);
    r = callArray(QStringLiteral("XT_LoginUser"),
                  {QStringLiteral("1"), id, id, password, QString::number(accountSetId), m_sessionId});
    if (r.isError() || r.strings().size() != 6 || r.at(0).toInt() >= 2)
        return QStringLiteral("XT_LoginUser: ") + r.describe();
    // Set only on success, so a failed login leaves the earlier operator id in place.
    m_operatorId = staffId;
    return QString();
}

} // namespace testsupport
