/*
 * Turns a receipt's header and fee grid into the SQL texts and arrays of one save request, and
 * reads the answer back. BuildNewMaster or BuildEditMaster gives the master texts, BuildFeeLines
 * the line parts, and BuildEditBillRequest packs both. An edit compares against the row that
 * ReadStoredMaster copied, while an EntrySnapshot answers whether the lines changed. The functions
 * keep no state between calls, so the caller has to pass matching grid, layout and stored values
 * to each of them.
 */
#include "client/receipts/entry/receipt_save.h"

#include "client/common/amounts.h"
#include "client/common/decimal_text.h"
#include "client/common/sql_text.h"
#include "client/connection/insert_reply.h"
#include "client/connection/request_buffers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace receipts {

namespace {

// The number text of the 金额 cell of a fee item's row (hidden rows too).
QString itemAmountText(const FeeGrid& grid, const EntryLayout& layout, int item)
{
    return CheckNumberText(grid.cell(layout.column(col::Amount), grid.rowOfItem(item)));
}

// "df_amt,df_amt1,…,ljqlf_amt" pieces in the order of both master forms.
QList<QPair<QString, QString>> meteredAmounts(const FeeGrid& grid, const EntryLayout& layout)
{
    QList<QPair<QString, QString>> out;
    // Each pair gives three columns, the sum first and then its two parts: amounts of 12.5 and 7.5
    // write 20, 12.5 and 7.5.
    for (const PairSum& pair : PairSums()) {
        const QString a = itemAmountText(grid, layout, pair.firstItem);
        const QString b = itemAmountText(grid, layout, pair.secondItem);
        out.append({pair.column, common::generalNumberText(NumberOrZero(a) + NumberOrZero(b))});
        out.append({FeeItems()[pair.firstItem].saleColumn, a});
        out.append({FeeItems()[pair.secondItem].saleColumn, b});
    }
    // Items from 18 up have no sum column and go out singly.
    for (int item = 18; item < kFeeItemCount; ++item)
        out.append({FeeItems()[item].saleColumn, itemAmountText(grid, layout, item)});
    return out;
}

bool storedFlag(const QString& text)
{
    // Empty text and exactly "0" read as off, so a column missing from the stored row is off too.
    return !text.isEmpty() && text != QLatin1String("0");
}

} // namespace

QString ShareUserCountText(const QString& text)
{
    int n = 0;
    // A text that ToWholeNumber refuses gives "1", and so do 0 and -3; "4" stays "4". The count is
    // a divisor, so zero must not get through.
    if (!ToWholeNumber(text, &n) || n <= 0)
        return QStringLiteral("1");
    return FormatInt(n);
}

namespace {

// The first number cell (row by row, hidden rows included) that `wrong` finds
// wrong.
bool findNumberCell(const FeeGrid& grid, const EntryLayout& layout, int* row, int* column,
                    const std::function<bool(const QString&)>& wrong)
{
    const QString tested[] = {col::Last, col::Current, col::Qty, col::Price, col::Amount};
    // Row 0 holds the captions, so the search starts at 1. The outputs are set on a hit only;
    // after false they still hold what the caller put there.
    for (int r = 1; r < grid.rowCount(); ++r) {
        for (const QString& caption : tested) {
            const int c = layout.column(caption);
            if (wrong(grid.cell(c, r))) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool FindNonNumericCell(const FeeGrid& grid, const EntryLayout& layout, int* row, int* column)
{
    return findNumberCell(grid, layout, row, column, [](const QString& text) {
        double v = 0;
        // An empty cell passes, because a fee row without a reading is normal input.
        return !text.isEmpty() && !ToNumber(text, &v);
    });
}

bool FindOversizedCell(const FeeGrid& grid, const EntryLayout& layout, int* row, int* column)
{
    // The absolute value catches large negative numbers as well; a cell exactly at kMaxAmount
    // passes.
    return findNumberCell(grid, layout, row, column,
                          [](const QString& text) { return std::fabs(NumberOrZero(text)) > kMaxAmount; });
}

MasterTexts BuildNewMaster(const ReceiptHeader& h, const FeeGrid& grid, const EntryLayout& layout,
                           const QString& operatorName)
{
    // Names and values are paired by position alone, so whatever is added to one list needs its
    // counterpart added to the other at the same point.
    QStringList fields{QStringLiteral("billtype"), QStringLiteral("billdate"), QStringLiteral("opname"),
                       QStringLiteral("useflag")};
    QStringList values{FormatInt(h.billType),
                       common::SqlText(h.billDate.toString(QStringLiteral("yyyy-MM-dd"))),
                       common::SqlText(operatorName), h.moveOut ? QStringLiteral("1") : QStringLiteral("0")};
    auto optional = [&](const char* column, const QString& text) {
        // An empty text leaves out both the column and its value, which keeps the two lists in
        // step.
        if (text.isEmpty())
            return;
        fields << QString::fromLatin1(column);
        values << common::SqlText(text);
    };
    optional("adrname", h.adrname);
    fields << QStringLiteral("acreage");
    values << CheckNumberText(h.acreage);
    optional("companyname", h.companyname);
    optional("linkman", h.linkman);
    optional("phone", h.phone);
    optional("skrname", h.skrname);
    optional("skfsname", h.skfsname);
    optional("departmentname", h.departmentname);
    optional("remark", h.remark);
    optional("wifi", h.wifi);
    // The fixed fees come from the header even when the grid shows them as rows, so the header has
    // to be filled from those cells before this call.
    for (int i = 0; i < kFixedFeeCount; ++i) {
        fields << FeeItems()[i].saleColumn;
        values << CheckNumberText(h.fixedFees[i]);
    }
    for (const auto& [column, text] : meteredAmounts(grid, layout)) {
        fields << column;
        values << text;
    }
    fields << QStringLiteral("totalamt") << QStringLiteral("cnamt");
    // The total goes in unquoted and unchecked, so it must already be plain number text; the
    // capitals are text and get quoted.
    values << h.totalText << common::SqlText(h.capitals);
    // kAmountDigitColumns is one string naming several columns, and AmountDigitList has to give as
    // many values in the same order.
    fields << kAmountDigitColumns << QStringLiteral("shareuserqty");
    values << AmountDigitList(NumberOrZero(h.totalText)) << ShareUserCountText(h.shareuserqty);
    return {fields.join(QLatin1Char(',')), values.join(QLatin1Char(','))};
}

StoredMaster ReadStoredMaster(dataset::DataSet& set)
{
    StoredMaster stored;
    // A closed or empty set gives an empty hash, from which later lookups read empty text.
    if (!set.Active() || set.IsEmpty())
        return stored;
    // The keys keep the spelling of the data set's field names, and lookups in the hash are
    // case-sensitive.
    for (int f = 0; f < set.FieldCount(); ++f)
        stored.insert(set.fieldDef(f).name, set.Fields(f).AsString());
    return stored;
}

ReceiptHeader HeaderFromStored(const StoredMaster& stored)
{
    auto text = [&](const char* column) { return stored.value(QString::fromLatin1(column)); };
    ReceiptHeader h;
    // This call fills from the stored row first; the lines below set the fields that ReceiptHeader
    // adds to BillHeader.
    ReadStoredHeader(stored, &h);
    // A missing or unreadable billtype converts to 0 and so falls to kPartGridBill, as does any
    // value other than kAllFeesBill.
    h.billType = text("billtype").toInt() == kAllFeesBill ? kAllFeesBill : kPartGridBill;
    h.moveOut = storedFlag(text("useflag"));
    h.shareuserqty = text("shareuserqty");
    h.wifi = text("wifi");
    for (int i = 0; i < kFixedFeeCount; ++i)
        h.fixedFees[i] = stored.value(FeeItems()[i].saleColumn);
    return h;
}

MasterTexts BuildEditMaster(const ReceiptHeader& h, const FeeGrid& grid, const EntryLayout& layout,
                            const StoredMaster& stored, bool linesSent)
{
    QStringList set;
    auto storedText = [&](const char* column) { return stored.value(QString::fromLatin1(column)); };
    // A column goes into the set list only when its value differs from the stored one.
    auto changed = [&](const char* column, const QString& value, const QString& storedValue) {
        if (value != storedValue)
            set << QString::fromLatin1(column) + QLatin1Char('=') + value;
    };
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    auto text = [&](const char* column, const QString& value) {
        // Both sides go through the same quoting, so the comparison is fair and the value is ready
        // for the set list.
        changed(column, common::SqlText(value), common::SqlText(storedText(column)));
    };
    // The stored text may carry a time after the date: "2024-03-05 00:00:00" is cut to
    // "2024-03-05" before it is compared.
    changed("billdate", common::SqlText(h.billDate.toString(QStringLiteral("yyyy-MM-dd"))),
            common::SqlText(storedText("billdate").left(10)));
    text("billcode", h.billCode);
    // Both sides are brought to "1" or "0" first, so a different stored spelling of the same state
    // is no change.
    changed("useflag", flag(h.moveOut), flag(storedFlag(storedText("useflag"))));
    text("adrname", h.adrname);
    // This compares texts, not numbers as the amounts below do, so a different spelling alone is
    // enough to write the column.
    changed("acreage", CheckNumberText(h.acreage), storedText("acreage"));
    text("companyname", h.companyname);
    text("linkman", h.linkman);
    text("phone", h.phone);
    text("skrname", h.skrname);
    text("skfsname", h.skfsname);
    changed("shareuserqty", ShareUserCountText(h.shareuserqty), storedText("shareuserqty"));
    text("departmentname", h.departmentname);
    text("remark", h.remark);
    text("wifi", h.wifi);
    // A column stored empty holds no amount: zero.
    auto storedAmount = [&](const QString& column) {
        const QString was = stored.value(column);
        return was.isEmpty() ? QStringLiteral("0") : was;
    };
    auto amount = [&](const QString& column, const QString& value) {
        // A stored "12.50" against "12.5" is the same number and is left out, unless the lines are
        // sent too.
        if (linesSent || !SameNumberText(value, storedAmount(column)))
            set << column + QLatin1Char('=') + value;
    };
    for (int i = 0; i < kFixedFeeCount; ++i)
        amount(FeeItems()[i].saleColumn, CheckNumberText(h.fixedFees[i]));
    for (const auto& [column, value] : meteredAmounts(grid, layout))
        amount(column, value);
    // Capitals and digits are derived from the total, so the three are written together or not at
    // all; writing one alone would let the stored row contradict itself.
    if (linesSent || !SameNumberText(h.totalText, storedAmount(QStringLiteral("totalamt")))) {
        set << QStringLiteral("totalamt=") + h.totalText;
        set << QStringLiteral("cnamt=") + common::SqlText(h.capitals);
        set << AmountDigitAssignments(NumberOrZero(h.totalText));
    }
    // With nothing changed the set list is empty, which BuildEditBillRequest reads as an edit that
    // leaves the master row alone.
    return {QString(), set.join(QLatin1Char(','))};
}

EntrySnapshot TakeEntrySnapshot(const FeeGrid& grid, const QStringList& fixedFeeTexts)
{
    EntrySnapshot s;
    s.taken = true;
    s.fixedFees = fixedFeeTexts;
    // Row 0 is kept so that row indexes match the grid's, but column 0 is dropped, so grid column
    // 3 sits at index 2 of its row.
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < grid.columnCount(); ++c)
            cells << grid.cell(c, r);
        s.rows << cells;
    }
    return s;
}

bool SameAsSnapshot(const EntrySnapshot& snapshot, const FeeGrid& grid, const EntryLayout& layout,
                    const QStringList& fixedFeeTexts)
{
    // A remark in grid column 8 is at index 7 here.
    const int remark = layout.column(col::Remark) - 1; // the snapshot leaves out the captions
    auto same = [remark](const QStringList& was, const QStringList& now, bool cells) {
        if (was.size() != now.size())
            return false;
        for (int i = 0; i < was.size(); ++i) {
            // The fixed-fee list has no remark, so with cells false even the entry at that index
            // is compared as a number.
            const bool numbers = !(cells && i == remark);
            if (numbers ? !SameNumberText(was[i], now[i]) : was[i] != now[i])
                return false;
        }
        return true;
    };
    // A snapshot that was never taken matches nothing, so the caller sees the receipt as changed.
    if (!snapshot.taken || !same(snapshot.fixedFees, fixedFeeTexts, false))
        return false;
    const EntrySnapshot now = TakeEntrySnapshot(grid, fixedFeeTexts);
    // The row counts must agree before the loop below indexes both lists with the same r.
    if (now.rows.size() != snapshot.rows.size())
        return false;
    for (int r = 1; r < now.rows.size(); ++r)
        if (!same(snapshot.rows[r], now.rows[r], true))
            return false;
    return true;
}

LineParts BuildFeeLines(const ReceiptHeader& h, const FeeGrid& grid, const EntryLayout& layout,
                        const QList<StoredLine>& stored)
{
    LineParts out;
    auto add = [&](const QString& values) {
        // Five texts make one insert, so three lines give 15 parts and a count of 3. The values
        // must follow the order of kDetailFieldList.
        out.parts << kDetailFieldList << values << QStringLiteral("saledetailid=0") << QString()
                  << QStringLiteral("saledetailid");
        ++out.count;
    };
    // This order is that of lastqty, curqty, rate, qty, price and amt in kDetailFieldList;
    // changing it would put numbers into the wrong columns.
    const QString numbered[] = {col::Last, col::Current, col::Rate, col::Qty, col::Price, col::Amount};
    for (int r = 1; r < grid.rowCount(); ++r) {
        const int item = grid.itemOfRow(r);
        // Hidden rows send no line, although meteredAmounts still reads their amounts for the
        // master. The test for a negative item also guards the FeeItems index below.
        if (!grid.rowShown(r) || item < 0)
            continue;
        const QString name = FeeItems()[item].defaultName;
        // The fixed item name goes to defaultname, the caption shown in column 0 to name.
        QStringList v{common::SqlText(name), common::SqlText(grid.cell(0, r))};
        for (const QString& caption : numbered)
            v << CheckNumberText(grid.cell(layout.column(caption), r));
        v << common::SqlText(grid.cell(layout.column(col::Remark), r));
        v << AmountDigitList(NumberOrZero(CheckNumberText(grid.cell(layout.column(col::Amount), r))));
        v << (item >= kFixedFeeCount ? QStringLiteral("1") : QStringLiteral("0"))
          << FormatInt(layout.printNoOf(name));
        add(v.join(QLatin1Char(',')));
    }
    // When the grid has rows for the fixed fees the loop ends at once, since the rows above have
    // already sent them and a second pass would store them twice.
    for (int i = 0; i < kFixedFeeCount && !grid.hasFixedFeeRows(); ++i) {
        const QString t = h.fixedFees[i];
        if (NumberOrZero(CheckNumberText(t)) == 0)
            continue;
        const QString name = FeeItems()[i].defaultName;
        // These nine values run from defaultname to remark, so the two copies of the box text are
        // price (index 6) and amt (index 7).
        QStringList v{common::SqlText(name),
                      common::SqlText(layout.captionOf(name)),
                      QStringLiteral("0"),
                      QStringLiteral("0"),
                      QStringLiteral("0"),
                      QStringLiteral("0"),
                      t,
                      t,
                      QStringLiteral("''")};
        // The box shows only the line's amount: what else the line holds
        // (an imported one's caption, remark and quantity) stays with it.
        const auto line = std::find_if(stored.begin(), stored.end(),
                                       [&name](const StoredLine& l) { return l.defaultname == name; });
        // Lines are matched by defaultname, and the first match wins if there are several.
        if (line != stored.end()) {
            v[1] = common::SqlText(line->name);
            v[8] = common::SqlText(line->remark);
            if (SameNumberText(line->amt, t)) {
                const QString kept[] = {line->lastqty, line->curqty, line->rate, line->qty, line->price};
                // Indexes 2 to 6 are lastqty to price; the amount at 7 stays as typed. With 30
                // stored, a box of 30 keeps the old readings, while 35 sends zeros with price 35.
                for (int k = 0; k < 5; ++k)
                    v[2 + k] = CheckNumberText(kept[k]);
            }
        }
        v << AmountDigitList(NumberOrZero(t)) << QStringLiteral("0") << FormatInt(layout.printNoOf(name));
        add(v.join(QLatin1Char(',')));
    }
    return out;
}

EditBillRequest BuildEditBillRequest(int billId, const MasterTexts& master, int operatorId,
                                     const QString& billCode, const QStringList& insertRows, int insertCount,
                                     const QStringList& deleteRows, int deleteCount, const QString& editBase,
                                     bool imported)
{
    // "0" skips only the master's columns: the inserted and deleted rows go along whatever the
    // mode.
    const QString mode = billId == 0               ? QStringLiteral("1")
                         : master.values.isEmpty() ? QStringLiteral("0")
                                                   : QStringLiteral("2");
    EditBillRequest r;
    // These ten elements take indexes 0 to 9, so what is added below lands at 10 and 11 and must
    // stay in that order.
    r.master = connection::JsonArray{QStringLiteral("0"), QStringLiteral("0"),      mode,
                                     FormatInt(billId),   QStringLiteral("saleid"), master.fieldList,
                                     master.values,       FormatInt(operatorId),    billCode,
                                     QStringLiteral("1")};
    // The base takes precedence: an edit that has one does not carry the imported mark. A new bill
    // ignores the base.
    if (billId != 0 && !editBase.isEmpty()) {
        r.master.Add(editBase);
    } else if (imported) {
        r.master.Add(QString());
        r.master.Add(QStringLiteral("1"));
    }
    // The count is in lines, not texts: three lines send "3" beside 15 texts.
    r.insertCounts = connection::JsonArray{FormatInt(insertCount)};
    r.insertRows = connection::JsonArray(insertRows);
    // Lines are never updated in place; a changed line is deleted and inserted again.
    r.updateCounts = connection::JsonArray{QStringLiteral("0")};
    r.updateRows = connection::JsonArray::empty();
    r.deleteCounts = connection::JsonArray{FormatInt(deleteCount)};
    r.deleteRows = connection::JsonArray(deleteRows);
    return r;
}

EditBillReply ReadEditBillReply(const connection::JsonArray& reply)
{
    const connection::InsertReply read = connection::ReadInsertReply(reply);
    EditBillReply r;
    r.message = read.message;
    // An id beyond what a bill's key holds is no id the frame can use.
    r.idReadable = read.keyRead && read.key <= std::numeric_limits<int>::max();
    r.id = r.idReadable ? int(read.key) : 0;
    r.billCode = read.code;
    return r;
}

} // namespace receipts
