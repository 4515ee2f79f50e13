/*
 * Computes, checks and writes out a service bill as plain functions over the lines and the header,
 * keeping no state between calls. LineAmount gives a line its amount and CalcBillTotal sums those
 * amounts; the header then carries the total and capitals as text. CheckBill has to pass before
 * anything is built, because the builders report no errors. After it, BuildNewMaster or
 * BuildEditMaster gives the master texts, BuildLineParts the line inserts, and
 * BuildServiceEditBill packs both into one request.
 */
#include "client/receipts/service/service_bill.h"

#include "client/common/amounts.h"
#include "client/common/decimal_text.h"
#include "client/common/formula.h"
#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "client/receipts/entry/receipt_grid.h"

#include <cmath>

namespace service {

namespace {

using common::SqlText;
using receipts::CheckNumberText;
using receipts::NumberOrZero;
using receipts::ToNumber;

// The optional header columns in table order, with their texts.
struct HeaderColumn
{
    QString column;
    QString ServiceHeader::*field;
};
// The member pointers let BuildNewMaster and BuildEditMaster walk the same table. A column added
// here must also be loaded by HeaderFromStored; otherwise an edit compares an empty header text
// with the stored value and overwrites the column with nothing.
const HeaderColumn kOptionalColumns[] = {
    {QStringLiteral("companyname"), &ServiceHeader::companyname},
    {QStringLiteral("linkman"), &ServiceHeader::linkman},
    {QStringLiteral("phone"), &ServiceHeader::phone},
    {QStringLiteral("skrname"), &ServiceHeader::skrname},
    {QStringLiteral("skfsname"), &ServiceHeader::skfsname},
    {QStringLiteral("fwrname"), &ServiceHeader::fwrname},
    {QStringLiteral("departmentname"), &ServiceHeader::departmentname},
    {QStringLiteral("remark"), &ServiceHeader::remark},
};

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

const QStringList& LineDefaultCaptions()
{
    static const QStringList captions{
        QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格型号"),
        QStringLiteral("条码"), QStringLiteral("单位"), QStringLiteral("数量"),
        QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("备注")};
    return captions;
}

// Indexed by LineField like the captions, and in the same order as the first nine names of
// kLineFieldList; a change to one has to be made in all of them.
const QStringList& LineColumns()
{
    static const QStringList columns{
        QStringLiteral("tablecode"), QStringLiteral("name"),      QStringLiteral("goodsmodal"),
        QStringLiteral("barcode"),   QStringLiteral("unit_name"), QStringLiteral("qty"),
        QStringLiteral("price"),     QStringLiteral("amt"),       QStringLiteral("remark")};
    return columns;
}

QString GoodsSearchCondition(const QString& typed)
{
    const QString t = common::QuoteSqlText(typed);
    if (t.isEmpty())
        return QString();
    // The parentheses keep the or-chain together when the condition is joined to others with
    // "and". Typing O'K searches each of the four columns for O''K between the wildcards.
    return QStringLiteral("(tablecode like '%") + t + QStringLiteral("%' or name like '%") + t +
           QStringLiteral("%' or namecode like '%") + t + QStringLiteral("%' or goodsmodal like '%") + t +
           QStringLiteral("%')");
}

// With the formula 数量*单价 and a price of 12.5, a start of 1 shows 12.5 at once, where 0 would show
// nothing to pay.
QString DefaultQuantity(const QString& formula)
{
    return formula.contains(QStringLiteral("数量")) ? QStringLiteral("1") : QStringLiteral("0");
}

// Works by text replacement before evaluation: quantity 3 and price 12.5 turn 数量*单价 into 3*12.5,
// which gives 37.5. Each occurrence of the two words is replaced, so a formula may use them more
// than once.
bool LineAmount(const ServiceLine& line, const QString& formula, int amtPoint, QString* amount)
{
    QString text = formula;
    text.replace(QStringLiteral("数量"), CheckNumberText(line[Qty]));
    text.replace(QStringLiteral("单价"), CheckNumberText(line[Price]));
    double value = 0;
    if (!ToNumber(common::EvalFormula(text), &value))
        return false;
    *amount = common::FormatAmount(value, amtPoint);
    return true;
}

int LineColumnWidth(int field)
{
    switch (field) {
    case Code:
    case Barcode:
    case Unit:
        return 50;
    case Name:
    case Model:
    case Remark:
        return 100;
    default:
        return 0;
    }
}

BillTotal CalcBillTotal(const QVector<ServiceLine>& lines)
{
    BillTotal t;
    // Adds the amounts unrounded and rounds once at the end. Three lines of 0.004 make 0.012 and a
    // total of 0.01, whereas rounding each line first would give 0.
    long double sum = 0;
    for (const ServiceLine& line : lines)
        if (line.inUse() && !line[Amount].isEmpty())
            sum += NumberOrZero(line[Amount]);
    // The total is what the payer pays, to the fen, as a receipt's is: its
    // capitals and amount digits stop there, and a total kept to the finer
    // decimals of the lines would be stored and printed as another sum.
    t.total = common::roundMoney(static_cast<double>(sum), 2);
    // Both texts come from the rounded total, so figures and capitals state the same sum.
    t.totalText = common::generalNumberText(t.total);
    t.capitals = common::AmountToCapitals(t.total);
    return t;
}

// Stops at the first failure and returns its message with the place to focus, so the order of the
// tests decides what the operator sees first. A result with an empty message means that all of
// them passed.
BillCheck CheckBill(const ServiceHeader& header, const QVector<ServiceLine>& lines,
                    const QStringList& captions, bool editing, bool allowNegative, bool hasAddRight)
{
    if (!hasAddRight)
        return {QStringLiteral(
            "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
            "服务开单中添加【新增】权限！")};
    // Only an edit needs a bill code; a new bill passes without one.
    if (editing && header.billCode.isEmpty())
        return {QStringLiteral("单据编号不能为空！"), BillCheck::BillCode};
    if (header.adrname.isEmpty())
        return {QStringLiteral("房间地址不能为空！"), BillCheck::Room};
    auto beyond = [](const QString& field) {
        return field + QStringLiteral("超出范围，不能大于") + receipts::kMaxAmountText + QStringLiteral("！");
    };
    // The absolute value bounds negative figures too, and a figure exactly at kMaxAmount is still
    // accepted.
    if (std::fabs(NumberOrZero(header.acreage)) > receipts::kMaxAmount)
        return {beyond(QStringLiteral("房间面积")), BillCheck::Area};
    if (std::fabs(NumberOrZero(header.totalText)) > receipts::kMaxAmount)
        return {beyond(QStringLiteral("总金额"))};
    if (!allowNegative && NumberOrZero(header.totalText) < 0)
        return {QStringLiteral("总金额不能为负！")};
    bool anyLine = false;
    for (int i = 0; i < lines.size(); ++i) {
        const ServiceLine& line = lines.at(i);
        if (!line.inUse())
            continue;
        anyLine = true;
        auto fail = [&](int field, const QString& ending) {
            return BillCheck{QStringLiteral("第%1行，").arg(i + 1) + captions.value(field) + ending,
                             BillCheck::Cell, i, field};
        };
        // Looks for empty cells in all three fields before judging any number, so a line with
        // quantity "abc" and no amount is reported for the missing amount first.
        for (int field : {Qty, Price, Amount})
            if (line[field].isEmpty())
                return fail(field, QStringLiteral("不能为空！"));
        for (int field : {Qty, Price, Amount}) {
            double value = 0;
            if (!ToNumber(line[field], &value))
                return fail(field, QStringLiteral("应为数字！"));
            if (!allowNegative && value < 0)
                return fail(field, QStringLiteral("不能为负！"));
            // Beyond what the database holds, the server would refuse it
            // naming a column the operator does not know.
            if (std::fabs(value) > receipts::kMaxAmount)
                return fail(field, beyond(QString()));
        }
    }
    // Comes after the loop because only then is it known that no line was in use.
    if (!anyLine)
        return {QStringLiteral("服务明细不能为空！")};
    return {};
}

// Fields and values grow side by side and must stay paired by position; whatever is added to one
// list needs its partner at the same place in the other.
receipts::MasterTexts BuildNewMaster(const ServiceHeader& h, const QString& operatorName)
{
    QStringList fields{QStringLiteral("billtype"), QStringLiteral("billdate"), QStringLiteral("opname"),
                       QStringLiteral("adrname"), QStringLiteral("acreage")};
    QStringList values{QStringLiteral("0"), SqlText(dateText(h.billDate)), SqlText(operatorName),
                       SqlText(h.adrname), CheckNumberText(h.acreage).trimmed()};
    for (const HeaderColumn& c : kOptionalColumns) {
        const QString& text = h.*c.field;
        // An empty text drops the column from the insert altogether, whereas BuildEditMaster
        // writes an emptied text as a change.
        if (text.isEmpty())
            continue;
        fields << c.column;
        values << SqlText(text);
    }
    const double total = NumberOrZero(h.totalText);
    fields << QStringLiteral("totalamt") << QStringLiteral("cnamt") << receipts::kAmountDigitColumns;
    // The total is read back from totalText but the capitals are taken as they stand, so both must
    // come from the same CalcBillTotal result.
    values << common::generalNumberText(total) << SqlText(h.capitals) << receipts::AmountDigitList(total);
    return {fields.join(QLatin1Char(',')), values.join(QLatin1Char(','))};
}

ServiceHeader HeaderFromStored(const StoredMaster& s)
{
    ServiceHeader h;
    receipts::ReadStoredHeader(s, &h);
    // ReadStoredHeader fills the part shared with receipts; the service person exists only in
    // ServiceHeader and is read separately.
    h.fwrname = s.value(QStringLiteral("fwrname"));
    return h;
}

receipts::MasterTexts BuildEditMaster(const ServiceHeader& h, const StoredMaster& s)
{
    QStringList set;
    // A column absent from the stored row reads as empty text, so an empty header field over it
    // counts as unchanged.
    auto text = [&](const QString& column, const QString& value) {
        if (value != s.value(column))
            set << column + QLatin1Char('=') + SqlText(value);
    };
    const QString date = dateText(h.billDate);
    // Only the first ten characters are compared, so a stored "2024-03-05 00:00:00" equals the
    // date 2024-03-05 and is not written again.
    if (date != s.value(QStringLiteral("billdate")).left(10))
        set << QStringLiteral("billdate=") + SqlText(date);
    text(QStringLiteral("billcode"), h.billCode);
    text(QStringLiteral("adrname"), h.adrname);
    // An area typed as 35.50 over a stored 35.5 is a change, as the operator sees it.
    const QString acreage = CheckNumberText(h.acreage).trimmed();
    // The stored side is brought to the general format first, so a stored 35.500 compares as 35.5
    // and an untouched area is not written.
    if (acreage != common::generalNumberText(NumberOrZero(s.value(QStringLiteral("acreage")))))
        set << QStringLiteral("acreage=") + acreage;
    for (const HeaderColumn& c : kOptionalColumns)
        text(c.column, h.*c.field);
    const double total = NumberOrZero(h.totalText);
    // Written even when nothing else changed, so the set list is never empty.
    set << QStringLiteral("totalamt=") + common::generalNumberText(total)
        << QStringLiteral("cnamt=") + SqlText(h.capitals) << receipts::AmountDigitAssignments(total);
    return {QString(), set.join(QLatin1Char(','))};
}

// Each field yields a value, even an empty one, because the values match kLineFieldList by
// position alone. Numbers go in bare and trimmed, texts through SqlText, and the amount digits
// follow the nine fields.
QString LineValueList(const ServiceLine& line)
{
    QStringList v;
    for (int field = 0; field < LineFieldCount; ++field) {
        if (field == Qty || field == Price || field == Amount)
            v << CheckNumberText(line[field]).trimmed();
        else
            v << SqlText(line[field]);
    }
    v << receipts::AmountDigitList(NumberOrZero(line[Amount]));
    return v.join(QLatin1Char(','));
}

receipts::LineParts BuildLineParts(const QVector<ServiceLine>& lines)
{
    receipts::LineParts parts;
    for (const ServiceLine& line : lines) {
        if (!line.inUse())
            continue;
        // Five texts go in for each line counted, and the two must stay in step: two lines in use
        // give ten texts and a count of 2.
        parts.parts << kLineFieldList << LineValueList(line) << QStringLiteral("servicedetailid=0")
                    << QString() << QStringLiteral("servicedetailid");
        ++parts.count;
    }
    return parts;
}

receipts::EditBillRequest BuildServiceEditBill(int billId, const receipts::MasterTexts& master,
                                               int operatorId, const QString& billCode,
                                               const receipts::LineParts& lines,
                                               const QVector<int>& storedLineIds, const QString& editBase)
{
    receipts::EditBillRequest r;
    const bool insert = billId == 0;
    // An update leaves the field list slot empty, since master.values then holds the set list from
    // BuildEditMaster; an insert fills both slots.
    r.master = connection::JsonArray{
        QStringLiteral("0"), QStringLiteral("2"),         insert ? QStringLiteral("1") : QStringLiteral("2"),
        FormatInt(billId),   QStringLiteral("serviceid"), insert ? master.fieldList : QString(),
        master.values,       FormatInt(operatorId),       billCode,
        QStringLiteral("1")};
    // Added as the eleventh entry, behind the ten fixed ones, so leaving it out moves no other
    // position.
    if (!insert && !editBase.isEmpty())
        r.master.Add(editBase);
    r.insertCounts = connection::JsonArray{FormatInt(lines.count)};
    r.insertRows = connection::JsonArray(lines.parts);
    // Lines are never updated in place: an edit deletes the stored ones and inserts the current
    // ones. Three stored lines and two in use give a delete count of 3 and an insert count of 2.
    r.updateCounts = connection::JsonArray{QStringLiteral("0")};
    QStringList deletes;
    for (int id : storedLineIds)
        deletes << QStringLiteral("servicedetailid=") + FormatInt(id);
    // storedLineIds must name every line the bill had when loaded, as an id left out is not
    // deleted. For a new bill the count is 0 whatever the list holds.
    r.deleteCounts = connection::JsonArray{FormatInt(insert ? 0 : int(deletes.size()))};
    if (!insert) {
        r.updateRows = connection::JsonArray::empty();
        r.deleteRows = connection::JsonArray(deletes);
    }
    return r;
}

} // namespace service
