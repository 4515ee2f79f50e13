#pragma once
// What the four report windows ("单据明细", "服务明细", "单据汇总",
// "服务汇总") build without widgets: the condition text of their panels,
// the rights and state texts added at every fill, the fee-item condition of
// the receipt lines, and the total row.
//
// The fragments are those of the "高级查询" dialogs (condition_text.h). The
// receipt-line report writes the receipt under the alias b and its lines
// under a; the other three write their bill under a.

#include "client/layout/column_layout.h"
#include "client/receipts/lists/condition_text.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace reports {

enum class ReportKind
{
    FeeLines,      // 单据明细: receipt lines, report 20
    ServiceLines,  // 服务明细: service-bill lines, report 50
    ReceiptTotals, // 单据汇总: reports 0 / 1
    ServiceTotals, // 服务汇总: reports 30..32 / 40..42
};

// "b" for the receipt-line report, "a" for the others.
QString BillAlias(ReportKind kind);
bool IsServiceReport(ReportKind kind);

using TextRow = billlists::TextCondition;
using DateRow = billlists::DateCondition;

// The condition panel as the operator left it.
struct ReportPanel
{
    DateRow billDate;  // 开单日期
    DateRow auditDate; // 审核日期
    DateRow voidDate;  // 作废日期
    TextRow billCode;  // 单据编号
    TextRow issuer;    // 开单人
    TextRow auditor;   // 审核人
    TextRow voider;    // 作废人
    TextRow payer;     // 交款人: companyname or linkman
    TextRow collector; // 收款人
    TextRow department;
    TextRow chargeType;
    TextRow servicePerson; // 服务人 (service windows)
    // Receipt windows: 0 包含 (nothing), 1 不含, 2 只含.
    bool depositOn = false;
    int depositIndex = 0; // 押金
    bool moveOutOn = false;
    int moveOutIndex = 0; // 退房
    // 服务明细: a line of the bill with this code and name.
    TextRow itemCode; // 项目编号
    TextRow itemName; // 名称
};

using billlists::DateRangeText;

// The condition of "查询": the panel's rows in the window's order.
QString PanelConditionText(ReportKind kind, const ReportPanel& panel);

// The condition a window opens with: the issue dates from..to alone.
QString OpeningConditionText(ReportKind kind, const QDate& from, const QDate& to);

// What every fill adds behind the panel's condition: the operator's
// restrictions (BillRestrictionText) and the bill state, " and
// (<alias>.billstate=2)" for voided bills, else "=1": a report lists
// audited or voided bills, never bills awaiting audit.
QString FillConditionText(ReportKind kind, const QString& panelCondition, bool voided);

// The 23 fee items of the receipt-line report's item list, in order.
QStringList FeeItemNames();

// The fee-item condition of the ticked items: " and (defaultname='A' or
// defaultname='B')"; empty when none or all of `itemCount` are ticked.
QString FeeItemConditionText(const QStringList& tickedItems, int itemCount);

// The where text of report 20: the fill condition, the room filter and
// the fee-item condition, then " and a.amt<>0" (zero lines never listed).
QString FeeLinesWhereText(const QString& fillCondition, const QString& roomFilter,
                          const QString& feeItemCondition);

// The total row of a report list. Each right-aligned column sums its
// values, except, in the two line reports, the columns "price" and
// "acreage"; those and every left-aligned column show "-". The running
// sum is kept as its 15-digit decimal text and read back before each
// addition, so that a total of amounts holds its cents exactly.
class ReportTotals
{
public:
    void reset(const QVector<TListColumnCfg>& columns, bool lineReport);
    // Whether column `column` is summed.
    bool summed(int column) const;
    void add(int column, double value);
    // The cells of the total row, one per column.
    QStringList texts() const { return m_texts; }

private:
    QStringList m_texts;
    QVector<bool> m_summed;
};

} // namespace reports
