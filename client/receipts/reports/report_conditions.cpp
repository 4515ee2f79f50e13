/*
 * Turns plain values into SQL condition text and keeps the sums of a report's total row. The
 * fragments written here start with " and ", so a condition that does not apply can be an empty
 * string and the pieces join by concatenation. The text of PanelConditionText or
 * OpeningConditionText goes through FillConditionText, and for the receipt lines on through
 * FeeLinesWhereText.
 */
#include "client/receipts/reports/report_conditions.h"

#include "client/common/decimal_text.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/receipts/entry/fee_items.h"

namespace reports {

using billlists::DateConditionText;
using billlists::LikeText;
using billlists::PayerText;

QString BillAlias(ReportKind kind)
{
    return kind == ReportKind::FeeLines ? QStringLiteral("b") : QStringLiteral("a");
}

bool IsServiceReport(ReportKind kind)
{
    return kind == ReportKind::ServiceLines || kind == ReportKind::ServiceTotals;
}

QString PanelConditionText(ReportKind kind, const ReportPanel& p)
{
    const QString b = BillAlias(kind);
    QString c;
    c += DateConditionText(b, p.billDate, "billdate");
    c += DateConditionText(b, p.auditDate, "empdate");
    c += DateConditionText(b, p.voidDate, "zfdate");
    c += LikeText(b, p.billCode, "billcode");
    c += LikeText(b, p.issuer, "opname");
    c += LikeText(b, p.auditor, "empname");
    c += LikeText(b, p.voider, "zfname");
    c += PayerText(b, p.payer);
    c += LikeText(b, p.collector, "skrname");
    c += LikeText(b, p.department, "departmentname");
    c += LikeText(b, p.chargeType, "skfsname");
    switch (kind) {
    case ReportKind::FeeLines:
        // The deposit row filters lines, the move-out row receipts.
        if (p.depositOn && p.depositIndex == 1)
            c += QStringLiteral(" and a.defaultname<>'押金'");
        else if (p.depositOn && p.depositIndex == 2)
            c += QStringLiteral(" and a.defaultname='押金'");
        c += billlists::MoveOutText(b, p.moveOutOn, p.moveOutIndex);
        break;
    case ReportKind::ReceiptTotals:
        c += billlists::DepositText(b, p.depositOn, p.depositIndex);
        c += billlists::MoveOutText(b, p.moveOutOn, p.moveOutIndex);
        break;
    case ReportKind::ServiceLines:
        c += LikeText(b, p.servicePerson, "fwrname");
        // Code and name go into one call because they describe the same line of the bill; two
        // separate conditions could be met by two different lines.
        c += billlists::ServiceLineText({{p.itemCode, "tablecode"}, {p.itemName, "name"}});
        break;
    case ReportKind::ServiceTotals:
        c += LikeText(b, p.servicePerson, "fwrname");
        break;
    }
    return c;
}

QString OpeningConditionText(ReportKind kind, const QDate& from, const QDate& to)
{
    return DateRangeText(BillAlias(kind), QStringLiteral("billdate"), from, to);
}

QString FillConditionText(ReportKind kind, const QString& panelCondition, bool voided)
{
    const QString b = BillAlias(kind);
    // The panel condition is extended in a new string, so repeated fills do not pile up
    // restrictions. For FeeLines without voided bills the result ends in " and (b.billstate=1)".
    return panelCondition + BillRestrictionText(b, b, IsServiceReport(kind)) + QStringLiteral(" and (") + b +
           (voided ? QStringLiteral(".billstate=2)") : QStringLiteral(".billstate=1)"));
}

QStringList FeeItemNames()
{
    QStringList names;
    for (const receipts::FeeItem& item : receipts::FeeItems())
        names << item.defaultName;
    return names;
}

QString FeeItemConditionText(const QStringList& tickedItems, int itemCount)
{
    // The size test relies on itemCount being the length of the full list the ticks come from.
    // Past this line at least one item is ticked, so the loop opens the bracket that the return
    // closes.
    if (tickedItems.isEmpty() || tickedItems.size() >= itemCount)
        return QString();
    QString c;
    for (const QString& item : tickedItems)
        c += (c.isEmpty() ? QStringLiteral(" and (defaultname='") : QStringLiteral(" or defaultname='")) +
             common::QuoteSqlText(item) + QLatin1Char('\'');
    return c + QLatin1Char(')');
}

QString FeeLinesWhereText(const QString& fillCondition, const QString& roomFilter,
                          const QString& feeItemCondition)
{
    // The blanks keep neighbouring parts apart; with an empty part they only leave extra spaces,
    // which SQL ignores.
    return fillCondition + QLatin1Char(' ') + roomFilter + QLatin1Char(' ') + feeItemCondition +
           QStringLiteral(" and a.amt<>0");
}

void ReportTotals::reset(const QVector<TListColumnCfg>& columns, bool lineReport)
{
    m_texts.clear();
    m_summed.clear();
    for (const TListColumnCfg& c : columns) {
        const bool exempt =
            lineReport && (c.colname == QStringLiteral("price") || c.colname == QStringLiteral("acreage"));
        // A price column with alignment 1 shows "-" in a line report but is summed in a totals
        // report.
        const bool sum = c.alignment != 0 && !exempt;
        m_summed << sum;
        m_texts << (sum ? QStringLiteral("0") : QStringLiteral("-"));
    }
}

bool ReportTotals::summed(int column) const
{
    // A column out of range counts as not summed, so add ignores it, as it does any column before
    // the first reset.
    return column >= 0 && column < m_summed.size() && m_summed[column];
}

void ReportTotals::add(int column, double value)
{
    if (!summed(column))
        return;
    // The round trip through text drops the binary error at each step: 0.1 + 0.2 is
    // 0.30000000000000004 as a double but is kept as 0.3.
    m_texts[column] = common::generalNumberText(m_texts[column].toDouble() + value);
}

} // namespace reports
