/*
 * Builds the where texts that the receipt-book windows hand to their lists; nothing here reads
 * data or touches a widget. Captions and conditions are tied by position: a field index or a state
 * node selects its text by the place its caption has in the list, so reordering a caption list
 * changes what a choice means. The search text is put together from a field part and a scope part,
 * and the scope part is also used alone.
 */
#include "client/receipts/books/book_conditions.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/receipts/lists/bill_conditions.h"

namespace books {

QStringList BookScopeCaptions()
{
    return {QStringLiteral("今日业务"), QStringLiteral("本月业务"), QStringLiteral("全部业务")};
}

QString BookScopeCondition(const QString& scopeCaption)
{
    const QStringList scopes = BookScopeCaptions();
    // Today and this month read as in the bill lists.
    if (scopeCaption == scopes[0] || scopeCaption == scopes[1])
        return billlists::ScopeCondition(billlists::BillKind::Receipt, scopeCaption);
    // True for every stored issue with a positive key, so the caller can join it with " and " like
    // any other scope.
    return QStringLiteral("receiptid>0");
}

QStringList BookFieldCaptions()
{
    return {QStringLiteral("按单据编号查询"), QStringLiteral("按开单日期查询"),
            QStringLiteral("按开单人查询"),   QStringLiteral("按领用人查询"),
            QStringLiteral("按备注查询"),     kShowAllIssues};
}

std::optional<QString> BookSearchCondition(const QString& scopeCaption, int fieldIndex,
                                           const QString& keyword)
{
    const QString k = common::QuoteSqlText(keyword);
    QString c;
    // An empty keyword is tested before the field, so even "显示全部" then yields a condition.
    if (k.isEmpty()) {
        c = QStringLiteral(" 1=1");
    } else {
        switch (fieldIndex) {
        case 0:
            c = QStringLiteral(" billcode like '%") + k + QStringLiteral("%'");
            break;
        case 1:
            c = QStringLiteral(" billdate like '%") + k + QStringLiteral("%'");
            break;
        case 2:
            c = QStringLiteral(" (opname like '%") + k + QStringLiteral("%')");
            break;
        case 3:
            c = QStringLiteral(" (skrname like '%") + k + QStringLiteral("%')");
            break;
        case 4:
            c = QStringLiteral(" (remark like '%") + k + QStringLiteral("%')");
            break;
        default: // "显示全部": a keyword changes nothing
            return std::nullopt;
        }
    }
    // Keyword 12 in field 0 with "全部业务" gives " billcode like '%12%' and receiptid>0".
    return c + QStringLiteral(" and ") + BookScopeCondition(scopeCaption);
}

QStringList NumberStateCaptions()
{
    return {QStringLiteral("全部"), QStringLiteral("未使用"), QStringLiteral("已使用"),
            QStringLiteral("已作废")};
}

QString NumberStateCondition(int node)
{
    // Node 2 gives a.by_billstate='已使用'; node 0 and a node out of range fall through to all
    // numbers. The prefix needs a table read under the alias a.
    if (node >= 1 && node <= 3)
        return QStringLiteral("a.by_billstate='") + NumberStateCaptions()[node] + u'\'';
    return QStringLiteral("receiptdetailid>0");
}

QString CollectorCondition(bool allCollectors)
{
    // Asking for all collectors is not enough, the right is tested here too. The other text starts
    // with " and ", so it must follow a condition.
    if (allCollectors && IsAdministrator())
        return QString();
    return QStringLiteral(" and (a.skrname=") + common::SqlText(OperatorName) + u')';
}

} // namespace books
