#pragma once
// The rights check behind every guarded command, and the refusal texts.
//
// A right code is seven digits: "01", the module (three digits, the row of
// RightModuleNames counted from 1) and the operation (two digits, the
// column of RightOperationNames counted from 02). "0100202" is the right to
// browse rooms.

#include <QString>
#include <QStringList>
#include <array>

// An operator whose role text contains "管理员" anywhere is an administrator.
bool IsAdministrator();

// True for an administrator (every code, the empty one included); for
// anyone else when the granted codes hold exactly this code. The server
// joins the granted codes with ","; they are compared whole, so that
// "0100102,0100202" does not grant "0102010".
bool HasRight(const QString& code);

extern const std::array<QString, 25> RightModuleNames;    // 001 系统字典 … 025 服务明细
extern const std::array<QString, 10> RightOperationNames; // 02 浏览 … 11 打印

// "01" + module (001..025) + operation (02..11).
QString RightCode(int module, int operation);

// The refusal of a right: "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在
// 基础数据->员工资料->" + module name + "中添加【" + operation name + "】权限！".
QString RightRefusedText(const QString& moduleName, const QString& operationName);
// The same for a code; the names come from the code's module and operation
// (empty names for a code outside the tables).
QString RightRefusedText(const QString& code);

// The restrictions a non-administrator's reads of bills carry, as the text
// a list or report appends to its condition: the own bills under 0101202
// (" and (<a>.opname='N' or <a>.skrname='N'[ or <a>.fwrname='N'])", the
// service person with `servicePerson`), then the own department under
// 0101402 (" and (<d>.departmentname='D')"). `billAlias` and `deptAlias`
// qualify the columns ("b" gives "b.opname"; empty leaves them bare). Name
// and department enter with their quotes doubled. Empty for an
// administrator: the role lifts both restrictions.
QString BillRestrictionText(const QString& billAlias, const QString& deptAlias, bool servicePerson);

// The refusal of an administrator-only command.
extern const QString AdminRefusedText;
