// Login, logout, operator change, unlock and passwords.

#include "server/methods/operators.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/server_log.h"
#include "server/session/passwords.h"
#include "server/store/db.h"

namespace server::methods {

namespace {

const QString kNotAllowed = QStringLiteral("该操作员不允许登录！");
const QString kWrongPassword = QStringLiteral("密码错误，请重新输入！");
QString lockedOut(qint64 seconds)
{
    return QStringLiteral("密码错误次数过多，请%1秒后再试！").arg(seconds);
}
const QString kEmptyPasswordWarning = QStringLiteral("您的登录密码为空，请尽快修改密码！");

// The field order is fixed: status, message, role, rights, idle minutes, department. logoutReply
// fills the same six places.
QJsonObject loginReply(const QString& status, const QString& message, const OperatorInfo& op)
{
    return protocol::resultReply(QStringList{status, message, op.role, op.rightsText(),
                                             QString::number(op.idleMinutes), op.department});
}

QJsonObject logoutReply()
{
    return protocol::resultReply(
        QStringList{QStringLiteral("0"), QString(), QString(), QString(), QStringLiteral("0"), QString()});
}

// Makes a store write of its own for the one log line, whereas loginPwd puts its line in the same
// write as the change it reports.
void logEvent(Call& call, const QString& operatorName, const QString& content)
{
    call.services.store.write(call.accountSetId(), [&](const QSqlDatabase& db) {
        writeSystemLog(db, call.services.store.dialect(), operatorName, content);
    });
}

} // namespace

// Mode "-1" logs out, "1" logs in the staff member in req[2], "2" hands the session from the
// operator in req[1] to the one in req[2], and "3" checks the present operator's password again.
// The last three only settle staffId differently; from the guard check on they share one path, and
// req[3] is the password of staffId in each.
QJsonObject loginUser(Call& call)
{
    const QStringList req = call.array(0, 6);
    const QString mode = req[0].trimmed();
    if (req[5] != call.state.id)
        refuse(messages::BadParameter, protocol::ErrorKind::BadRequest);

    // A login names its account set; one other than the bound one is bound
    // now, as XT_LoginAccout would (which logs the previous operator out).
    const qint64 accountSetId = requireInteger(req[4]);
    if (accountSetId != call.state.accountSetId) {
        // The range is checked before the value is narrowed to int, as a larger number could
        // otherwise turn into the id of another account set.
        if (accountSetId <= 0 || accountSetId > std::numeric_limits<int>::max() ||
            !call.services.store.accountSet(int(accountSetId)))
            refuse(messages::UnknownAccountSet);
        call.services.store.prepareAccountSet(int(accountSetId));
        call.session->bindAccountSet(int(accountSetId));
        call.services.sessions.record(*call.session);
        // call.state is a snapshot, so it is taken again after the binding; the mode checks below
        // read the operator from it.
        call.state = call.session->snapshot();
    }

    if (mode == QLatin1String("-1")) {
        // A logout without an operator gets the same reply but changes no session and writes no
        // log line, so it can be repeated.
        if (call.state.op) {
            const QString name = call.state.op->name;
            call.session->clearOperator();
            call.services.sessions.record(*call.session);
            logEvent(call, name, QStringLiteral("退出"));
            log::call(log::Level::Info, call.state.id, name, call.method, QStringLiteral("logout"));
        }
        return logoutReply();
    }

    qint64 staffId = 0;
    if (mode == QLatin1String("1")) {
        staffId = requireInteger(req[2]);
    } else if (mode == QLatin1String("2")) {
        // The operator being replaced must still be the session's; the password checked later is
        // the new operator's, not his.
        if (!call.state.op || parseInteger(req[1]) != call.state.op->staffId)
            refuse(messages::OperatorMismatch);
        staffId = requireInteger(req[2]);
    } else if (mode == QLatin1String("3")) {
        if (!call.state.op || parseInteger(req[2]) != call.state.op->staffId)
            refuse(messages::OperatorMismatch);
        staffId = call.state.op->staffId;
    } else {
        refuse(messages::BadParameter, protocol::ErrorKind::BadRequest);
    }

    const int setId = call.accountSetId();
    // The key is made from the peer, the account set and the staff id. The wait is looked up
    // before the staff row is read, so while it lasts even the right password is refused.
    const QString guardKey = LoginGuard::loginKey(call.peer, setId, staffId);
    if (const qint64 wait = call.services.loginGuard.waitSeconds(guardKey); wait > 0) {
        call.log(QStringLiteral("login for staff %1 refused unchecked: %2 s to wait").arg(staffId).arg(wait));
        refuse(lockedOut(wait));
    }

    std::optional<StaffRow> row;
    QStringList rights;
    call.services.store.read(setId, [&](const QSqlDatabase& db) {
        row = readStaff(db, staffId);
        if (row)
            rights = readRights(db, staffId);
    });
    // An unknown staff id and a staff member barred from logging in get the same answer, before
    // the password is looked at.
    if (!row || !row->loginAllowed)
        refuse(kNotAllowed);

    if (!passwords::verify(row->pwdhash, req[3])) {
        call.services.loginGuard.failed(guardKey);
        call.log(QStringLiteral("wrong password for staff %1").arg(staffId));
        refuse(kWrongPassword);
    }
    call.services.loginGuard.succeeded(guardKey);

    const OperatorInfo op = toOperator(*row, rights);
    // This changes the session but not the snapshot in call.state, so the log lines below take the
    // name from op.
    call.session->setOperator(op);
    call.services.sessions.record(*call.session);
    // Mode "3" confirms an operator who is already logged in, so it is not logged as another
    // login.
    if (mode != QLatin1String("3")) {
        logEvent(call, op.name, QStringLiteral("登录"));
        log::call(log::Level::Info, call.state.id, op.name, call.method, QStringLiteral("login"));
    }
    // Status "1" is still a successful login that carries a warning: the operator has been set by
    // now. Mode "3" answers "0" even for an empty password.
    const bool emptyPassword = req[3].isEmpty() && mode != QLatin1String("3");
    return loginReply(emptyPassword ? QStringLiteral("1") : QStringLiteral("0"),
                      emptyPassword ? kEmptyPasswordWarning : QString(), op);
}

// Action "2" changes the operator's own password after checking the old one, "0" resets his own,
// and "1" lets an administrator reset that of the staff member in req[4]. In each case req[3] must
// name the session's operator, and the new hash is stored through setPassword.
QJsonObject loginPwd(Call& call)
{
    const QStringList req = call.array(0, 6);
    const QString action = req[0].trimmed();
    const OperatorInfo& op = call.op();
    const sql::Dialect dialect = call.services.store.dialect();

    auto setPassword = [&](qint64 staffId, const QVariant& hash, const QString& logText) {
        return writeAnswering(
            call,
            [&](const QSqlDatabase& db) {
                QSqlQuery q = store::exec(
                    db, QStringLiteral("UPDATE aa_staff SET pwdhash = ? WHERE staffid = ?"), {hash, staffId});
                // No row changed means the staff id does not exist. Refusing here, before the log
                // line, keeps a reset that touched nobody out of the log.
                if (q.numRowsAffected() <= 0)
                    refuse(QStringLiteral("该员工不存在！"));
                writeSystemLog(db, dialect, op.name, logText);
            },
            succeeded);
    };

    if (action == QLatin1String("2") || action == QLatin1String("0")) {
        call.requireOperator(req[3]);
        if (parseInteger(req[4]) != op.staffId)
            refuse(messages::OperatorMismatch);
        if (action == QLatin1String("0")) {
            return setPassword(op.staffId, passwords::hashForStorage(QString()), QStringLiteral("重置密码"));
        }
        std::optional<StaffRow> row;
        call.services.store.read(call.accountSetId(),
                                 [&](const QSqlDatabase& db) { row = readStaff(db, op.staffId); });
        // The row is read afresh, as the staff member may have been deleted since he logged in.
        if (!row)
            refuse(QStringLiteral("该员工不存在！"));
        if (!passwords::verify(row->pwdhash, req[1])) {
            call.log(QStringLiteral("password change: wrong old password"));
            refuse(QStringLiteral("原密码错误！"));
        }
        // size() counts UTF-16 units: 50 pass and 51 are refused, and a character outside the
        // basic plane counts as two.
        if (req[2].size() > 50)
            refuse(QStringLiteral("新密码不能超过50个字符！"));
        return setPassword(op.staffId, passwords::hashForStorage(req[2]), QStringLiteral("修改密码"));
    }

    if (action == QLatin1String("1")) {
        call.requireOperator(req[3]);
        if (!op.isAdministrator())
            refuse(QStringLiteral("只有管理员才能重置密码！"));
        // The target is not looked up first; an id without a row is refused inside setPassword.
        const qint64 target = requireInteger(req[4]);
        return setPassword(target, passwords::hashForStorage(QString()), QStringLiteral("重置密码"));
    }
    refuse(messages::BadParameter, protocol::ErrorKind::BadRequest);
}

} // namespace server::methods
