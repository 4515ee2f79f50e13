/*
 * Turns the server's methods into blocking calls. The public methods pack their parameters into a
 * JSON array and hand it to a result helper (EchoString goes to invoke directly), which checks the
 * shape of the answer before returning it as an array, as a data set, or as rows left with the
 * connection. Requests leave through invoke alone; it gives a write made outside any action one of
 * its own, and repeats a call once after a successful re-login. Writes that may move the reminder
 * counters pass their reply through noteReminders.
 */
#include "client/connection/server_methods_client.h"

#include "client/connection/reminder_changes.h"
#include "client/connection/session_relogin.h"
#include "client/connection/write_action.h"
#include "protocol/wire.h"

#include <QJsonObject>
#include <optional>

std::shared_ptr<TServerMethods1Client> ServerProxy;

using connection::JsonArray;
using connection::ServerCallError;
using Kind = connection::ServerCallError::Kind;

namespace {

// Element 0 is compared without regard to case or outer spaces, so " AA_Company " counts. An empty
// request yields false before element 0 is read.
bool namesPayers(const JsonArray& request)
{
    return request.count() > 0 &&
           request.text(0).trimmed().compare(QLatin1String("aa_company"), Qt::CaseInsensitive) == 0;
}

// A write the server accepted (element 0, its message, empty) that may move
// the reminder counters.
JsonArray noteReminders(JsonArray reply, bool changesReminders)
{
    // Both the flag and an empty element 0 are needed: a reply with text there, or one with no
    // elements at all, is passed on without a note.
    if (changesReminders && reply.count() > 0 && reply.text(0).isEmpty())
        connection::NoteRemindersChanged();
    return reply;
}

} // namespace

// A call may run the login dialog (the server lost the session), whose
// connect puts a new proxy in ServerProxy, the only other holder of this
// one: every call holds its proxy until it returns.
TServerMethods1Client::Alive TServerMethods1Client::keepAlive()
{
    // lock() gives null instead of throwing when no shared_ptr owns the proxy, so such a proxy
    // still makes its calls, only without this hold.
    return weak_from_this().lock();
}

TServerMethods1Client::TServerMethods1Client(connection::ServerConnection* dbxConnection)
    : TServerMethods1Client(dbxConnection, true)
{
}

TServerMethods1Client::TServerMethods1Client(connection::ServerConnection* dbxConnection, bool instanceOwner)
    : m_connection(dbxConnection), m_instanceOwner(instanceOwner)
{
    // Refusing null here lets the other methods use m_connection without checking it. The delivery
    // stays at its default NotSent, so outcomeUnknown() is false for this error.
    if (!m_connection)
        throw ServerCallError(
            Kind::LostConnection,
            QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));
}

// Sends the call and, if the session was lost, sends it once more after a re-login. Callers must
// hold a keepAlive() result meanwhile, because this object is still used after the login dialog
// may have replaced ServerProxy.
QJsonValue TServerMethods1Client::invoke(const QString& method, const QJsonArray& arguments, bool longCall,
                                         protocol::DataSetPayload* rows)
{
    connection::ServerConnection* const conn = m_connection;
    const int timeoutMs = longCall ? conn->longReadTimeoutMs() : 0;
    // A write made outside any window's action is an action of its own: the
    // try after a re-login sends it under the same key, and one that stays
    // without an answer goes to the client's list as this call ends.
    std::optional<connection::WriteAction> own;
    // Declared after own so that it is destroyed first, as the scope is built on that action. Both
    // sit outside the try block, so the second try still runs in the same scope.
    std::optional<connection::WriteScope> scope;
    // Reads open no action, and a write made while a scope is current joins that one, leaving both
    // optionals empty.
    if (protocol::isWriteCall(method, arguments) && !connection::WriteScope::current()) {
        own.emplace();
        scope.emplace(*own);
    }
    const auto answered = [this](QJsonValue reply) {
        // Reached only when call() returned without throwing. The weak pointer lets the callback
        // run later without keeping this proxy alive; it gives null once the proxy is gone or
        // ServerProxy holds another one, so a replaced proxy's connection is not handed out.
        connection::UnsettledWrites::instance().serverAnswered(
            [proxy = weak_from_this()]() -> connection::ServerConnection* {
                const auto live = proxy.lock();
                return live && live == ServerProxy ? live->connection() : nullptr;
            });
        return reply;
    };
    try {
        return answered(conn->call(method, arguments, timeoutMs, rows));
    } catch (const ServerCallError& e) {
        // LostConnection, BadRequest, Refused and Server go straight to the caller; a new login is
        // tried for UnknownSession and NotLoggedIn alone.
        if (!e.needsLogin())
            throw;
        connection::WriteAction* const action = connection::WriteScope::current();
        // When the re-login does not succeed, the caller gets the first error. An action with
        // maybeSent set stays unsettled, since its request may have been carried out; with the
        // flag clear it is settled here and nothing is kept for a later check.
        if (!connection::ReloginAfterSessionLost(method)) {
            // Kept only for this try: no server may have run it.
            if (action && action->unsettled() && !action->pending().maybeSent)
                action->settle();
            throw;
        }
    }
    // This call is outside the try block, so a second loss of the session reaches the caller
    // instead of opening another login. It goes over the connection read at the start, whichever
    // proxy ServerProxy now holds.
    return answered(conn->call(method, arguments, timeoutMs, rows));
}

JsonArray TServerMethods1Client::arrayResult(const QString& method, const QJsonArray& arguments,
                                             bool longCall)
{
    const Alive alive = keepAlive();
    JsonArray reply;
    // An answer that fromJson cannot take is reported as Kind::Server, not as a lost connection,
    // so outcomeUnknown() is false for it.
    if (!JsonArray::fromJson(invoke(method, arguments, longCall), reply))
        throw ServerCallError(Kind::Server, QStringLiteral("服务器对 %1 的应答格式不正确！").arg(method),
                              method);
    return reply;
}

DataSetPtr TServerMethods1Client::dataSetResult(const QString& method, const QJsonArray& arguments,
                                                bool longCall)
{
    const Alive alive = keepAlive();
    protocol::DataSetPayload data;
    const QJsonValue result = invoke(method, arguments, longCall, &data);
    QString why;
    // Undefined is accepted as it stands: the rows are then whatever call() put into data. An
    // object is decoded into data, and a failure there carries the decoder's text if it gave one.
    // Something else, such as a string, skips decoding, leaves why empty and gets the general
    // message.
    if (!result.isUndefined() &&
        (!result.isObject() || !protocol::decodeDataSet(result.toObject(), data, &why)))
        throw ServerCallError(
            Kind::Server, why.isEmpty() ? QStringLiteral("服务器对 %1 的应答格式不正确！").arg(method) : why,
            method);
    return std::make_shared<dataset::DataSet>(std::move(data));
}

// Either leaves rows with the connection and returns an empty array, or returns the server's own
// array and leaves an empty payload there, so that rows of an earlier call do not wait for the
// next data set. m_connection is read after invoke, which is why the hold on the proxy must last
// that long.
JsonArray TServerMethods1Client::providerResult(const QString& method, const QJsonArray& arguments)
{
    const Alive alive = keepAlive();
    protocol::DataSetPayload data;
    const QJsonValue result = invoke(method, arguments, false, &data);
    if (result.isUndefined() || result.isObject()) {
        QString why;
        // Decoding comes before setPreparedRows, so a payload that fails to decode never reaches
        // the connection.
        if (result.isObject() && !protocol::decodeDataSet(result.toObject(), data, &why))
            throw ServerCallError(Kind::Server, why, method);
        m_connection->setPreparedRows(data);
        return JsonArray::empty();
    }
    JsonArray reply;
    if (!JsonArray::fromJson(result, reply))
        throw ServerCallError(Kind::Server, QStringLiteral("服务器对 %1 的应答格式不正确！").arg(method),
                              method);
    // An array instead of rows: the server prepared nothing to open.
    m_connection->setPreparedRows(protocol::DataSetPayload());
    return reply;
}

QString TServerMethods1Client::EchoString(const QString& value)
{
    const Alive alive = keepAlive();
    const QJsonValue result = invoke(QStringLiteral("EchoString"), QJsonArray{value});
    // Checked first because QJsonValue::toString() turns a non-string into an empty string, which
    // would look like a valid echo.
    if (!result.isString())
        throw ServerCallError(Kind::Server, QStringLiteral("服务器对 EchoString 的应答格式不正确！"),
                              QStringLiteral("EchoString"));
    return result.toString();
}

JsonArray TServerMethods1Client::AA_GetPackData(const JsonArray& request)
{
    return providerResult(QStringLiteral("AA_GetPackData"), QJsonArray{request.toJson()});
}

DataSetPtr TServerMethods1Client::AA_GetDataSet(const JsonArray& request)
{
    return dataSetResult(QStringLiteral("AA_GetDataSet"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::AA_GetRowsPages(const JsonArray& request)
{
    return arrayResult(QStringLiteral("AA_GetRowsPages"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::AA_Insert1(const JsonArray& request)
{
    // No reminder note is made here, whatever element 0 of the request names.
    return arrayResult(QStringLiteral("AA_Insert1"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::AA_Insert2(const JsonArray& request)
{
    // An accepted insert leaves the counters alone unless its element 0 is aa_company. arrayResult
    // has dropped its hold on the proxy when noteReminders runs, so that function must stay free
    // of members.
    return noteReminders(arrayResult(QStringLiteral("AA_Insert2"), QJsonArray{request.toJson()}),
                         namesPayers(request));
}

JsonArray TServerMethods1Client::AA_Update1(const JsonArray& request)
{
    return noteReminders(arrayResult(QStringLiteral("AA_Update1"), QJsonArray{request.toJson()}),
                         namesPayers(request));
}

JsonArray TServerMethods1Client::AA_Delete1(const JsonArray& request)
{
    return noteReminders(arrayResult(QStringLiteral("AA_Delete1"), QJsonArray{request.toJson()}),
                         namesPayers(request));
}

JsonArray TServerMethods1Client::XT_CheckSrvState(const QString& verifyCode)
{
    return arrayResult(QStringLiteral("XT_CheckSrvState"), QJsonArray{verifyCode});
}

JsonArray TServerMethods1Client::XT_GetUserInfo()
{
    return arrayResult(QStringLiteral("XT_GetUserInfo"), QJsonArray{});
}

JsonArray TServerMethods1Client::XT_LoginUser(const JsonArray& request)
{
    return arrayResult(QStringLiteral("XT_LoginUser"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::XT_LoginAccout(int accountSetId)
{
    return arrayResult(QStringLiteral("XT_LoginAccout"), QJsonArray{accountSetId});
}

DataSetPtr TServerMethods1Client::XT_GetAccout()
{
    return dataSetResult(QStringLiteral("XT_GetAccout"), QJsonArray{});
}

JsonArray TServerMethods1Client::AA_MutliTB(const JsonArray& a0, const JsonArray& a1, const JsonArray& a2,
                                            const JsonArray& a3, const JsonArray& a4, const JsonArray& a5,
                                            const JsonArray& a6, const JsonArray& a7, const JsonArray& a8,
                                            const JsonArray& a9, const JsonArray& a10)
{
    // The eleven arrays go in parameter order, a0 as argument 0 and a10 as argument 10; each fills
    // its place even when it is empty.
    return arrayResult(QStringLiteral("AA_MutliTB"),
                       QJsonArray{a0.toJson(), a1.toJson(), a2.toJson(), a3.toJson(), a4.toJson(),
                                  a5.toJson(), a6.toJson(), a7.toJson(), a8.toJson(), a9.toJson(),
                                  a10.toJson()});
}

JsonArray TServerMethods1Client::XT_LoginPWD(const JsonArray& request)
{
    return arrayResult(QStringLiteral("XT_LoginPWD"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::AA_EditBill(const JsonArray& master, const JsonArray& insertCounts,
                                             const JsonArray& insertParts, const JsonArray& updateCounts,
                                             const JsonArray& updateParts, const JsonArray& deleteCounts,
                                             const JsonArray& deleteParts)
{
    // A bill counts as moving the reminders whatever it contains, so true stands where AA_Update1
    // tests namesPayers. A reply with text in element 0 still notes nothing.
    return noteReminders(arrayResult(QStringLiteral("AA_EditBill"),
                                     QJsonArray{master.toJson(), insertCounts.toJson(), insertParts.toJson(),
                                                updateCounts.toJson(), updateParts.toJson(),
                                                deleteCounts.toJson(), deleteParts.toJson()}),
                         true);
}

JsonArray TServerMethods1Client::XT_Refresh(int kind, int operatorId)
{
    // The final true makes this a long call, so invoke passes longReadTimeoutMs() instead of 0.
    // XT_Refresh(1, 7) sends the arguments [1, 7].
    return arrayResult(QStringLiteral("XT_Refresh"), QJsonArray{kind, operatorId}, true);
}

JsonArray TServerMethods1Client::AA_InputData(const JsonArray& header, const JsonArray& names,
                                              const JsonArray& values)
{
    // As with AA_EditBill, the note depends on the reply alone; the header is not examined for
    // aa_company.
    return noteReminders(arrayResult(QStringLiteral("AA_InputData"),
                                     QJsonArray{header.toJson(), names.toJson(), values.toJson()}),
                         true);
}

JsonArray TServerMethods1Client::PR_Print(const JsonArray& request)
{
    // A non-empty result is the server's own reply and means that no rows were prepared; rows are
    // announced by an empty one.
    return providerResult(QStringLiteral("PR_Print"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::AA_NoPassDelBill(const JsonArray& request)
{
    return arrayResult(QStringLiteral("AA_NoPassDelBill"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::OA_Mysms(const JsonArray& header, const JsonArray& rows)
{
    return arrayResult(QStringLiteral("OA_Mysms"), QJsonArray{header.toJson(), rows.toJson()});
}

DataSetPtr TServerMethods1Client::RE_AllReport(const JsonArray& request)
{
    // A long call like XT_Refresh, but with its rows returned to the caller instead of being left
    // with the connection.
    return dataSetResult(QStringLiteral("RE_AllReport"), QJsonArray{request.toJson()}, true);
}

JsonArray TServerMethods1Client::XT_Warndata()
{
    return arrayResult(QStringLiteral("XT_Warndata"), QJsonArray{});
}

JsonArray TServerMethods1Client::AA_BigFld(const JsonArray& request)
{
    return arrayResult(QStringLiteral("AA_BigFld"), QJsonArray{request.toJson()});
}

JsonArray TServerMethods1Client::AA_Tree1(int operation, const JsonArray& request)
{
    // The operation goes as a plain number in front: AA_Tree1(2, request) sends 2 as argument 0
    // and the request as argument 1.
    return arrayResult(QStringLiteral("AA_Tree1"), QJsonArray{operation, request.toJson()});
}

JsonArray TServerMethods1Client::XT_BakMyData(const JsonArray& request)
{
    // Also a long call; without the final true it would pass 0 as its time-out like the ordinary
    // ones.
    return arrayResult(QStringLiteral("XT_BakMyData"), QJsonArray{request.toJson()}, true);
}
