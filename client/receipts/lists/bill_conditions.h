#pragma once
// What the two bill lists ("单据查询" over receipts, "服务查询" over service
// bills) build without widgets: the where texts of the scope box, the field
// search and the operator's rights, the request of a bill operation and the
// table of the state commands. The windows bind to these; the tests drive
// them directly.
//
// Every list condition begins with a condition (" 1=1" when there is no
// keyword), so that the rights texts beginning with " and " can follow it.
// Keywords enter a LIKE between "%" signs with their single quotes doubled
// and nothing else changed: "%" and "_" typed by the operator stay wildcards.

#include "client/connection/json_array.h"

#include <QString>
#include <QStringList>

namespace billlists {

enum class BillKind
{
    Receipt, // ss_sale, the list "单据查询"
    Service, // ss_service, the list "服务查询"
};

// What differs between the two lists.
struct BillListSpec
{
    BillKind kind;
    QString caption;    // "单据查询" / "服务查询"
    QString objectName; // "Form_SS_History" / "Form_SS_History2"
    QString view;       // "v_ss_sale a" / "v_ss_service a"
    QString key;        // "saleid" / "serviceid"
    QString billTable;  // "ss_sale" / "ss_service", read for the print count
    QString gridName;   // "单据查询主表" / "服务查询主表"
    int module;         // 7 / 23: the right codes' module
    int deleteTarget;   // element 2 of a delete: 0 / 2
    int auditTarget;    // of an audit or unaudit: 0 / 2
    int voidTarget;     // of a void or unvoid: 1 / 3
    int logFlag;        // xt_log.logflag: 1 / 3
    int printType;      // PrintConfig.type: 0 / 1
};

const BillListSpec& SpecOf(BillKind kind);

// The six captions of the scope box "查询范围：", in order.
QStringList ScopeCaptions();
// The condition of a scope alone (a scope change, "显示全部"): the first
// five captions name their own; any other caption is "全部业务".
QString ScopeCondition(BillKind kind, const QString& scopeCaption);
// The same condition as a text appended behind a field search (" and ...").
QString ScopeAndText(BillKind kind, const QString& scopeCaption);
// The condition of the first showing: today's bills by the server's date.
QString TodayCondition();

// The field choices of "字段名：": 11 in the receipt list, 12 in the
// service list (按服务人查询 at position 8); the last is "显示全部".
QStringList FieldCaptions(BillKind kind);
inline const QString kShowAll = QStringLiteral("显示全部");
inline const QString kByTotal = QStringLiteral("按总金额查询");
inline const QString kTotalNotANumber = QStringLiteral("总金额应为数字，请重新输入！");

// The search ("查询", Enter in the keyword).
struct SearchOutcome
{
    enum Action
    {
        Load,       // condition is the new list condition; reload from page 1
        Nothing,    // "显示全部" with a keyword: nothing changes
        NotANumber, // "按总金额查询" with a keyword that is no number
    };
    Action action = Load;
    QString condition;
};
SearchOutcome SearchCondition(BillKind kind, const QString& scopeCaption, int fieldIndex,
                              const QString& keyword);

// The rights texts the list appends behind its condition for the operator
// logged in: the own bills (0101202) and the own department (0101402) of a
// non-administrator who holds them; empty for an administrator. Names are
// put in with their quotes doubled.
QString BillRightsCondition(BillKind kind);

// The actions and targets of AA_NoPassDelBill.
enum BillAction
{
    ActionDelete = 0,
    ActionDo = 1,   // audit, void
    ActionUndo = 2, // unaudit, unvoid
};
// ["0", action, target, bill id, OperatorId]; the id as the row holds it.
connection::JsonArray BillOpRequest(int action, int target, const QString& billId);

// The four state commands of the popup menu.
struct StateCommand
{
    QString item;        // "N16" ...
    QString caption;     // "审核" ...
    int operation;       // the right codes' operation: 6 .. 9
    QString question;    // "是否确定审核？"
    QString failureWord; // "审核失败": the line of a bill whose call raised
    int action;          // ActionDo / ActionUndo
    bool voids;          // target: the list's voidTarget, else its auditTarget
};
const QList<StateCommand>& StateCommands();

// The right code of an operation of the list's module ("0100705").
QString ListRight(BillKind kind, int operation);

} // namespace billlists
