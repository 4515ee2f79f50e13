#pragma once
// What a server method sees of one call, and the helpers every method
// family shares: reading request arrays and integers strictly, the
// operator-identity rule, right checks and refusals.
//
// A method returns its reply object on success and throws Refusal for
// everything else; the dispatcher turns a Refusal into the method's reply
// shape (a message in element 0 with every element present, or a call
// error for data-set methods) and logs it with the session.

#include "protocol/wire.h"
#include "server/methods/list_memory.h"
#include "server/server_settings.h"
#include "server/session/login_guard.h"
#include "server/session/session.h"
#include "server/sql/gateway.h"
#include "server/store/store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

namespace server {

// Everything a method may use besides its call.
struct Services
{
    Services(ServerSettings settings, store::Store::Options storeOptions);

    const ServerSettings settings;
    store::Store store;
    SessionManager sessions;
    LoginGuard loginGuard; // wrong passwords, per client address and account
    // Wrong verification codes, per client address: ten free tries for a
    // mistyping operator, then the wait grows.
    LoginGuard codeGuard{LoginGuard::Policy{10, std::chrono::seconds(5), std::chrono::seconds(300)}};
    const sql::Gateway gateway;
    // Where `sessions` writes logged-in sessions down.
    const std::unique_ptr<SessionRecords> sessionRecords;
    // Where the two guards keep their failures when several servers may
    // share the database (none: in this process).
    const std::unique_ptr<SharedFailures> sharedFailures;
    methods::ListMemory lists;
};

class Refusal : public std::exception
{
public:
    Refusal(protocol::ErrorKind kind, QString message, QString detail = QString())
        : m_kind(kind), m_message(std::move(message)), m_detail(std::move(detail)),
          m_text(m_message.toStdString())
    {
    }
    protocol::ErrorKind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    protocol::ErrorKind m_kind;
    QString m_message;
    QString m_detail;
    std::string m_text;
};

namespace messages {
inline const QString BadFormat = QStringLiteral("请求格式错误！");
inline const QString BadParameter = QStringLiteral("请求参数错误！");
inline const QString OperatorMismatch = QStringLiteral("操作员与登录信息不符！");
inline const QString DatabaseFailed = QStringLiteral("数据库操作失败，请稍后重试！");
inline const QString UnknownAccountSet = QStringLiteral("帐套不存在！");
inline const QString NotFound = QStringLiteral("数据不存在或已被删除！");
} // namespace messages

struct Call
{
    Services& services;
    std::shared_ptr<Session> session;
    SessionState state;
    QString method;
    QJsonArray args;
    QString peer; // the client's network address
    // The reply as JSON text, when the method wrote it itself (a data set);
    // the dispatcher sends it instead of the object the method returns.
    QByteArray encodedReply;

    // Argument `index` as a request array of exactly `size` strings.
    QStringList array(int index, int size) const;
    // The same of `size` to `largest` strings: a request that later clients
    // send with more elements than earlier ones.
    QStringList array(int index, int size, int largest) const;
    // Argument `index` as an array of strings of any length, empty when null.
    QStringList optionalArray(int index) const;
    // Argument `index` as a plain string.
    QString text(int index) const;
    // Argument `index` as an integer (a JSON number, or decimal text).
    qint64 integer(int index) const;

    // The logged-in operator (the dispatcher guarantees one for logged-in methods).
    const OperatorInfo& op() const;
    int accountSetId() const { return state.accountSetId; }
    // Refuses unless `operatorIdText` names the session's operator.
    void requireOperator(const QString& operatorIdText) const;
    void requireRight(const QString& code) const;
    void requireAdministrator() const;

    // Logs a refusal or a notable event of this call.
    void log(const QString& text) const;
};

// Answers `call` with a data set (see protocol::dataSetReplyJson).
QJsonObject dataSetReply(Call& call, const protocol::DataSetPayload& data);

// Strict integer: optional sign and decimal digits, nothing else (no blanks).
std::optional<qint64> parseInteger(const QString& text);
// Like parseInteger, but refuses with "请求参数错误！".
qint64 requireInteger(const QString& text);

// A text literal in the client's SQL dialect: quotes doubled. Only for
// fragments handed to the gateway, which binds the value as a parameter.
QString quoteText(const QString& value);

[[noreturn]] inline void refuse(const QString& message,
                                protocol::ErrorKind kind = protocol::ErrorKind::Refused)
{
    throw Refusal(kind, message);
}
[[noreturn]] inline void refuseBadRequest(const QString& message = messages::BadFormat,
                                          const QString& detail = QString())
{
    throw Refusal(protocol::ErrorKind::BadRequest, message, detail);
}

// Stored timestamp for "now": text in SQLite, timestamp in PostgreSQL.
QVariant nowValue(sql::Dialect dialect);

} // namespace server
