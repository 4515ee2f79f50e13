/*
 * Turns the values of an AdvancedQueryInput into one where text by appending fragments to a
 * condition that is true for every row. The order of the calls is the order of the text, and the
 * bill kind decides which conditions join in. The state condition is worked out here; the other
 * fragments come from shared helpers given the same alias.
 */
#include "client/receipts/lists/advanced_query.h"

namespace billlists {

namespace {

const QString kAlias = QStringLiteral("a");

QString like(const TextCondition& t, const char* column)
{
    return LikeText(kAlias, t, column);
}

// Matches the shown text, so these captions must stay equal to the entries the dialog puts into
// ComboBox1.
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
    // 全部业务 and unknown text end here: " and a.saleid>0" for a receipt, which leaves billstate
    // open.
    return QStringLiteral(" and a.") + SpecOf(kind).key + QStringLiteral(">0");
}

} // namespace

QString AdvancedConditionText(BillKind kind, const AdvancedQueryInput& in)
{
    // The neutral start lets a fragment begin with " and " even when no condition precedes it.
    QString c = QStringLiteral(" 1=1 ");
    c += DateConditionText(kAlias, in.billDate, "billdate");
    c += DateConditionText(kAlias, in.auditDate, "empdate");
    c += DateConditionText(kAlias, in.voidDate, "zfdate");
    c += like(in.billCode, "billcode");
    c += like(in.issuer, "opname");
    c += like(in.auditor, "empname");
    if (kind == BillKind::Receipt) {
        c += like(in.voider, "zfname");
        c += like(in.room, "adrname");
        c += PayerText(kAlias, in.payer);
        c += like(in.collector, "skrname");
        c += like(in.department, "departmentname");
        c += like(in.chargeType, "skfsname");
        c += billState(in, kind);
        c += DepositText(kAlias, in.depositOn, in.depositIndex);
        c += MoveOutText(kAlias, in.moveOutOn, in.moveOutIndex);
    } else {
        c += like(in.room, "adrname");
        c += PayerText(kAlias, in.payer);
        c += like(in.collector, "skrname");
        c += like(in.chargeType, "skfsname");
        c += like(in.voider, "zfname");
        c += like(in.department, "departmentname");
        c += like(in.servicePerson, "fwrname");
        c += billState(in, kind);
        // One call takes all three pairs, because separate calls could be met by different lines
        // of the bill.
        c += ServiceLineText({{in.itemCode, "tablecode"}, {in.itemName, "name"}, {in.lineRemark, "remark"}});
    }
    return c;
}

} // namespace billlists
