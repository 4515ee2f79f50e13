/*
 * Turns the texts in a fee grid into usages, amounts and a receipt total. LoadEntryLayout has to
 * run first, because every calculation finds its columns through EntryLayout::column, and an
 * unloaded layout resolves none of them. FillGridFromRoom or PlaceStoredLine then writes a row's
 * starting texts, CalcGridRow derives usage and amount after an edit, and CalcBillTotal adds up
 * the amount cells and any fee boxes. Cells hold text throughout, so ToNumber decides at each step
 * what counts as a number. The account settings are copied once by CurrentCalcSettings and handed
 * to the row calculation as a parameter.
 */
#include "client/receipts/entry/receipt_grid.h"

#include "client/common/amounts.h"
#include "client/common/decimal_text.h"
#include "client/common/formula.h"
#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "client/layout/column_layout.h"

#include <QRegularExpression>
#include <cmath>

namespace receipts {

namespace {

const QString kColumnGrid = QStringLiteral("单据录入明细");
const QString kItemGrid = QStringLiteral("单据录入打印明细");

} // namespace

// The index found is the position of the layout row, so the order in which the rows were read
// decides which grid column a caption means. The result for a missing caption, kGridColCount, is
// one past the last column: reads there give an empty text and writes are dropped, so callers can
// use it without a check.
int EntryLayout::column(const QString& defaultCaption) const
{
    for (int i = 0; i < colDefaultCaptions.size(); ++i)
        if (colDefaultCaptions[i] == defaultCaption)
            return i;
    return kGridColCount;
}

int EntryLayout::itemIndexOfName(const QString& name) const
{
    for (int i = 0; i < itemNames.size(); ++i)
        if (itemNames[i] == name)
            return i;
    return kItemTableSize;
}

int EntryLayout::printNoOf(const QString& name) const
{
    // A missing name gives index 35, which is cut to 34, the last valid entry. An item that really
    // sits at 34 gets the same number.
    return qMin(itemIndexOfName(name), kItemTableSize - 1);
}

QString EntryLayout::captionOf(const QString& name) const
{
    const int k = itemIndexOfName(name);
    // Only a missing entry falls back to the name; an entry whose caption is empty returns that
    // empty caption.
    return k < kItemTableSize ? itemCaptions[k] : name;
}

qint32 EntryLayout::widthOf(const QString& name) const
{
    const int k = itemIndexOfName(name);
    return k < kItemTableSize ? itemWidths[k] : 0;
}

void LoadEntryLayout(EntryLayout* layout)
{
    // Rows beyond the tables are ignored: the grid has eight columns and the
    // item tables 35 entries. Entries past the rows read keep what the last
    // read gave them.
    QVector<ColumnLayoutRow> rows;
    // The two layouts load independently: a failure here leaves columnsLoaded as it was and the
    // item tables are still read. The flags are never reset, so after a failed reload loaded()
    // goes on reporting the earlier tables.
    if (ReadColumnLayoutRows(kColumnGrid, &rows) && !rows.isEmpty()) {
        for (int i = 0; i < kGridColCount && i < rows.size(); ++i) {
            layout->colDefaultCaptions[i] = rows[i].defaultcaption;
            layout->colCaptions[i] = rows[i].colcaption;
            layout->colWidths[i] = rows[i].colwidth;
        }
        layout->columnsLoaded = true;
    }
    rows.clear();
    if (ReadColumnLayoutRows(kItemGrid, &rows) && !rows.isEmpty()) {
        for (int k = 0; k < kItemTableSize && k < rows.size(); ++k) {
            layout->itemWidths[k] = rows[k].colwidth;
            layout->itemCaptions[k] = rows[k].colcaption;
            layout->itemNames[k] = rows[k].defaultcaption;
        }
        layout->itemsLoaded = true;
    }
}

// ---- grids ------------------------------------------------------------------

int FeeGrid::itemOfRow(int row) const
{
    // The rowCount() test is what separates the two grids: row 14 is a valid item number, but the
    // 14-row part grid ends at row 13 and gets -1.
    if (row < 1 || row > kFeeItemCount || row >= rowCount())
        return -1;
    // The index is zero-based and the grid shows the fixed fees last although FeeItems holds them
    // first. With 13 grid fees and 10 fixed ones, row 1 gives 10, row 13 gives 22, row 14 gives 0
    // and row 23 gives 9. rowOfItem is the exact inverse, so change both together.
    return row <= kGridFeeCount ? kFixedFeeCount + row - 1 : row - kGridFeeCount - 1;
}

int FeeGrid::rowOfItem(int item) const
{
    if (item < 0 || item >= kFeeItemCount)
        return -1;
    // Item 10 gives row 1 and item 0 gives row 14. On the part grid row 14 does not exist, so the
    // check below turns a fixed fee into -1.
    const int row = item >= kFixedFeeCount ? item - kFixedFeeCount + 1 : kGridFeeCount + 1 + item;
    return row < rowCount() ? row : -1;
}

TextFeeGrid::TextFeeGrid(int rows, int columns)
    : m_rows(rows), m_columns(columns), m_cells(rows * columns), m_shown(rows, true)
{
}

QString TextFeeGrid::cell(int column, int row) const
{
    // The column needs its own check because the cells lie row by row in one vector. With 8
    // columns, column 8 of row 3 would be cell 32, which is column 0 of row 4, and 8 is just what
    // EntryLayout::column returns for a missing caption.
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return QString();
    return m_cells[row * m_columns + column];
}

void TextFeeGrid::setCell(int column, int row, const QString& text)
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return;
    m_cells[row * m_columns + column] = text;
}

bool TextFeeGrid::rowShown(int row) const
{
    return row >= 0 && row < m_rows && m_shown[row];
}

void TextFeeGrid::setRowShown(int row, bool shown)
{
    if (row >= 0 && row < m_rows)
        m_shown[row] = shown;
}

// ---- numbers ----------------------------------------------------------------

CalcSettings CurrentCalcSettings()
{
    CalcSettings s;
    // An empty account formula keeps the default 实用*单价 of CalcSettings; copying it would leave the
    // rows with nothing to compute.
    if (!SaleAmountFormula.isEmpty())
        s.formula = SaleAmountFormula;
    s.shareDf = ShareDf;
    s.shareSf = ShareSf;
    s.shareDtf = ShareDtf;
    s.mjFzf = MjFzf;
    s.mjGlf = MjGlf;
    s.mjWsf = MjWsf;
    s.mjNqf = MjNqf;
    s.amtPoint = AmtPoint;
    return s;
}

bool ToNumber(const QString& text, double* value)
{
    // The server reads a number between ASCII blanks only.
    for (const QChar c : text)
        if (c.unicode() > 0x7f && c.isSpace())
            return false;
    // Parsing goes into a local so that *value stays untouched on failure. Callers such as
    // PlaceStoredLine rely on this: they preset 0 and ignore the result.
    double v = 0;
    if (!ParseRequestNumber(text, v))
        return false;
    *value = v;
    return true;
}

bool SameNumberText(const QString& a, const QString& b)
{
    double x = 0, y = 0;
    // Equal texts match even when they are no numbers; two different texts match only when both
    // parse to the same value.
    return a == b || (ToNumber(a, &x) && ToNumber(b, &y) && x == y);
}

QString HeldAmountText(const QString& text, int amtPoint)
{
    double v = 0;
    // Written as a negated <= so that a NaN also takes this branch and comes back as typed.
    if (!ToNumber(text, &v) || !(std::fabs(v) <= kMaxAmount))
        return text;
    const QString held = common::FormatAmount(v, amtPoint);
    // Rounding that does not change the value keeps the operator's own writing: "30" stays "30"
    // although the formatted text is "30.00".
    return SameNumberText(held, text) ? text : held;
}

namespace {

// The decimals a number is written with; -1 for a text with an exponent or
// no number.
int decimalsOf(const QString& text)
{
    double v = 0;
    const QString t = text.trimmed();
    // An exponent shifts the point, so counting the digits after it would give a wrong precision.
    if (!ToNumber(t, &v) || t.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return -1;
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    // "1385.6" has 6 characters with the point at index 4, giving 6 - 4 - 1 = 1; "12." gives 0.
    return point < 0 ? 0 : int(t.size() - point - 1);
}

} // namespace

QString UsageText(double used, const QStringList& factors)
{
    // A difference has the decimals of the finer reading; a product the sum
    // of its factors' decimals.
    int readings = 0;
    int rate = 0;
    for (int i = 0; i < factors.size(); ++i) {
        const int d = decimalsOf(factors[i]);
        if (d < 0)
            return common::generalNumberText(used);
        // The first two factors must be the readings and later ones multipliers. Readings "1400"
        // and "1385.6" give 1 decimal and a rate of "1.5" adds 1, so 21.6 is rounded to 2
        // decimals.
        if (i < 2)
            readings = qMax(readings, d);
        else
            rate += d;
    }
    const int decimals = readings + rate;
    // Beyond 15 decimals a double has no digits left to round to, so the value is formatted
    // unrounded.
    if (decimals > 15)
        return common::generalNumberText(used);
    return common::generalNumberText(common::roundMoney(used, decimals));
}

bool ToWholeNumber(const QString& text, int* value)
{
    // Ten digits cover the 32-bit range and always fit the 64-bit conversion below. Leading zeros
    // count towards the ten, and "12.0" is refused.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d{1,10}\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // The pattern still admits values such as 2147483648, one above the largest int; this test
    // keeps the cast from changing them.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = static_cast<int>(v);
    return true;
}

QString CheckNumberText(const QString& text)
{
    double v = 0;
    return ToNumber(text, &v) ? text : QStringLiteral("0");
}

double NumberOrZero(const QString& text)
{
    double v = 0;
    return ToNumber(text, &v) ? v : 0;
}

QString AmountDigitList(double amount)
{
    QStringList digits;
    // Position 0 belongs to f1 and position 9 to qw1, so the values must stay in the order of
    // kAmountDigitColumns. The count is fixed here, while AmountDigitAssignments follows the
    // column list; a changed list needs this loop changed too.
    for (int position = 0; position < 10; ++position)
        digits << common::SqlText(common::AmountDigit(position, amount));
    return digits.join(QLatin1Char(','));
}

QString AmountDigitAssignments(double amount)
{
    const QStringList columns = kAmountDigitColumns.split(QLatin1Char(','));
    QStringList set;
    for (int position = 0; position < columns.size(); ++position)
        set << columns.at(position) + QLatin1Char('=') +
                   common::SqlText(common::AmountDigit(position, amount));
    return set.join(QLatin1Char(','));
}

// ---- row calculation ------------------------------------------------------------

bool CalcShareAmount(const QString& formula, ShareCountBox& share, double* amount)
{
    // The box is repaired when it is left, not while it is typed in: a
    // count being typed reads as one user until then, as does 0, which is
    // what the save stores for it (ShareUserCountText).
    double value = 0;
    if (!ToNumber(common::EvalFormula(formula), &value))
        return false;
    int count = 0;
    // A count of 0 or below would divide by zero or flip the sign. "3" turns a value of 30 into
    // 10, while "", "2.5" and "-2" leave it at 30.
    if (!ToWholeNumber(share.text(), &count) || count <= 0)
        count = 1;
    *amount = value / count;
    return std::isfinite(*amount);
}

bool CalcAreaAmount(const QString& formula, AreaBox& area, double* amount)
{
    double acreage = 0;
    // The repair comes before the formula is evaluated, so the box is reset even when the function
    // then returns false. An area of "-5" becomes "0" and therefore leaves the value unmultiplied.
    if (!ToNumber(area.text(), &acreage) || acreage < 0)
        area.setText(QStringLiteral("0"));
    double value = 0;
    if (!ToNumber(common::EvalFormula(formula), &value))
        return false;
    // Only the text "0" means a room without an area; "0.0" multiplies by zero.
    if (area.text() == QLatin1String("0")) {
        *amount = value;
        return true;
    }
    // The box is read again rather than reusing the first parse, since setText runs the frame's
    // change handling and the earlier number may no longer match the text.
    if (!ToNumber(area.text(), &acreage))
        return false;
    *amount = value * acreage;
    return std::isfinite(*amount);
}

void CalcGridRow(FeeGrid& grid, const EntryLayout& layout, int column, int row, const CalcSettings& settings,
                 ShareCountBox& share, AreaBox* area)
{
    const int cLast = layout.column(col::Last);
    const int cCurrent = layout.column(col::Current);
    const int cRate = layout.column(col::Rate);
    const int cQty = layout.column(col::Qty);
    const int cPrice = layout.column(col::Price);
    const int cAmount = layout.column(col::Amount);
    // Edits in other columns, such as 备注, must not touch the amount.
    if (column != cLast && column != cCurrent && column != cRate && column != cQty && column != cPrice &&
        column != cAmount)
        return;
    const int item = grid.itemOfRow(row);
    // A row without an item gets an empty name, so it matches none of the shared or area fees
    // below.
    const QString name = item >= 0 ? FeeItems()[item].defaultName : QString();

    // Usage from the two readings; a reading that is no number leaves 实用 as it is.
    const QString last = grid.cell(cLast, row);
    const QString current = grid.cell(cCurrent, row);
    // Both readings are needed; with one blank, the 实用 already in the cell stays and is priced
    // below. With two numeric readings, a 实用 typed by hand is overwritten by their difference.
    if (!last.isEmpty() && !current.isEmpty()) {
        double used = 0;
        if (ToNumber(common::EvalFormula(current + QLatin1Char('-') + last), &used)) {
            QStringList factors{last, current};
            if (IsElectricityMeter(name)) {
                // A rate that is blank, no number, 0 or below counts as 1, as
                // the receipt import counts it: no meter makes its usage free.
                QString rateText = grid.cell(cRate, row);
                double rate = 1;
                if (!ToNumber(rateText, &rate) || !(rate > 0)) {
                    rate = 1;
                    // The text is replaced along with the number because UsageText counts decimals
                    // from it; a blank rate would have no count and switch the rounding off.
                    rateText = QStringLiteral("1");
                }
                used *= rate;
                factors << rateText;
            }
            // The usage must be stored before the formula is built, which reads 实用 back from the
            // grid.
            grid.setCell(cQty, row, UsageText(used, factors));
        }
    }

    // Amount through the formula; one that has no value leaves 金额 as it is.
    QString formula = settings.formula;
    // The captions are replaced as plain text, at every place they occur: usage 14.4 and price 1.5
    // turn 实用*单价 into "14.4*1.5", which gives 21.6. The formula therefore has to use the default
    // captions, not the configured ones.
    formula.replace(col::Qty, grid.cell(cQty, row));
    formula.replace(col::Price, grid.cell(cPrice, row));
    const bool shared = (settings.shareDf && name == QStringLiteral("公摊电费(度)")) ||
                        (settings.shareSf && name == QStringLiteral("公摊水费(吨)")) ||
                        (settings.shareDtf && name == QStringLiteral("公摊电梯费"));
    // The null test on area also guards the dereference in the call below.
    const bool byArea = area && ((settings.mjFzf && name == QStringLiteral("房租费")) ||
                                 (settings.mjGlf && name == QStringLiteral("管理费")) ||
                                 (settings.mjWsf && name == QStringLiteral("卫生费")) ||
                                 (settings.mjNqf && name == QStringLiteral("暖气费")));
    double amount = 0;
    const bool ok = byArea   ? CalcAreaAmount(formula, *area, &amount)
                    : shared ? CalcShareAmount(formula, share, &amount)
                             : ToNumber(common::EvalFormula(formula), &amount);
    // A computed amount wins even when the edit was in 金额 itself, so a typed amount lasts only
    // while the formula has no value.
    if (ok) {
        grid.setCell(cAmount, row, common::FormatAmount(amount, settings.amtPoint));
    } else if (column == cAmount) {
        // An amount typed where the formula has nothing to compute is held
        // at the precision a computed one has.
        const QString typed = grid.cell(cAmount, row);
        const QString held = HeldAmountText(typed, settings.amtPoint);
        if (held != typed)
            grid.setCell(cAmount, row, held);
    }
}

BillTotal CalcBillTotal(const FeeGrid& grid, const EntryLayout& layout, const QStringList& fixedFeeTexts)
{
    double sum = 0;
    const int cAmount = layout.column(col::Amount);
    // Without an amount column the rows add nothing, but the boxed fees still count.
    if (cAmount < kGridColCount) {
        for (int row = 1; row < grid.rowCount(); ++row) {
            double v = 0;
            if (ToNumber(grid.cell(cAmount, row), &v))
                sum += v;
        }
    }
    for (const QString& text : fixedFeeTexts) {
        double v = 0;
        if (ToNumber(text, &v))
            sum += v;
    }
    // Rounding happens once, on the sum. Amounts of 0.125 and 0.125 give 0.25, where rounding each
    // first would give 0.26.
    BillTotal t;
    // The total is what the payer pays, to the fen: its capitals and its
    // amount digits stop there, so a total kept to finer decimals would be
    // printed as another sum than the one stored.
    t.total = common::roundMoney(sum, 2);
    // A sum beyond what a receipt holds to the cent would show rounded to
    // another number: it shows as what it is, and the save refuses it.
    if (!(std::fabs(t.total) <= kMaxAmount)) {
        t.totalText = kTotalTooLargeText;
        // The capitals stay empty, while total still carries the number, so callers have to check
        // it against kMaxAmount or look at the text.
        return t;
    }
    t.totalText = common::generalNumberText(t.total);
    t.capitals = common::AmountToCapitals(t.total);
    return t;
}

// ---- filling ----------------------------------------------------------------------

void FillGridFromRoom(FeeGrid& grid, const EntryLayout& layout, const RoomValues& room)
{
    // Only readings, rate, usage and price are written. 金额 and 备注 keep their old texts, so the
    // amounts need a CalcGridRow per row afterwards.
    const int cLast = layout.column(col::Last);
    const int cCurrent = layout.column(col::Current);
    const int cRate = layout.column(col::Rate);
    const int cQty = layout.column(col::Qty);
    const int cPrice = layout.column(col::Price);
    const QString zero = QStringLiteral("0");
    for (int row = 1; row < grid.rowCount(); ++row) {
        const int item = grid.itemOfRow(row);
        if (item < 0)
            continue;
        const FeeItem& fee = FeeItems()[item];
        const bool shown = grid.rowShown(row);
        if (fee.kind == FeeKind::Fixed) {
            // A fixed fee with no room column, or in a hidden row, gets quantity 0 and price 0
            // instead of one unit.
            const bool fromRoom = shown && !fee.roomPrice.isEmpty();
            grid.setCell(cLast, row, QString());
            grid.setCell(cCurrent, row, QString());
            grid.setCell(cRate, row, QString());
            grid.setCell(cQty, row, fromRoom ? QStringLiteral("1") : zero);
            grid.setCell(cPrice, row, fromRoom ? room.value(fee.roomPrice) : zero);
            continue;
        }
        const bool electricity = IsElectricityMeter(fee.defaultName);
        if (fee.kind == FeeKind::Metered) {
            // Both readings start from the same room value, which agrees with the usage of 0 set
            // below; the operator then enters the new 本月计数.
            grid.setCell(cLast, row, shown ? room.value(fee.roomQty) : zero);
            grid.setCell(cCurrent, row, shown ? room.value(fee.roomQty) : zero);
            // A hidden electricity row gets rate 1, not 0, and other meters have no rate at all.
            grid.setCell(cRate, row,
                         electricity ? (shown ? room.value(fee.roomRate) : QStringLiteral("1")) : QString());
            grid.setCell(cQty, row, zero);
        } else {
            grid.setCell(cLast, row, QString());
            grid.setCell(cCurrent, row, QString());
            grid.setCell(cRate, row, QString());
            // Items that are neither fixed nor metered have no readings, so the room supplies
            // their quantity directly.
            grid.setCell(cQty, row, shown ? room.value(fee.roomQty) : zero);
        }
        grid.setCell(cPrice, row, shown ? room.value(fee.roomPrice) : zero);
    }
}

namespace {

QString paddedAmountText(const QString& text, int amtPoint)
{
    double value = 0;
    // Only precisions of 1 to 4 are padded, and a text with an exponent is left alone because its
    // decimals cannot be counted from the point.
    if (amtPoint < 1 || amtPoint > 4 || !ToNumber(text, &value) ||
        text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return text;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = dot < 0 ? 0 : text.size() - dot - 1;
    // Formatting runs only when it adds zeros. With a precision of 2, "80" becomes "80.00", but
    // "1.005" is returned unchanged, since formatting would round a stored amount.
    return decimals < amtPoint ? common::FormatAmount(value, amtPoint) : text;
}

} // namespace

void PlaceStoredLine(FeeGrid& grid, const EntryLayout& layout, int row, const StoredLine& line, int amtPoint)
{
    double last = 0, current = 0;
    ToNumber(line.lastqty, &last);
    ToNumber(line.curqty, &current);
    // Readings that are blank or no number count as 0 here. Zero readings are hidden unless the
    // default name contains a 1 or a 2; such lines keep showing their zeros.
    const bool blanked = last == 0 && current == 0 && !line.defaultname.contains(QLatin1Char('1')) &&
                         !line.defaultname.contains(QLatin1Char('2'));
    // Matches any name containing 电费, so a 公摊电费(度) line with readings shows its rate as well.
    const bool electricity = line.defaultname.contains(QStringLiteral("电费"));
    const bool shown = grid.rowShown(row);
    const QString zero = QStringLiteral("0");
    if (blanked) {
        grid.setCell(layout.column(col::Last), row, QString());
        grid.setCell(layout.column(col::Current), row, QString());
        grid.setCell(layout.column(col::Rate), row, QString());
    } else {
        grid.setCell(layout.column(col::Last), row, shown ? line.lastqty : zero);
        grid.setCell(layout.column(col::Current), row, shown ? line.curqty : zero);
        grid.setCell(layout.column(col::Rate), row,
                     electricity ? (shown ? line.rate : QStringLiteral("1")) : QString());
    }
    grid.setCell(layout.column(col::Qty), row, shown ? line.qty : zero);
    grid.setCell(layout.column(col::Price), row, shown ? line.price : zero);
    // The stored amount is shown as it is, not recomputed, so a later change of formula or
    // settings does not alter it on loading.
    grid.setCell(layout.column(col::Amount), row, shown ? paddedAmountText(line.amt, amtPoint) : zero);
    grid.setCell(layout.column(col::Remark), row, shown ? line.remark : QString());
}

} // namespace receipts
