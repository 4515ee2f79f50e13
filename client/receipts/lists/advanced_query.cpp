#include "client/receipts/lists/advanced_query.h"

#include "client/common/sql_text.h"

namespace billlists {

namespace {

QString dateRange(const DateCondition& d, const char* column)
{
    if (!d.on)
        return QString();
    const QString c = QStringLiteral("convert(nvarchar,a.") + QLatin1String(column) + QStringLiteral(",23)");
    return QStringLiteral(" and ") + c + QStringLiteral(">='") +
           d.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("' and ") + c +
           QStringLiteral("<='") + d.to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("'");
}

QString like(const TextCondition& t, const char* column)
{
    if (!t.on || t.text.isEmpty())
        return QString();
    return QStringLiteral(" and a.") + QLatin1String(column) + QStringLiteral(" like '%") +
           common::QuoteSqlText(t.text) + QStringLiteral("%'");
}

QString payer(const TextCondition& t)
{
    if (!t.on || t.text.isEmpty())
        return QString();
    const QString q = common::QuoteSqlText(t.text);
    return QStringLiteral(" and (a.companyname like '%") + q + QStringLiteral("%' or a.linkman like '%") + q +
           QStringLiteral("%')");
}

QString billState(const AdvancedQueryInput& in, BillKind kind)
{
    if (!in.billStateOn)
        return QString();
    if (in.billStateText == QStringLiteral("待审核业务"))
        return QStringLiteral(" and a.billstate=0");
    if (in.billStateText == QStringLiteral("已审核业务"))
        return QStringLiteral(" and a.billstate=1");
    if (in.billStateText == QStringLiteral("已作废业务"))
        return QStringLiteral(" and a.billstate=2");
    return QStringLiteral(" and a.") + SpecOf(kind).key + QStringLiteral(">0");
}

QString lineCondition(const AdvancedQueryInput& in)
{
    QString lines;
    auto add = [&](const TextCondition& t, const char* column) {
        if (t.on && !t.text.isEmpty())
            lines += QStringLiteral(" y.") + QLatin1String(column) + QStringLiteral(" like '%") +
                     common::QuoteSqlText(t.text) + QStringLiteral("%' and");
    };
    add(in.itemCode, "tablecode");
    add(in.itemName, "name");
    add(in.lineRemark, "remark");
    if (lines.isEmpty())
        return QString();
    lines.chop(3);
    return QStringLiteral(
               " and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and (") +
           lines + QStringLiteral("))");
}

} // namespace

QString AdvancedConditionText(BillKind kind, const AdvancedQueryInput& in)
{
    QString c = QStringLiteral(" 1=1 ");
    c += dateRange(in.billDate, "billdate");
    c += dateRange(in.auditDate, "empdate");
    c += dateRange(in.voidDate, "zfdate");
    c += like(in.billCode, "billcode");
    c += like(in.issuer, "opname");
    c += like(in.auditor, "empname");
    if (kind == BillKind::Receipt) {
        c += like(in.voider, "zfname");
        c += like(in.room, "adrname");
        c += payer(in.payer);
        c += like(in.collector, "skrname");
        c += like(in.department, "departmentname");
        c += like(in.chargeType, "skfsname");
        c += billState(in, kind);
        if (in.depositOn && in.depositIndex == 1)
            c += QStringLiteral(" and a.yj_amt=0");
        else if (in.depositOn && in.depositIndex == 2)
            c += QStringLiteral(" and a.yj_amt<>0");
        if (in.moveOutOn && in.moveOutIndex == 1)
            c += QStringLiteral(" and a.useflag=0");
        else if (in.moveOutOn && in.moveOutIndex == 2)
            c += QStringLiteral(" and a.useflag=1");
    } else {
        c += like(in.room, "adrname");
        c += payer(in.payer);
        c += like(in.collector, "skrname");
        c += like(in.chargeType, "skfsname");
        c += like(in.voider, "zfname");
        c += like(in.department, "departmentname");
        c += like(in.servicePerson, "fwrname");
        c += billState(in, kind);
        c += lineCondition(in);
    }
    return c;
}

} // namespace billlists
