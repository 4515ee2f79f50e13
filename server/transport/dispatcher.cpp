/*
 * Takes one RPC request through a fixed series of gates: the method's spec, the session, the
 * record of an earlier run under the same key, the session's phase and the shape of the arguments.
 * Only then does the method's handler run. A request stopped on the way is answered through shared
 * helpers, which give the refusal the shape that the method's callers read. Exceptions are sorted
 * into replies in one place, and a write that was committed is answered from its record where that
 * holds a reply. When the session changes under a call, the whole passage starts over with a
 * stricter session check.
 */
#include "server/transport/dispatcher.h"

#include "server/methods/operators.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/server_log.h"
#include "server/store/db.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace server {

namespace {

using protocol::ErrorKind;

QByteArray toJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorJson(ErrorKind kind, const QString& message)
{
    return toJson(protocol::errorReply(kind, message));
}

// The reply of a refused call in the shape the method's callers read.
QByteArray refusalJson(const MethodSpec& spec, ErrorKind kind, const QString& message)
{
    // A missing session or login goes out as an error object even from a method that answers with
    // string lists. Only its other refusals take the list form, and those only while refuseAsError
    // is off.
    const bool sessionError = kind == ErrorKind::UnknownSession || kind == ErrorKind::NotLoggedIn;
    if (spec.reply != ReplyKind::Strings || spec.refuseAsError || sessionError)
        return errorJson(kind, message);
    // The spec's refusal list is a template. With the placeholder at index 1, entry 0 stays and
    // entry 1 becomes the message; without a placeholder indexOf() gives -1 and the message
    // replaces entry 0. The list therefore needs at least one entry.
    QStringList values = spec.refusal;
    const int at = values.indexOf(messagePlaceholder());
    values[at < 0 ? 0 : at] = message;
    return toJson(protocol::resultReply(values));
}

// Checks number and JSON type only, not values; `why` is written only when the result is false.
bool argumentsMatch(const MethodSpec& spec, const QJsonArray& args, QString* why)
{
    if (args.size() != spec.args.size()) {
        *why = QStringLiteral("%1 arguments, expected %2").arg(args.size()).arg(spec.args.size());
        return false;
    }
    // Indexing spec.args by `i` relies on the two sizes having been found equal above.
    for (int i = 0; i < args.size(); ++i) {
        const QJsonValue v = args.at(i);
        bool ok = true;
        switch (spec.args[i]) {
        case ArgKind::Strings:
        case ArgKind::OptionalStrings: {
            // Null passes for the optional kind alone: the break leaves `ok` true. For Strings it
            // goes on to the array test and fails there.
            if (v.isNull() && spec.args[i] == ArgKind::OptionalStrings)
                break;
            protocol::toStringList(v, &ok);
            // The value must itself be an array, whatever the conversion makes of a single string.
            ok = ok && v.isArray();
            break;
        }
        case ArgKind::Text:
            ok = v.isString();
            break;
        case ArgKind::Integer:
            // A string passes without a look at its characters, and a number may have a fraction,
            // so "abc" and 1.5 both get through to the handler.
            ok = v.isDouble() || v.isString();
            break;
        }
        if (!ok) {
            *why = QStringLiteral("argument %1 has the wrong type").arg(i);
            return false;
        }
    }
    return true;
}

// Chosen by the phase the session is in, not by the one the method needs: a New session that calls
// a method for logged-in users is told to connect first, not to log in.
QString phaseMessage(Phase phase)
{
    switch (phase) {
    case Phase::New:
        return QStringLiteral("请先连接服务器！");
    case Phase::Verified:
        return QStringLiteral("请先选择帐套！");
    case Phase::AccountSet:
    case Phase::LoggedIn:
        break;
    }
    return QStringLiteral("请先登录！");
}

} // namespace

RpcAnswer Dispatcher::handle(const RpcRequest& request, bool readConfirms)
{
    // The lambdas below capture this object by reference, fill it in and return a copy. Whatever
    // was set before a refusal, such as the session's token, therefore goes out with it.
    RpcAnswer answer;
    const MethodSpec* spec = findMethod(request.method);
    if (!spec) {
        log::call(log::Level::Warning, request.sessionId, QString(), request.method.left(60),
                  "unknown method");
        // Without a spec there is no reply shape to follow, so this is a plain error object. The
        // name comes from the client and is cut to 60 characters here and in the log.
        answer.json =
            errorJson(ErrorKind::BadRequest, QStringLiteral("服务器没有此方法：") + request.method.left(60));
        return answer;
    }
    // The one method that may open a session: for it an unknown session id leads to a new session
    // instead of a refusal.
    const bool isStateCheck = spec->name == QLatin1String("XT_CheckSrvState");

    // `message` goes to the client and the log, `detail` to the log only.
    auto refuseCall = [&](ErrorKind kind, const QString& message, const QString& detail,
                          const QString& operatorName = QString()) {
        log::call(log::Level::Warning, request.sessionId, operatorName, spec->name,
                  QStringLiteral("refused (%1): %2%3")
                      .arg(protocol::errorKindName(kind), message,
                           detail.isEmpty() ? QString() : QStringLiteral(" [") + detail + u']'));
        answer.json = refusalJson(*spec, kind, message);
        return answer;
    };

    // Every failure of the method as the reply its callers read.
    auto failure = [&](const std::exception_ptr& error, const QString& operatorName) -> RpcAnswer {
        // Rethrowing lets the catch clauses sort the error by type; they are tried in order, so
        // the general std::exception comes last. An exception of another kind matches none of them
        // and leaves this lambda as it came.
        try {
            std::rethrow_exception(error);
        } catch (const Refusal& r) {
            return refuseCall(r.kind(), r.message(), r.detail(), operatorName);
        } catch (const sql::FragmentError& e) {
            return refuseCall(ErrorKind::BadRequest, e.message(), e.detail(), operatorName);
        } catch (const store::DbError& e) {
            // A unique rule of the schema caught what the checks before the
            // write did not: the same answer as a duplicate check gives.
            if (e.isUniqueViolation())
                return refuseCall(ErrorKind::Refused, QStringLiteral("数据已存在！"),
                                  QString::fromUtf8(e.what()), operatorName);
            if (e.isOutcomeUnknown()) {
                log::call(log::Level::Warning, request.sessionId, operatorName, spec->name,
                          QStringLiteral("the connection to the database broke at COMMIT: the outcome "
                                         "is settled by the request's key"));
                // The JSON stays unset here; the flag makes the caller close the connection
                // instead of sending it.
                answer.unanswered = true;
                return answer;
            }
            // The store says once that the database is away, not per call.
            if (!e.isConnectionLost())
                log::call(log::Level::Error, request.sessionId, operatorName, spec->name,
                          QString::fromUtf8(e.what()));
            const QString message =
                e.isBusy() ? QStringLiteral("数据库忙，请稍后重试！") : messages::DatabaseFailed;
            answer.json = refusalJson(*spec, ErrorKind::Server, message);
            return answer;
        } catch (const std::exception& e) {
            log::call(log::Level::Error, request.sessionId, operatorName, spec->name,
                      QString::fromUtf8(e.what()));
            answer.json = refusalJson(*spec, ErrorKind::Server, QStringLiteral("服务器处理请求时出错！"));
            return answer;
        }
    };

    // A request whose write was committed before: the answer it got then.
    auto answerAgain = [&](methods::WriteOnce& once, const QString& operatorName) -> RpcAnswer {
        // The record is read afresh, so it can be gone although an earlier look found it. The
        // tests build on each other: a reply is only used once the record is known to belong to
        // this very request.
        const methods::WriteOnce::Record record = once.record();
        if (!record.found)
            return refuseCall(ErrorKind::Server, QStringLiteral("数据库忙，请稍后重试！"),
                              QStringLiteral("the record of a repeated request is gone"), operatorName);
        if (!record.sameRequest)
            return refuseCall(ErrorKind::BadRequest,
                              QStringLiteral("此操作标识已用于另一请求，本次请求未执行！"),
                              QStringLiteral("Idempotency-Key reused for another request"), operatorName);
        if (!record.reply)
            return refuseCall(ErrorKind::Refused,
                              QStringLiteral("此操作已经完成，但服务器未能保留当时的应答，请刷新后核对！"),
                              QStringLiteral("repeated request without a kept reply"), operatorName);
        log::call(log::Level::Info, request.sessionId, operatorName, spec->name,
                  QStringLiteral("answered again from the record of its first run"));
        answer.json = *record.reply;
        return answer;
    };

    // Whether a record of the request is there now, after a call of it
    // that wrote nothing failed: a copy that ran beside it was written.
    // Unread, it may have been: the refusal then says nothing of the copy.
    auto ranMeanwhile = [&](methods::WriteOnce& once, RpcAnswer& failed) {
        try {
            return once.record().found;
        } catch (const std::exception& e) {
            log::call(log::Level::Error, request.sessionId, QString(), spec->name,
                      QStringLiteral("the record of the request could not be read: ") +
                          QString::fromUtf8(e.what()));
            // An unanswered failure sends no status at all, so the flag matters only where a
            // refusal really goes out.
            failed.keyUnchecked = !failed.unanswered;
            return false;
        }
    };

    // The session.
    if (!SessionManager::isValidSessionId(request.sessionId)) {
        // No session can be opened under a malformed id, so the state check reports a bad request.
        // Other methods answer as for a lost session, which asks the user to log in again.
        if (isStateCheck)
            return refuseCall(ErrorKind::BadRequest, QStringLiteral("缺少会话标识！"),
                              QStringLiteral("no session id"));
        return refuseCall(ErrorKind::UnknownSession, QStringLiteral("会话已失效，请重新登录！"),
                          QStringLiteral("no session id"));
    }
    // Only these two read methods may leave the session check to their rows, and only on the first
    // pass: after SessionChanged, handle() runs with readConfirms false.
    SessionManager::Found found = m_services.sessions.find(
        request.sessionId, request.token,
        readConfirms && (spec->handler == methods::getDataSet || spec->handler == methods::getRowsPages));
    // Only Unknown leads to a new session. A known id with a wrong token is refused further down,
    // so a state check cannot replace a session without its token.
    if (found.result == SessionManager::Lookup::Unknown && isStateCheck) {
        bool overLimit = false;
        found.session = m_services.sessions.create(request.sessionId, request.peer, &overLimit);
        if (overLimit)
            return refuseCall(ErrorKind::Refused, QStringLiteral("连接过多，请稍后再试！"),
                              QStringLiteral("too many sessions not logged in from this address"));
        // If create() gives no session and reports no limit either, the result stays Unknown and
        // the refusal below answers.
        if (found.session) {
            found.result = SessionManager::Lookup::Found;
            log::call(
                log::Level::Info, request.sessionId, QString(), spec->name,
                QStringLiteral("new session from %1 (%2)").arg(request.peer, request.machine.left(200)));
        }
    }
    if (found.result == SessionManager::Lookup::Unread) {
        // The session stays: neither a new one (the state check would hand
        // out a new token) nor "会话已失效". A write one of whose tries may
        // have been stored stays kept by the client (503).
        RpcAnswer busy = refuseCall(ErrorKind::Server, QStringLiteral("数据库忙，请稍后重试！"),
                                    QStringLiteral("the session's record cannot be read now"));
        busy.keyUnchecked = !request.requestKey.isEmpty();
        return busy;
    }
    if (found.result != SessionManager::Lookup::Found || !found.session)
        return refuseCall(ErrorKind::UnknownSession, QStringLiteral("会话已失效，请重新登录！"),
                          found.result == SessionManager::Lookup::WrongToken
                              ? QStringLiteral("wrong token")
                              : QStringLiteral("unknown session"));
    std::shared_ptr<Session> session = found.session;
    session->touch();
    if (!request.machine.isEmpty())
        session->setMachine(request.machine.left(500));
    // Set before the remaining checks, so that the client receives its token even when the call is
    // refused later.
    if (isStateCheck)
        answer.token = session->token();

    // The checks below and the handler judge by this one copy, so phase, operator and account set
    // belong together. The operator is null until there is one, which leaves the name empty.
    SessionState state = session->snapshot();
    const QString operatorName = state.op ? state.op->name : QString();

    try {
        // A write sent with its key is carried out once: a copy of a
        // request that was written before is answered from its record,
        // looked up before anything the method checks, which may read what
        // the first run changed (the old password, the operator's rights).
        std::optional<methods::WriteOnce> once;
        // The record is kept per account set and operator, so both must be known. Otherwise, and
        // for reads or writes without a key, `once` stays empty, and later code must test it
        // before use.
        if (!request.requestKey.isEmpty() && protocol::isWriteMethod(spec->name) && state.op &&
            state.accountSetId > 0) {
            const std::optional<QString> key = methods::parseRequestKey(request.requestKey);
            if (!key)
                return refuseCall(ErrorKind::BadRequest, QStringLiteral("请求标识无效！"),
                                  QStringLiteral("Idempotency-Key"), operatorName);
            once.emplace(m_services.store, state.accountSetId, int(state.op->staffId), *key, spec->name,
                         request.body);
            bool known = false;
            try {
                known = once->record().found;
            } catch (...) {
                // Whether an earlier try was stored cannot be told now.
                RpcAnswer failed = failure(std::current_exception(), operatorName);
                failed.keyUnchecked = !failed.unanswered;
                return failed;
            }
            if (known)
                return answerAgain(*once, operatorName);
        }

        // The reload changes the session, not the copy taken above, hence the second snapshot. It
        // precedes the phase check, which must see the operator as he now stands.
        if (state.operatorStale) {
            methods::reloadOperator(m_services, *session);
            state = session->snapshot();
        }
        // Phases are compared by number: the enumerators must stay in the order in which a session
        // passes through them.
        if (int(state.phase()) < int(spec->phase))
            return refuseCall(ErrorKind::NotLoggedIn, phaseMessage(state.phase()),
                              QStringLiteral("phase %1").arg(int(state.phase())), operatorName);

        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isArray())
            return refuseCall(ErrorKind::BadRequest, messages::BadFormat,
                              parseError.error != QJsonParseError::NoError
                                  ? parseError.errorString()
                                  : QStringLiteral("body is not an array"),
                              operatorName);
        const QJsonArray args = doc.array();
        QString why;
        if (!argumentsMatch(*spec, args, &why))
            return refuseCall(ErrorKind::BadRequest, messages::BadFormat, why, operatorName);

        // This inner try exists because its handlers need `once` to tell whether the failed call
        // had already written.
        try {
            // The scope ends with the try block, so it is gone before a catch clause below reads
            // or finishes the record.
            const store::CallWrites::Scope scope(once ? &*once : nullptr);
            Call call{m_services, session, state, spec->name, args, request.peer, QByteArray()};
            const QJsonObject reply = spec->handler(call);
            if (once && once->wrote())
                methods::failpoint("write-before-reply");
            // A handler that fills encodedReply has its bytes sent as they are; the object it
            // returns is then ignored.
            answer.json = call.encodedReply.isEmpty() ? toJson(reply) : std::move(call.encodedReply);
        } catch (const methods::AlreadyWritten&) {
            // Using `once` untested relies on this exception coming only from calls that have one.
            return answerAgain(*once, operatorName);
        } catch (const SessionChanged&) {
            // Must stand before the catch-all, which would turn the change into a refusal and keep
            // the outer handler from running the call again.
            throw;
        } catch (...) {
            RpcAnswer failed = failure(std::current_exception(), operatorName);
            if (once && once->wrote()) {
                // What went wrong after the commit does not undo the write:
                // the call answers what its record holds, or the refusal
                // becomes the answer that write got.
                if (once->keptReply()) {
                    failed.json = *once->keptReply();
                    return failed;
                }
                // There is no reply text to store, so the record stays unfinished.
                if (failed.unanswered)
                    return failed;
                // From here on a repeat under the same key gets this same refusal instead of a
                // second write.
                once->finish(failed.json);
            } else if (once && ranMeanwhile(*once, failed)) {
                // A copy of this request committed while the method checked
                // what that copy had already changed.
                return answerAgain(*once, operatorName);
            }
            return failed;
        }
        // A reply already kept with the write takes precedence over the one just built, so that
        // the first answer and a repeated one are the same.
        if (once && once->wrote()) {
            if (once->keptReply())
                answer.json = *once->keptReply();
            else
                once->finish(answer.json);
            methods::failpoint("write-after-commit");
        }
        return answer;
    } catch (const SessionChanged&) {
        // Nothing of this pass is carried over: `answer`, `once` and the snapshot are made anew,
        // and the session is looked up again.
        return handle(request, false); // answered on the session as its row now stands
    } catch (...) {
        // Catches what the steps outside the inner try throw, such as reloading the operator, and
        // what its own handlers throw.
        return failure(std::current_exception(), operatorName);
    }
}

} // namespace server
