#include "client/receipts/reports/report_conditions.h"

#include "client/common/decimal_text.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/receipts/entry/fee_items.h"

namespace reports {

namespace {

QString column(const QString& alias, const char* name)
{
    return alias + QLatin1Char('.') + QLatin1String(name);
}

QString like(const QString& alias, const TextRow& row, const char* name)
{
    if (!row.on || row.text.isEmpty())
        return QString();
    return QStringLiteral(" and ") + column(alias, name) + QStringLiteral(" like '%") +
           common::QuoteSqlText(row.text) + QStringLiteral("%'");
}

QString payer(const QString& alias, const TextRow& row)
{
    if (!row.on || row.text.isEmpty())
        return QString();
    const QString q = common::QuoteSqlText(row.text);
    return QStringLiteral(" and (") + column(alias, "companyname") + QStringLiteral(" like '%") + q +
           QStringLiteral("%' or ") + column(alias, "linkman") + QStringLiteral(" like '%") + q +
           QStringLiteral("%')");
}

QString dateRow(const QString& alias, const DateRow& row, const char* name)
{
    return row.on ? DateRangeText(alias, QLatin1String(name), row.from, row.to) : QString();
}

// The bills of 服务明细 with at least one line matching both tests.
QString lineCondition(const ReportPanel& p)
{
    QString tests;
    if (p.itemCode.on && !p.itemCode.text.isEmpty())
        tests += QStringLiteral(" y.tablecode like '%") + common::QuoteSqlText(p.itemCode.text) +
                 QStringLiteral("%' and");
    if (p.itemName.on && !p.itemName.text.isEmpty())
        tests += QStringLiteral(" y.name like '%") + common::QuoteSqlText(p.itemName.text) +
                 QStringLiteral("%' and");
    if (tests.isEmpty())
        return QString();
    tests.chop(3);
    return QStringLiteral(
               " and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and (") +
           tests + QStringLiteral("))");
}

} // namespace

QString BillAlias(ReportKind kind)
{
    return kind == ReportKind::FeeLines ? QStringLiteral("b") : QStringLiteral("a");
}

bool IsServiceReport(ReportKind kind)
{
    return kind == ReportKind::ServiceLines || kind == ReportKind::ServiceTotals;
}

QString DateRangeText(const QString& alias, const QString& name, const QDate& from, const QDate& to)
{
    const QString c =
        QStringLiteral("convert(nvarchar,") + alias + QLatin1Char('.') + name + QStringLiteral(",23)");
    return QStringLiteral(" and ") + c + QStringLiteral(">='") + from.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("' and ") + c + QStringLiteral("<='") + to.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("'");
}

QString PanelConditionText(ReportKind kind, const ReportPanel& p)
{
    const QString b = BillAlias(kind);
    QString c;
    c += dateRow(b, p.billDate, "billdate");
    c += dateRow(b, p.auditDate, "empdate");
    c += dateRow(b, p.voidDate, "zfdate");
    c += like(b, p.billCode, "billcode");
    c += like(b, p.issuer, "opname");
    c += like(b, p.auditor, "empname");
    c += like(b, p.voider, "zfname");
    c += payer(b, p.payer);
    c += like(b, p.collector, "skrname");
    c += like(b, p.department, "departmentname");
    c += like(b, p.chargeType, "skfsname");
    switch (kind) {
    case ReportKind::FeeLines:
        // The deposit row filters lines, the move-out row receipts.
        if (p.depositOn && p.depositIndex == 1)
            c += QStringLiteral(" and a.defaultname<>'押金'");
        else if (p.depositOn && p.depositIndex == 2)
            c += QStringLiteral(" and a.defaultname='押金'");
        if (p.moveOutOn && p.moveOutIndex == 1)
            c += QStringLiteral(" and b.useflag=0");
        else if (p.moveOutOn && p.moveOutIndex == 2)
            c += QStringLiteral(" and b.useflag=1");
        break;
    case ReportKind::ReceiptTotals:
        if (p.depositOn && p.depositIndex == 1)
            c += QStringLiteral(" and a.yj_amt=0");
        else if (p.depositOn && p.depositIndex == 2)
            c += QStringLiteral(" and a.yj_amt<>0");
        if (p.moveOutOn && p.moveOutIndex == 1)
            c += QStringLiteral(" and a.useflag=0");
        else if (p.moveOutOn && p.moveOutIndex == 2)
            c += QStringLiteral(" and a.useflag=1");
        break;
    case ReportKind::ServiceLines:
        c += like(b, p.servicePerson, "fwrname");
        c += lineCondition(p);
        break;
    case ReportKind::ServiceTotals:
        c += like(b, p.servicePerson, "fwrname");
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
        const bool sum = c.alignment != 0 && !exempt;
        m_summed << sum;
        m_texts << (sum ? QStringLiteral("0") : QStringLiteral("-"));
    }
}

bool ReportTotals::summed(int column) const
{
    return column >= 0 && column < m_summed.size() && m_summed[column];
}

void ReportTotals::add(int column, double value)
{
    if (!summed(column))
        return;
    m_texts[column] = common::generalNumberText(m_texts[column].toDouble() + value);
}

} // namespace reports
