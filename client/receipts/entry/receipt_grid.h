#pragma once
// The fee grid of a receipt without its widgets: the layout tables that map
// configurable captions to fixed names, the cells as texts, and the
// calculations both entry frames run on them (one fee row, the receipt
// total, a room's values, a stored line). The frames bind a widget grid to
// FeeGrid; tests use TextFeeGrid.
//
// The part grid has 13 fee rows (the metered and shared items); the
// all-fees grid continues it with the ten fixed fees as rows 14 to 23.
//
// Rows map to their fee item by the fixed FeeItems order, never by the
// caption a row shows, so two items configured with one caption stay apart.

#include "client/receipts/entry/fee_items.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace receipts {

constexpr int kItemTableSize = 35; // entries of the item tables
constexpr int kGridColCount = 8;

// The default captions of the grid columns the calculations address.
namespace col {
inline const QString Last = QStringLiteral("上月计数");
inline const QString Current = QStringLiteral("本月计数");
inline const QString Rate = QStringLiteral("电表倍率");
inline const QString Qty = QStringLiteral("实用");
inline const QString Price = QStringLiteral("单价");
inline const QString Amount = QStringLiteral("金额");
inline const QString Remark = QStringLiteral("备注");
} // namespace col

// The two layouts of receipt entry: "单据录入明细" (grid columns) and
// "单据录入打印明细" (header items and fee items).
struct EntryLayout
{
    QVector<QString> colDefaultCaptions = QVector<QString>(kGridColCount);
    QVector<QString> colCaptions = QVector<QString>(kGridColCount);
    QVector<qint32> colWidths = QVector<qint32>(kGridColCount);
    QVector<qint32> itemWidths = QVector<qint32>(kItemTableSize);
    QVector<QString> itemCaptions = QVector<QString>(kItemTableSize);
    QVector<QString> itemNames = QVector<QString>(kItemTableSize);
    bool columnsLoaded = false;
    bool itemsLoaded = false;

    bool loaded() const { return columnsLoaded && itemsLoaded; }
    // First column with that default caption; kGridColCount when none.
    int column(const QString& defaultCaption) const;
    // First item entry with that default name; kItemTableSize when none.
    int itemIndexOfName(const QString& name) const;
    // The caption of an item by default name; the name itself when the
    // layout lacks it.
    QString captionOf(const QString& name) const;
    // The width of an item by default name; 0 (shown) when the layout lacks it.
    qint32 widthOf(const QString& name) const;
    // The printno a line of the item stores: its place in the layout; an
    // item the layout lacks prints after every item it lists, in the last
    // place the print templates know (kItemTableSize - 1).
    int printNoOf(const QString& name) const;
};

// Reads both layouts (server rows, else the local factory rows). A layout
// whose read fails or that has no rows leaves its part of `layout` as it was.
// Raises what the local query raises.
void LoadEntryLayout(EntryLayout* layout);

// The cells of a fee grid. Row 0 and column 0 are the captions; rows 1 to
// rowCount()-1 are fee rows. Lookups outside the grid read "" and writes
// there are dropped.
class FeeGrid
{
public:
    virtual ~FeeGrid() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString cell(int column, int row) const = 0;
    virtual void setCell(int column, int row, const QString& text) = 0;
    virtual bool rowShown(int row) const = 0;
    // The FeeItems index of a fee row; -1 for the title row and beyond.
    // Rows 1..13 are items 11..23; rows 14..23, where the grid has them,
    // items 1..10.
    int itemOfRow(int row) const;
    // The row of a FeeItems index; -1 when the grid has none.
    int rowOfItem(int item) const;
    // True when the fixed fees are rows of this grid (the all-fees grid).
    bool hasFixedFeeRows() const { return rowCount() > kFeeItemCount; }
};

// A fee grid of plain texts (tests, and the frames' reading of a copy).
class TextFeeGrid : public FeeGrid
{
public:
    explicit TextFeeGrid(int rows = kGridFeeCount + 1, int columns = kGridColCount);
    static constexpr int kAllFeesRows = kFeeItemCount + 1;
    int rowCount() const override { return m_rows; }
    int columnCount() const override { return m_columns; }
    QString cell(int column, int row) const override;
    void setCell(int column, int row, const QString& text) override;
    bool rowShown(int row) const override;
    void setRowShown(int row, bool shown);

private:
    int m_rows;
    int m_columns;
    QVector<QString> m_cells;
    QVector<bool> m_shown;
};

// A header box a row calculation reads and repairs: the share-user count
// (公摊用户数) or the room area (房间面积). Setting its text runs the frame's
// change handling, which may recalculate the shared or area rows at once.
class ShareCountBox
{
public:
    virtual ~ShareCountBox() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};
using AreaBox = ShareCountBox;

// The settings a row calculation reads, taken from the account set.
struct CalcSettings
{
    QString formula = QStringLiteral("实用*单价");
    bool shareDf = false;
    bool shareSf = false;
    bool shareDtf = false;
    // Rent, management, cleaning and heating by the room area (all-fees grid).
    bool mjFzf = false;
    bool mjGlf = false;
    bool mjWsf = false;
    bool mjNqf = false;
    int amtPoint = 2;
};
CalcSettings CurrentCalcSettings();

// A number typed by an operator ("12.50", " 8 ", "+3", "1e3"); false for the
// empty text, blanks, letters, group separators and blanks other than ASCII
// ones (a full-width or no-break space), which the server does not read.
bool ToNumber(const QString& text, double* value);
// Two number texts of one value ("30" and "30.00"), or the same text.
bool SameNumberText(const QString& a, const QString& b);
// The largest amount a receipt holds to the cent: the database keeps fifteen
// significant digits of a number.
inline constexpr double kMaxAmount = 9999999999999.99;
inline const QString kMaxAmountText = QStringLiteral("9999999999999.99");
// An amount held at the account set's precision amtPoint, by the rounding of
// FormatAmount: the text itself when it is no number, lies beyond kMaxAmount
// (to be refused as typed) or holds no more decimals than that, else the
// rounded amount ("1.005" gives "1.01").
QString HeldAmountText(const QString& text, int amtPoint);
// A usage from two readings (and a meter rate) rounded to the decimals they
// are written with, so that 1400 - 1385.6 is 14.4 and not 14.4000000000001;
// the general format of `used` when a text gives no count of decimals.
QString UsageText(double used, const QStringList& factors);
// A whole number (optional sign, digits, blanks around), within 32 bits.
bool ToWholeNumber(const QString& text, int* value);
// The text when it is a number, else "0".
QString CheckNumberText(const QString& text);
// The value of a number text (ToNumber), 0 for any other text.
double NumberOrZero(const QString& text);
// The columns of the ten amount digits of a bill or a line, comma-joined.
inline const QString kAmountDigitColumns = QStringLiteral("f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
// The ten amount digits of the columns f1..qw1, each quoted, comma-joined.
QString AmountDigitList(double amount);
// The same digits as the set list of an update: "f1='0',j1='5',…".
QString AmountDigitAssignments(double amount);

// Amount of a shared row: the formula's value divided by the share-user
// count. A count that is no whole number, or not above 0, divides by 1; the
// box is left as typed (it is repaired when it is left). False when the
// formula has no value.
bool CalcShareAmount(const QString& formula, ShareCountBox& share, double* amount);

// Amount of an area row: the formula's value times the room area. An area
// that is no number or negative is set to "0" first; the exact text "0"
// leaves the value unmultiplied. False when the formula has no value.
bool CalcAreaAmount(const QString& formula, AreaBox& area, double* amount);

// Recalculates the usage and amount of one fee row after a change in
// `column` (nothing when the column is none of the six computing columns).
// `area` is the room-area box of a grid whose fixed fees are rows; without
// it no row is priced by the area.
void CalcGridRow(FeeGrid& grid, const EntryLayout& layout, int column, int row, const CalcSettings& settings,
                 ShareCountBox& share, AreaBox* area = nullptr);

// The receipt total: the amounts of every fee row (shown or hidden) and the
// fixed fees typed in boxes (none for the all-fees grid), to the fen at any
// amount precision, as its capitals and amount digits are. A text that is
// no number adds nothing.
struct BillTotal
{
    double total = 0;  // rounded to the fen, halves away from zero
    QString totalText; // general format: 1005.3, 0.05, -12, 0; kTotalTooLargeText beyond kMaxAmount
    QString capitals;  // 大写金额; empty beyond kMaxAmount
};
inline const QString kTotalTooLargeText = QStringLiteral("超出范围");
BillTotal CalcBillTotal(const FeeGrid& grid, const EntryLayout& layout, const QStringList& fixedFeeTexts);

// A room's values by aa_adr column name, as the data set gives them.
using RoomValues = QHash<QString, QString>;
// Writes readings, rates, usages and prices of every fee row from a room:
// a monthly fee row is one unit at the room's monthly amount, the deposit
// is never taken from the room; hidden rows get zeros.
void FillGridFromRoom(FeeGrid& grid, const EntryLayout& layout, const RoomValues& room);

// One stored ss_saledetail line.
struct StoredLine
{
    int id = 0;
    int flag1 = 0;
    QString defaultname;
    QString name;
    QString lastqty, curqty, rate, qty, price, amt, remark;
};
// Writes a stored line into its row as the edit load and the copy show it
// (hidden rows get zeros; the caller decides whether a row is shown first).
// Its 金额 shows at least the `amtPoint` decimals entry shows amounts with
// ("80" as "80.00"); a stored amount of finer decimals stays as stored.
void PlaceStoredLine(FeeGrid& grid, const EntryLayout& layout, int row, const StoredLine& line, int amtPoint);

} // namespace receipts
