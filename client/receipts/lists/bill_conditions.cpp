/*
 * Holds the fixed data of the two bill lists and builds the SQL conditions and requests they need.
 * A search joins a keyword condition with the chosen scope, while the scope can also be had alone.
 * Scopes and search fields are recognised by their captions, so the caption lists and the branches
 * that compare them must change together. SpecOf supplies what differs between the kinds, such as
 * the key column and the module used for rights.
 */
#include "client/receipts/lists/bill_conditions.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"

#include <QLocale>
#include <cmath>

namespace billlists {

namespace {

// The values are matched to the members of BillListSpec by position, so a change in their order
// there has to be repeated here and in kService.
const BillListSpec kReceipt{BillKind::Receipt,
                            QStringLiteral("单据查询"),
                            QStringLiteral("Form_SS_History"),
                            QStringLiteral("v_ss_sale a"),
                            QStringLiteral("saleid"),
                            QStringLiteral("ss_sale"),
                            QStringLiteral("单据查询主表"),
                            7,
                            0,
                            0,
                            1,
                            1,
                            0};

const BillListSpec kService{BillKind::Service,
                            QStringLiteral("服务查询"),
                            QStringLiteral("Form_SS_History2"),
                            QStringLiteral("v_ss_service a"),
                            QStringLiteral("serviceid"),
                            QStringLiteral("ss_service"),
                            QStringLiteral("服务查询主表"),
                            23,
                            2,
                            2,
                            3,
                            3,
                            1};

// Style 23 turns a date into text without its time, so a bill of 08:15 still matches at 17:30 on
// the same day. The day is that of the database server, not of the client. The column is written
// with alias a, which the query must therefore define.
const QString kToday = QStringLiteral("convert(nvarchar,a.billdate,23)=convert(nvarchar,getdate(),23)");
// The year is compared as well, since the month alone would also match the same month of other
// years.
const QString kThisMonth =
    QStringLiteral("Year(billdate)=Year(getdate()) and Month(billdate)=Month(getdate())");

// A keyword counts as a total when the number conversion takes it whole
// (blanks around it allowed) and gives a finite value. The keyword is sent
// as typed, and the server reads numbers with "." as the point, so the
// conversion is that of the C locale, without group separators.
bool isNumber(const QString& keyword)
{
    QLocale c = QLocale::c();
    // With this option "1,234" fails, while "12.5" and "1e3" pass.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(keyword, &ok);
    return ok && std::isfinite(v);
}

} // namespace

const BillListSpec& SpecOf(BillKind kind)
{
    return kind == BillKind::Receipt ? kReceipt : kService;
}

QStringList ScopeCaptions()
{
    // ScopeCondition picks these by index, so their order is part of its logic: positions 0 to 4
    // have a condition of their own, and the last one takes its fallback.
    return {QStringLiteral("今日业务"),   QStringLiteral("本月业务"),   QStringLiteral("待审核业务"),
            QStringLiteral("已审核业务"), QStringLiteral("已作废业务"), QStringLiteral("全部业务")};
}

QString ScopeCondition(BillKind kind, const QString& scopeCaption)
{
    const QStringList scopes = ScopeCaptions();
    if (scopeCaption == scopes[0])
        return kToday;
    if (scopeCaption == scopes[1])
        return kThisMonth;
    if (scopeCaption == scopes[2])
        return QStringLiteral("billstate=0");
    if (scopeCaption == scopes[3])
        return QStringLiteral("billstate=1");
    if (scopeCaption == scopes[4])
        return QStringLiteral("billstate=2");
    // 全部业务 and any unknown caption give a test on the key, so the result is never empty and can
    // follow an " and ".
    return SpecOf(kind).key + QStringLiteral(">0");
}

QString ScopeAndText(BillKind kind, const QString& scopeCaption)
{
    return QStringLiteral(" and ") + ScopeCondition(kind, scopeCaption);
}

QString TodayCondition()
{
    return kToday;
}

// The list differs by kind: 按服务人查询 takes index 8 for service bills and moves kByTotal from 8 to 9.
// An index is therefore meaningful only together with the kind it was chosen for.
QStringList FieldCaptions(BillKind kind)
{
    QStringList c{QStringLiteral("按单据编号查询"), QStringLiteral("按开单日期查询"),
                  QStringLiteral("按开单人查询"),   QStringLiteral("按房间地址查询"),
                  QStringLiteral("按交款人查询"),   QStringLiteral("按联系电话查询"),
                  QStringLiteral("按收款人查询"),   QStringLiteral("按收款方式查询")};
    if (kind == BillKind::Service)
        c << QStringLiteral("按服务人查询");
    c << kByTotal << QStringLiteral("按备注查询") << kShowAll;
    return c;
}

// A condition is filled in only for a search that can run. On NotANumber and Nothing it is left
// unassigned, so the caller has to look at action before using it.
SearchOutcome SearchCondition(BillKind kind, const QString& scopeCaption, int fieldIndex,
                              const QString& keyword)
{
    SearchOutcome out;
    // The conditions below put k between single quotes; the raw keyword in its place could end the
    // SQL literal at a quote of its own.
    const QString k = common::QuoteSqlText(keyword);
    const QStringList fields = FieldCaptions(kind);
    // value() gives an empty string for an index out of range, such as -1 for no choice, and that
    // matches none of the captions below.
    const QString field = fields.value(fieldIndex);
    // Tested before the field, so an empty keyword lists the whole scope even under kByTotal: for
    // 待审核业务 the condition is " 1=1 and billstate=0".
    if (k.isEmpty()) {
        out.condition = QStringLiteral(" 1=1") + ScopeAndText(kind, scopeCaption);
        return out;
    }
    // The total is sent as the number checked: blanks around it (a
    // full-width one from a Chinese input method too) are no part of it, and
    // the server would refuse them in the condition.
    const QString total = keyword.trimmed();
    // The total goes into the condition without quotes, so this check has to come before that
    // branch. A keyword of " 12.5 " passes and gives " totalamt=12.5".
    if (field == kByTotal && !isNumber(total)) {
        out.action = SearchOutcome::NotANumber;
        return out;
    }
    auto like = [&](const char* column) {
        return QStringLiteral(" (") + QLatin1String(column) + QStringLiteral(" like '%") + k +
               QStringLiteral("%')");
    };
    QString c;
    // Compared by caption because the same index can mean different fields for the two kinds. The
    // payer branch keeps its or inside parentheses; otherwise the scope appended at the end would
    // bind only to linkman, and matches on companyname would come from every scope.
    if (field == QStringLiteral("按单据编号查询"))
        c = QStringLiteral(" billcode like '%") + k + QStringLiteral("%'");
    else if (field == QStringLiteral("按开单日期查询"))
        c = QStringLiteral(" billdate like '%") + k + QStringLiteral("%'");
    else if (field == QStringLiteral("按开单人查询"))
        c = like("opname");
    else if (field == QStringLiteral("按房间地址查询"))
        c = like("adrname");
    else if (field == QStringLiteral("按交款人查询"))
        c = QStringLiteral(" (companyname like '%") + k + QStringLiteral("%' or linkman like '%") + k +
            QStringLiteral("%')");
    else if (field == QStringLiteral("按联系电话查询"))
        c = like("phone");
    else if (field == QStringLiteral("按收款人查询"))
        c = like("skrname");
    else if (field == QStringLiteral("按收款方式查询"))
        c = like("skfsname");
    else if (field == QStringLiteral("按服务人查询"))
        c = like("fwrname");
    else if (field == kByTotal)
        c = QStringLiteral(" totalamt=") + total;
    else if (field == QStringLiteral("按备注查询"))
        c = like("remark");
    else {
        // "显示全部" (or no choice): a keyword changes nothing.
        out.action = SearchOutcome::Nothing;
        return out;
    }
    // For example, keyword 102 on the bill number within 已审核业务 gives " billcode like '%102%' and
    // billstate=1".
    out.condition = c + ScopeAndText(kind, scopeCaption);
    return out;
}

QString BillRightsCondition(BillKind kind)
{
    return BillRestrictionText(QStringLiteral("a"), QString(), kind == BillKind::Service);
}

// The elements are told apart by position alone, so their order must be kept. OperatorId is read
// at the moment of the call.
connection::JsonArray BillOpRequest(int action, int target, const QString& billId)
{
    return connection::JsonArray{QStringLiteral("0"), QString::number(action), QString::number(target),
                                 billId, FormatInt(OperatorId)};
}

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid. The last flag separates the 审核 pair from the 作废 pair, and ActionDo or ActionUndo
// gives the direction within a pair.
const QList<StateCommand>& StateCommands()
{
    static const QList<StateCommand> commands{
        {QStringLiteral("N16"), QStringLiteral("审核"), 6, QStringLiteral("是否确定审核？"),
         QStringLiteral("审核失败"), ActionDo, false},
        {QStringLiteral("N17"), QStringLiteral("反审核"), 7, QStringLiteral("是否确定反审核？"),
         QStringLiteral("反审核失败"), ActionUndo, false},
        {QStringLiteral("N18"), QStringLiteral("作废"), 8, QStringLiteral("是否确定作废？"),
         QStringLiteral("作废失败"), ActionDo, true},
        {QStringLiteral("N19"), QStringLiteral("反作废"), 9, QStringLiteral("是否确定反作废？"),
         QStringLiteral("反作废失败"), ActionUndo, true},
    };
    return commands;
}

// The module comes from the list's spec, so one operation number is looked up separately for
// receipts and service bills.
QString ListRight(BillKind kind, int operation)
{
    return RightCode(SpecOf(kind).module, operation);
}

} // namespace billlists
