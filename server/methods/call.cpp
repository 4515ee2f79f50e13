/*
 * Gives request handlers their common tools: checked access to a call's arguments, tests on the
 * session's operator, and helpers for integers, SQL text and replies. A check that fails ends the
 * call by throwing instead of returning a fallback, so code after it can rely on the value or
 * right. Number strings pass through one strict parser, and the right checks go through op(),
 * which makes login their first condition. The constructor at the top wires up the long-lived
 * services.
 */
#include "server/methods/call.h"

#include "server/methods/session_records.h"
#include "server/methods/shared_failures.h"
#include "server/server_log.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace server {

// Members initialise in the order the class declares them, not the order listed here. settings
// must precede sessions, and store must precede gateway, because each later one reads the earlier.
// The two make functions receive a Services whose constructor has not finished.
Services::Services(ServerSettings settingsIn, store::Store::Options storeOptions)
    : settings(std::move(settingsIn)), store(std::move(storeOptions)),
      sessions(settings.sessionTimeout, settings.preLoginTimeout, settings.sessionsPerAddress),
      gateway(store.dialect(), sql::Catalogue::accountSet()),
      sessionRecords(methods::makeSessionRecords(*this)), sharedFailures(methods::makeSharedFailures(*this))
{
    // These are plain pointers; sessionRecords and sharedFailures keep ownership, so both must
    // outlive their use by sessions and the two guards.
    sessions.setRecords(sessionRecords.get());
    loginGuard.setShared(sharedFailures.get());
    codeGuard.setShared(sharedFailures.get());
}

std::optional<qint64> parseInteger(const QString& text)
{
    // The largest qint64, 9223372036854775807, has 19 digits. A sign counts towards the limit,
    // leaving 18 digits for signed text.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    int i = 0;
    if (text[0] == u'-' || text[0] == u'+')
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    // Only ASCII digits pass, so " 12" is rejected here although toLongLong would skip the space.
    for (int j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    bool ok = false;
    // Nineteen digits can still overflow: 9999999999999999999 reaches this point and comes back
    // with ok false.
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

qint64 requireInteger(const QString& text)
{
    const auto v = parseInteger(text);
    if (!v)
        throw Refusal(protocol::ErrorKind::BadRequest, messages::BadParameter,
                      QStringLiteral("not an integer: ") + text.left(40));
    return *v;
}

QString quoteText(const QString& value)
{
    QString v = value;
    // Doubling each quote keeps it inside the literal: O'Brien becomes 'O''Brien'.
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

// The result travels in call.encodedReply; the returned object is always empty and carries no
// data.
QJsonObject dataSetReply(Call& call, const protocol::DataSetPayload& data)
{
    call.encodedReply = protocol::dataSetReplyJson(data);
    return QJsonObject();
}

// Local time cut to whole seconds in both forms: a QDateTime for PostgreSQL, otherwise text whose
// alphabetical order is also time order.
QVariant nowValue(sql::Dialect dialect)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (dialect == sql::Dialect::PostgreSQL)
        return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QStringList Call::array(int index, int size) const
{
    bool ok = false;
    const auto list = protocol::toStringList(args.at(index), &ok);
    // A conversion that succeeds without yielding a list is refused here, while optionalArray
    // turns it into an empty list.
    if (!ok || !list)
        refuseBadRequest(messages::BadFormat,
                         QStringLiteral("argument %1 is not an array of strings").arg(index));
    if (list->size() != size)
        refuseBadRequest(messages::BadFormat, QStringLiteral("argument %1 has %2 elements, expected %3")
                                                  .arg(index)
                                                  .arg(list->size())
                                                  .arg(size));
    return *list;
}

QStringList Call::array(int index, int size, int largest) const
{
    // A missing list counts as zero elements, so it passes only if the lower bound allows zero.
    const QStringList list = optionalArray(index);
    if (list.size() < size || list.size() > largest)
        refuseBadRequest(messages::BadFormat, QStringLiteral("argument %1 has %2 elements, expected %3 to %4")
                                                  .arg(index)
                                                  .arg(list.size())
                                                  .arg(size)
                                                  .arg(largest));
    return list;
}

QStringList Call::optionalArray(int index) const
{
    bool ok = false;
    const auto list = protocol::toStringList(args.at(index), &ok);
    if (!ok)
        refuseBadRequest(messages::BadFormat,
                         QStringLiteral("argument %1 is not an array of strings").arg(index));
    return list.value_or(QStringList());
}

QString Call::text(int index) const
{
    const QJsonValue v = args.at(index);
    if (!v.isString())
        refuseBadRequest(messages::BadFormat, QStringLiteral("argument %1 is not a string").arg(index));
    return v.toString();
}

qint64 Call::integer(int index) const
{
    const QJsonValue v = args.at(index);
    if (v.isDouble()) {
        const double d = v.toDouble();
        // 2.5 fails the floor test. A JSON number must lie within ±2147483647, whereas a string
        // may use the wider range of parseInteger: 3000000000 is refused as a number but accepted
        // as "3000000000".
        if (std::floor(d) != d || std::fabs(d) > double(std::numeric_limits<int>::max()))
            refuseBadRequest(messages::BadParameter,
                             QStringLiteral("argument %1 is not an integer").arg(index));
        return qint64(d);
    }
    if (v.isString())
        return requireInteger(v.toString());
    refuseBadRequest(messages::BadParameter, QStringLiteral("argument %1 is not an integer").arg(index));
}

const OperatorInfo& Call::op() const
{
    if (!state.op)
        throw Refusal(protocol::ErrorKind::NotLoggedIn, QStringLiteral("请先登录！"));
    return *state.op;
}

void Call::requireOperator(const QString& operatorIdText) const
{
    const auto id = parseInteger(operatorIdText);
    // Unparsable text counts as a mismatch before op() is consulted; a valid number without a
    // login raises NotLoggedIn instead.
    if (!id || *id != op().staffId)
        throw Refusal(protocol::ErrorKind::Refused, messages::OperatorMismatch,
                      QStringLiteral("request names operator %1").arg(operatorIdText.left(20)));
}

void Call::requireRight(const QString& code) const
{
    if (!op().can(code))
        throw Refusal(protocol::ErrorKind::Refused, rights::missingRightMessage(code),
                      QStringLiteral("missing right ") + code);
}

void Call::requireAdministrator() const
{
    if (!op().isAdministrator())
        throw Refusal(protocol::ErrorKind::Refused, rights::administratorOnlyMessage(),
                      QStringLiteral("administrator only"));
}

// Reads state.op directly because op() would throw before login; the name is then left empty.
void Call::log(const QString& text) const
{
    ::server::log::call(::server::log::Level::Warning, state.id, state.op ? state.op->name : QString(),
                        method, text);
}

} // namespace server
