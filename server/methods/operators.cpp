/*
 * Turns a staff row and its rights into the operator a session holds, and later brings that
 * operator up to date with the database. The reading functions and writeSystemLog work on the
 * connection the caller hands in, so they take part in his read or write. toOperator does not
 * carry the login flag over, so callers must check loginAllowed before using it.
 */
#include "server/methods/operators.h"

#include "server/server_log.h"
#include "server/store/db.h"

namespace server::methods {

std::optional<StaffRow> readStaff(const QSqlDatabase& db, qint64 staffId)
{
    QSqlQuery q =
        store::exec(db,
                    QStringLiteral("SELECT staffid, name, type, departmentname, idlemin, loginflag, pwdhash "
                                   "FROM aa_staff WHERE staffid = ?"),
                    {staffId});
    if (!q.next())
        return std::nullopt;
    StaffRow row;
    row.staffId = q.value(0).toLongLong();
    row.name = q.value(1).toString();
    row.type = q.value(2).toString();
    row.department = q.value(3).toString();
    // NULL idle minutes become 0, and a NULL login flag counts as not allowed.
    row.idleMinutes = q.value(4).isNull() ? 0 : q.value(4).toInt();
    row.loginAllowed = !q.value(5).isNull() && q.value(5).toBool();
    row.pwdhash = q.value(6);
    return row;
}

QStringList readRights(const QSqlDatabase& db, qint64 staffId)
{
    QSqlQuery q = store::exec(
        db, QStringLiteral("SELECT tablecode FROM xt_authoritydetail WHERE staffid = ? ORDER BY tablecode"),
        {staffId});
    QStringList codes;
    while (store::nextRow(q)) {
        // Codes are trimmed before they are compared, so "12" and "12 " give one entry; the
        // query's order is kept.
        const QString code = q.value(0).toString().trimmed();
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}

OperatorInfo toOperator(const StaffRow& row, const QStringList& rights)
{
    OperatorInfo op;
    op.staffId = row.staffId;
    op.name = row.name;
    op.role = row.type;
    op.department = row.department;
    op.idleMinutes = row.idleMinutes;
    op.rights = rights;
    return op;
}

// Does nothing without an operator. One whose row is gone or who is barred is logged out and the
// session recorded; otherwise name, role and rights are replaced by those just read.
void reloadOperator(Services& services, Session& session)
{
    const SessionState state = session.snapshot();
    if (!state.op)
        return;
    std::optional<StaffRow> row;
    QStringList rights;
    services.store.read(state.accountSetId, [&](const QSqlDatabase& db) {
        row = readStaff(db, state.op->staffId);
        if (row)
            rights = readRights(db, row->staffId);
    });
    if (!row || !row->loginAllowed) {
        log::call(log::Level::Info, state.id, state.op->name, QStringLiteral("session"),
                  QStringLiteral("operator logged out: staff member deleted or no longer allowed to log in"));
        session.clearOperator();
        services.sessions.record(session);
        return;
    }
    session.setOperator(toOperator(*row, rights));
}

void writeSystemLog(const QSqlDatabase& db, sql::Dialect dialect, const QString& operatorName,
                    const QString& content)
{
    // The line belongs to whatever transaction is open on db, so it stands or falls with the
    // change it describes.
    store::exec(db,
                QStringLiteral("INSERT INTO xt_log (billid, logflag, billcode, opname, opdate, opcontent) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {0, 0, QString(""), operatorName, nowValue(dialect), content});
}

} // namespace server::methods
