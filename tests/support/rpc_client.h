#pragma once
// A small blocking client of the server's wire for server tests: posts a
// method's arguments as docs/protocol.md describes, keeps the session id,
// machine description and the token the first XT_CheckSrvState hands out,
// and decodes the reply. Client tests use the real client proxy instead.
//
// One RpcClient belongs to the thread that made it.

#include "protocol/wire.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QNetworkAccessManager;

namespace testsupport {

class TestServer;

struct RpcReply
{
    bool transportOk = false; // an HTTP answer arrived
    int httpStatus = 0;
    QString transportError;
    QByteArray raw;             // body as received (compressed when asked for raw)
    QByteArray contentEncoding; // Content-Encoding header
    QByteArray token;           // X-Lishu-Token header, if any
    QJsonObject body;           // parsed body (empty when not JSON)

    bool isError() const { return body.contains(QStringLiteral("error")); }
    QString error() const { return body.value(QStringLiteral("error")).toString(); }
    QString errorKind() const { return body.value(QStringLiteral("kind")).toString(); }
    QJsonValue result() const { return body.value(QStringLiteral("result")); }
    // The reply array (empty when the result is not one).
    QStringList strings() const;
    // Element i of the reply array, "" when absent.
    QString at(int i) const;
    // The data-set result; false when the reply is not one.
    bool dataSet(protocol::DataSetPayload& data, QString* why = nullptr) const;
    // A readable one-line account for failure messages.
    QString describe() const;
};

class RpcClient
{
public:
    // Calls the test server over its wire: HTTPS pinned to its certificate,
    // or plain HTTP when it serves that.
    explicit RpcClient(const TestServer& server);
    // Plain HTTP.
    explicit RpcClient(quint16 port, const QString& host = QStringLiteral("127.0.0.1"));
    // Calls over HTTPS, accepting only the certificate with this SHA-256
    // fingerprint ("AB:CD:...", as TestServer::certificateFingerprint()).
    RpcClient(quint16 port, const QString& host, const QString& pinnedFingerprint);
    ~RpcClient();
    RpcClient(const RpcClient&) = delete;
    RpcClient& operator=(const RpcClient&) = delete;

    // A session id in the client's form: "yyyymmdd_hhmmsszzz_" + 19 hex digits.
    static QString newSessionId();

    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString& id) { m_sessionId = id; }
    QByteArray token() const { return m_token; }
    void setToken(const QByteArray& token) { m_token = token; }
    void setMachine(const QString& machine) { m_machine = machine; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Calls a method; takes the token of the reply when one is sent.
    RpcReply call(const QString& method, const QJsonArray& args = QJsonArray());
    // Convenience: the arguments are request arrays of strings.
    RpcReply callArrays(const QString& method, const QList<QStringList>& arrays);
    RpcReply callArray(const QString& method, const QStringList& array)
    {
        return callArrays(method, {array});
    }

    // Posts an arbitrary body with extra headers; nothing is decompressed
    // when `acceptEncoding` is given (the raw bytes stay in `raw`).
    RpcReply post(const QString& method, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {},
                  const QByteArray& acceptEncoding = QByteArray());

    // The steps of the login dialog: state check, account set, operator login
    // (mode 1). Returns "" on success, else what went wrong.
    QString checkState(const QString& verifyCode = QString());
    QString login(int accountSetId, qint64 staffId, const QString& password,
                  const QString& verifyCode = QString());
    qint64 operatorId() const { return m_operatorId; }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QString m_base;
    QString m_pin; // HTTPS: the one certificate accepted
    QString m_sessionId;
    QString m_machine;
    QByteArray m_token;
    int m_timeoutMs = 30000;
    qint64 m_operatorId = 0;
    QElapsedTimer m_sinceReply; // since the last reply
    int m_idleLimitMs = 0;      // the server's stated keep-alive time
};

} // namespace testsupport
