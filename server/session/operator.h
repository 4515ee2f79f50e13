#pragma once
// The logged-in operator of a session and what the rights of the system
// say about them. An operator whose role text contains "管理员" is an
// administrator: every right test passes and no row restriction applies.

#include <QSet>
#include <QString>
#include <QStringList>

namespace server {

struct OperatorInfo
{
    qint64 staffId = 0;
    QString name;
    QString role;       // aa_staff.type, e.g. "管理员/收款人"
    QString department; // aa_staff.departmentname
    int idleMinutes = 0;
    QStringList rights; // granted right codes in code order

    bool isAdministrator() const { return role.contains(QStringLiteral("管理员")); }
    // Codes are compared whole; a few dozen of them are searched faster
    // than a set of them is built on every check.
    bool can(const QString& code) const { return isAdministrator() || rights.contains(code); }
    QString rightsText() const { return rights.join(u','); }
};

// The refusal texts the client itself shows for a missing right.
namespace rights {

// "操作被阻止！…请联系管理员在基础数据->员工资料->" + module + "中添加【" + operation + "】权限！"
QString missingRightMessage(const QString& code);
// "操作被阻止！…请在基础数据->员工目录->员工资料中增加管理员权限！"
QString administratorOnlyMessage();
// Module name of a right code ("0100203" → "房间目录"), "" when unknown.
QString moduleName(const QString& code);
// Operation name of a right code ("0100203" → "新增").
QString operationName(const QString& code);
// "01" + three-digit module + two-digit operation.
bool isRightCode(const QString& code);

} // namespace rights

} // namespace server
