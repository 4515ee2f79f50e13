#pragma once
// Staff members as operators: reading a staff row with its rights, turning
// it into the session's operator, reloading it when it changed, and the
// system entries of the operation log (登录, 退出, 修改密码, 重置密码).

#include "server/methods/call.h"

#include <QSqlDatabase>
#include <optional>

namespace server::methods {

struct StaffRow
{
    qint64 staffId = 0;
    QString name;
    QString type;
    QString department;
    int idleMinutes = 0;
    bool loginAllowed = false;
    QVariant pwdhash;
};

std::optional<StaffRow> readStaff(const QSqlDatabase& db, qint64 staffId);
// The staff member's right codes in code order.
QStringList readRights(const QSqlDatabase& db, qint64 staffId);
OperatorInfo toOperator(const StaffRow& row, const QStringList& rights);
// The tables readStaff and readRights read: a write to any of them may
// change a logged-in operator.
inline QStringList operatorTables()
{
    return {QStringLiteral("aa_staff"), QStringLiteral("xt_authoritydetail")};
}

// Reloads a session's operator after its staff row or rights changed; a
// deleted staff member, or one no longer allowed to log in, is logged out.
void reloadOperator(Services& services, Session& session);

// One system event of the operation log: logflag 0, billid 0.
void writeSystemLog(const QSqlDatabase& db, sql::Dialect dialect, const QString& operatorName,
                    const QString& content);

} // namespace server::methods
