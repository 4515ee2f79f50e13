#pragma once
// The where texts of the receipt-book windows, without widgets: the scope
// and field search of the issue list "票据管理", the state nodes of "我的票据"
// and the collector condition that keeps an operator to his own numbers.
//
// Keywords enter a LIKE between "%" signs with their single quotes doubled
// and nothing else changed: "%" and "_" typed by the operator stay wildcards.
// The operator's rights texts (own issues, own department) are the bill
// lists' (BillRightsCondition) and go behind every condition, the page
// information's included.

#include <QString>
#include <QStringList>
#include <optional>

namespace books {

// "今日业务", "本月业务", "全部业务".
QStringList BookScopeCaptions();
// The condition of a scope alone; any caption other than the first two is
// "全部业务".
QString BookScopeCondition(const QString& scopeCaption);

// "按单据编号查询" … "按备注查询", "显示全部".
QStringList BookFieldCaptions();
inline const QString kShowAllIssues = QStringLiteral("显示全部");

// The search: the field condition (" 1=1" without a keyword) followed by
// " and " and the scope condition; nothing (no load) for "显示全部" with a
// keyword.
std::optional<QString> BookSearchCondition(const QString& scopeCaption, int fieldIndex,
                                           const QString& keyword);

// The four state nodes of "我的票据": "全部", "未使用", "已使用", "已作废".
QStringList NumberStateCaptions();
QString NumberStateCondition(int node);

// " and (a.skrname='<operator>')" unless an administrator asked for every
// collector.
QString CollectorCondition(bool allCollectors);

} // namespace books
