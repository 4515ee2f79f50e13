#include "client/import/receipt_import.h"

#include "client/common/amounts.h"
#include "client/common/decimal_text.h"
#include "client/common/error_log.h"
#include "client/common/sql_text.h"
#include "client/connection/insert_reply.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/import/row_write.h"
#include "client/receipts/entry/fee_items.h"
#include "client/receipts/entry/receipt_grid.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace importing {

using receipts::FeeItems;
using receipts::kFeeItemCount;

namespace {

// The fixed fees of the second layout, by their fee item's name.
const QStringList& columnFees()
{
    static const QStringList fees{QStringLiteral("押金"),    QStringLiteral("房租费"),
                                  QStringLiteral("管理费"),  QStringLiteral("卫生费"),
                                  QStringLiteral("网络费"),  QStringLiteral("电视费"),
                                  QStringLiteral("其它费用")};
    return fees;
}

// The meters of the second layout, in key order, with their fee item; the
// gas meters ("气") have none.
struct ColumnMeter
{
    QString name;
    QString item;
};
const QVector<ColumnMeter>& columnMeters()
{
    static const QVector<ColumnMeter> meters{{QStringLiteral("电1"), QStringLiteral("电费1(度)")},
                                             {QStringLiteral("电2"), QStringLiteral("电费2(度)")},
                                             {QStringLiteral("水1"), QStringLiteral("水费1(吨)")},
                                             {QStringLiteral("水2"), QStringLiteral("水费2(吨)")},
                                             {QStringLiteral("气1"), QString()},
                                             {QStringLiteral("气2"), QString()},
                                             {QStringLiteral("热1"), QStringLiteral("热水费1(吨)")},
                                             {QStringLiteral("热2"), QStringLiteral("热水费2(吨)")},
                                             {QStringLiteral("燃1"), QStringLiteral("燃气费1(立方米)")},
                                             {QStringLiteral("燃2"), QStringLiteral("燃气费2(立方米)")}};
    return meters;
}

const QString kLastReadingPrefix = QStringLiteral("上月");
const QString kCurrentReadingPrefix = QStringLiteral("本月");
const QString kMeterPricePrefix = QStringLiteral("单价");

} // namespace

const QStringList& ReceiptImportKeys(int importMode)
{
    // Rows 3 to 12 of both layouts.
    static const QStringList header{QStringLiteral("单据编号"), QStringLiteral("开单日期"),
                                    QStringLiteral("开单人"),   QStringLiteral("*房间地址"),
                                    QStringLiteral("交款单位"), QStringLiteral("交款人"),
                                    QStringLiteral("联系电话"), QStringLiteral("收款人"),
                                    QStringLiteral("收款方式"), QStringLiteral("业务部门")};
    static const QStringList lineRows =
        QStringList{kLineCountKey, kReceiptModeKey} + header +
        QStringList{
            QStringLiteral("房间面积"), QStringLiteral("公摊用户数"),    QStringLiteral("wifi信息"),
            QStringLiteral("单据备注"), QStringLiteral("*系统项目名称"), QStringLiteral("*自定义项目名称"),
            QStringLiteral("上月计数"), QStringLiteral("本月计数"),      QStringLiteral("电表倍率"),
            QStringLiteral("实用"),     QStringLiteral("单价"),          QStringLiteral("明细备注")};
    static const QStringList columnRows = [] {
        QStringList keys =
            QStringList{kColumnCountKey, kReceiptModeKey} + header +
            QStringList{QStringLiteral("地址"), QStringLiteral("房间面积"), QStringLiteral("公摊用户数"),
                        QStringLiteral("wifi信息"), QStringLiteral("单据备注")};
        keys << columnFees();
        for (const ColumnMeter& m : columnMeters())
            keys << kLastReadingPrefix + m.name << kCurrentReadingPrefix + m.name
                 << kMeterPricePrefix + m.name;
        keys << QStringLiteral("明细备注");
        return keys;
    }();
    return importMode == 1 ? columnRows : lineRows;
}

QString PresetColumn(const QString& key, const QStringList& columns, PresetTail rule)
{
    // Receipts: the key less its first character, whatever that is (the "*"
    // of a required key, and of any other its first letter, so that a column
    // "(据编号)" is still found for "单据编号"). Master data: less a leading
    // "*" only, the key itself for any other.
    const QString tail =
        rule == PresetTail::LessFirstCharacter || key.startsWith(QLatin1Char('*')) ? key.mid(1) : key;
    const QString pairs[][2] = {{QStringLiteral("("), QStringLiteral(")")},
                                {QStringLiteral("（"), QStringLiteral("）")},
                                {QStringLiteral("["), QStringLiteral("]")},
                                {QStringLiteral("【"), QStringLiteral("】")}};
    for (const QString& c : columns) {
        if (c.isEmpty())
            continue;
        if (c == key || QLatin1Char('*') + c == key)
            return c;
        for (const auto& p : pairs) {
            if (c.contains(p[0] + key + p[1]) || c.contains(p[0] + tail + p[1]))
                return c;
        }
    }
    return QString();
}

FieldMap PresetFieldMap(const QStringList& keys, const QStringList& columns, PresetTail tail)
{
    FieldMap map;
    for (const QString& key : keys)
        map.append({key, PresetColumn(key, columns, tail)});
    return map;
}

int FirstMissingRequired(const FieldMap& map)
{
    for (int i = 0; i < map.size(); ++i) {
        if (map.at(i).key.contains(QLatin1Char('*')) && map.at(i).column.isEmpty())
            return i;
    }
    return -1;
}

QString FieldBeyondPrecision(const spreadsheet::SheetTable& sheet, int row, const FieldMap& map)
{
    if (!sheet.beyondPrecision.contains(row))
        return QString();
    for (const FieldMapEntry& e : map) {
        const int column = e.column.isEmpty() ? -1 : sheet.columnIndex(e.column);
        if (column >= 0 && sheet.cellBeyondPrecision(row, column))
            return e.key.startsWith(QLatin1Char('*')) ? e.key.mid(1) : e.key;
    }
    return QString();
}

QString TrimCell(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

bool ReadWholeNumber(const QString& text, int* value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    QStringView rest = QStringView(text).mid(i);
    int base = 10;
    if (rest.startsWith(QLatin1Char('$')) || rest.startsWith(QLatin1Char('x')) ||
        rest.startsWith(QLatin1Char('X'))) {
        base = 16;
        rest = rest.mid(1);
    } else if (rest.startsWith(QLatin1String("0x")) || rest.startsWith(QLatin1String("0X"))) {
        base = 16;
        rest = rest.mid(2);
    }
    if (rest.isEmpty())
        return false;
    quint64 v = 0;
    for (const QChar c : rest) {
        const int d = c.unicode() < 128 ? QString(c).toInt(nullptr, 16) : -1;
        const bool digit = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                      : (c.unicode() < 128 && std::isxdigit(c.toLatin1()));
        if (!digit)
            return false;
        v = v * quint64(base) + quint64(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    qint64 result;
    if (base == 16) {
        result = qint32(quint32(v));
        if (negative)
            result = -result;
        if (result > std::numeric_limits<qint32>::max() || result < std::numeric_limits<qint32>::min())
            result = qint32(quint32(-qint64(quint32(v)))); // the 32-bit pattern, negated
    } else {
        result = negative ? -qint64(v) : qint64(v);
        if (result > std::numeric_limits<qint32>::max() || result < std::numeric_limits<qint32>::min())
            return false;
    }
    *value = int(result);
    return true;
}

bool ReceiptReplySaved(const connection::JsonArray& reply)
{
    return connection::ReadInsertReply(reply).taken();
}

double CellToNumber(const QString& text, double fallback)
{
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)? *$"));
    if (!number.match(text).hasMatch())
        return fallback;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

namespace {

// "h:mm" or "h:mm:ss" with hours 0 to 23.
bool readTime(const QString& text, QTime* time)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid())
        return false;
    *time = t;
    return true;
}

// "yyyy-m-d" of an existing day.
bool readDate(const QString& text, QDate* date)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return false;
    *date = d;
    return true;
}

QString todayText(const QDate& today)
{
    return today.toString(QStringLiteral("yyyy-MM-dd"));
}

// A day on or before 1899-12-30 counts as a time of day alone, as a date
// value below 1 does: no bill date, so empty.
QString dateValueText(const QDate& date, const QTime& time)
{
    if (date <= QDate(1899, 12, 30))
        return QString();
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    return time == QTime(0, 0) ? d : d + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

QString BillDateFromCell(const QString& text, const QDate& today)
{
    // A time of day alone is no date a receipt can carry (the server refuses
    // it): it is taken as today, as every cell that holds no date is.
    QDate date;
    QTime time;
    QString value;
    if (readDate(text, &date)) {
        value = dateValueText(date, QTime(0, 0));
    } else {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank > 0 && readDate(text.left(blank), &date) && readTime(text.mid(blank + 1), &time))
            value = dateValueText(date, time);
    }
    return value.isEmpty() ? todayText(today) : value;
}

QString ImportMasterFieldList()
{
    return QStringLiteral(
        "billtype,billdate,opname,useflag,adrname,acreage,companyname,linkman,phone,skrname,skfsname,"
        "departmentname,remark,wifi,"
        "yj_amt,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
        "df_amt,df_amt1,df_amt2,sf_amt,sf_amt1,sf_amt2,rf_amt,rf_amt1,rf_amt2,rq_amt,rq_amt1,rq_amt2,"
        "gtdf_amt,gtsf_amt,gtdt_amt,wsclf_amt,ljqlf_amt,"
        "totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,shareuserqty");
}

namespace {

enum class Key
{
    Other,
    BillCode,
    BillDate,
    Issuer,
    Room,
    Company,
    Payer,
    Phone,
    Collector,
    PayWay,
    Department,
    Area,
    ShareUsers,
    Wifi,
    BillRemark,
    ItemName,
    Caption,
    LastReading,
    CurrentReading,
    MeterRate,
    Usage,
    Price,
    LineRemark,
    // The second layout's fee columns: a fixed fee's amount, a meter's
    // readings and price.
    ColumnFee,
    MeterLast,
    MeterCurrent,
    MeterPrice,
};

// A key of the second layout's fee columns: what it holds and the fee or
// meter it belongs to (its place in columnFees or columnMeters).
std::pair<Key, int> columnKeyOf(const QString& key)
{
    const int fee = int(columnFees().indexOf(key));
    if (fee >= 0)
        return {Key::ColumnFee, fee};
    const std::pair<QString, Key> parts[] = {{kLastReadingPrefix, Key::MeterLast},
                                             {kCurrentReadingPrefix, Key::MeterCurrent},
                                             {kMeterPricePrefix, Key::MeterPrice}};
    for (const auto& [prefix, kind] : parts) {
        if (!key.startsWith(prefix))
            continue;
        for (int m = 0; m < columnMeters().size(); ++m) {
            if (key.mid(prefix.size()) == columnMeters().at(m).name)
                return {kind, m};
        }
    }
    return {Key::Other, -1};
}

Key keyOf(const QString& key)
{
    static const QHash<QString, Key> keys{
        {QStringLiteral("单据编号"), Key::BillCode},
        {QStringLiteral("开单日期"), Key::BillDate},
        {QStringLiteral("开单人"), Key::Issuer},
        {QStringLiteral("*房间地址"), Key::Room},
        {QStringLiteral("交款单位"), Key::Company},
        {QStringLiteral("交款人"), Key::Payer},
        {QStringLiteral("联系电话"), Key::Phone},
        {QStringLiteral("收款人"), Key::Collector},
        {QStringLiteral("收款方式"), Key::PayWay},
        {QStringLiteral("业务部门"), Key::Department},
        {QStringLiteral("房间面积"), Key::Area},
        {QStringLiteral("公摊用户数"), Key::ShareUsers},
        {QStringLiteral("wifi信息"), Key::Wifi},
        {QStringLiteral("单据备注"), Key::BillRemark},
        {QStringLiteral("*系统项目名称"), Key::ItemName},
        {QStringLiteral("*自定义项目名称"), Key::Caption},
        {QStringLiteral("上月计数"), Key::LastReading},
        {QStringLiteral("本月计数"), Key::CurrentReading},
        {QStringLiteral("电表倍率"), Key::MeterRate},
        {QStringLiteral("实用"), Key::Usage},
        {QStringLiteral("单价"), Key::Price},
        {QStringLiteral("明细备注"), Key::LineRemark},
    };
    return keys.value(key, Key::Other);
}

bool isHeaderKey(Key k)
{
    return k >= Key::BillCode && k <= Key::BillRemark;
}

// The receipt in hand: its header, its running amounts and its line parts.
struct Receipt
{
    int billType = 0;
    QString billCode, billDate, issuer, room, company, payer, phone, collector, payWay, department, wifi,
        remark;
    double area = 0;
    int shareUsers = 1;
    std::array<double, kFeeItemCount> items{};
    double total = 0;
    QStringList parts;
    int lineCount = 0;
    bool failed = false;
};

QString num(double v)
{
    return RequestNumberText(v);
}

// A number cell as read: its value, and the text it counts as written with
// (the fallback's own when the cell holds no number). The decimals of the
// readings and the meter rate round the usage worked out from them.
struct NumberCell
{
    double value = 0;
    QString text = QStringLiteral("0");
};

NumberCell readNumberCell(const QString& text, double fallback)
{
    const double value = CellToNumber(text, qQNaN());
    if (std::isnan(value))
        return {fallback, num(fallback)};
    return {value, text};
}

struct Line
{
    QString itemName, caption, remark;
    NumberCell last, current, meterRate{1, QStringLiteral("1")};
    double usage = 1, price = 0;
};

// The fee columns of one row of the second layout.
struct ColumnFees
{
    std::array<double, 7> fees{};
    struct Meter
    {
        NumberCell last, current;
        double price = 0;
        QString firstKey; // the key of its first column holding a value; empty: the meter is unused
    };
    std::array<Meter, 10> meters{};
    QString remark;
};

class Run
{
public:
    Run(const spreadsheet::SheetTable& sheet, const FieldMap& map, const ReceiptImportSettings& settings,
        const ReceiptImport::Sender& send, const ReceiptImport& import)
        : m_sheet(sheet), m_map(map), m_settings(settings), m_send(send), m_import(import)
    {
        for (const FieldMapEntry& e : map) {
            const int index = e.column.isEmpty() ? -1 : sheet.columnIndex(e.column);
            Key key = keyOf(e.key);
            int slot = -1;
            if (columnLayout()) {
                // The second layout has no fee-line keys but 明细备注, which
                // goes on every line of its row.
                if (key > Key::BillRemark && key != Key::LineRemark)
                    key = Key::Other;
                if (key == Key::Other)
                    std::tie(key, slot) = columnKeyOf(e.key);
            }
            m_entries.append({key, e.key, e.column, index, slot});
        }
    }

    // The row's result line: a success, a failure, or neither.
    struct RowOutcome
    {
        QString success, failure;
    };
    RowOutcome row(int r, ReceiptImportResult& result);
    bool receiptOpen() const { return m_rowsLeft > 0; }
    int receiptNo() const { return m_receiptNo; }
    // The data row the receipt in hand began on.
    int receiptFirstRow() const { return m_receiptFirstRow; }
    // The receipt's sheet rows: from its first to its last, or to the
    // sheet's end when the sheet ends before it.
    QString receiptRows() const
    {
        const int last = qMin(m_receiptFirstRow + qMax(m_receiptRowCount, 1), int(m_sheet.rows.size())) - 1;
        return SheetRowsText(m_receiptFirstRow + 2, last + 2);
    }

    // The first mapped column the sheet does not have; empty when none.
    QString missingColumn() const
    {
        for (const Entry& e : m_entries) {
            if (!e.column.isEmpty() && e.index < 0)
                return e.column;
        }
        return QString();
    }

private:
    struct Entry
    {
        Key key;
        QString mapKey;
        QString column;
        int index;
        int slot; // the fee or meter of a fee column
    };

    bool columnLayout() const { return m_settings.importMode == 1; }

    QString cell(int r, int entry) const
    {
        const int index = entry < m_entries.size() ? m_entries.at(entry).index : -1;
        return index < 0 ? QString() : m_sheet.rows.at(r).value(index);
    }
    double roundedAmount(double v) const
    {
        double out = 0;
        if (!ParseRequestNumber(common::FormatAmount(v, m_settings.amtPoint), out))
            throw std::runtime_error("金额无法计算");
        return out;
    }
    void startReceipt(int r);
    void readRow(int r, bool first, Line& line);
    void readFeeColumns(int r, ColumnFees& fees) const;
    QString addColumnLines(const ColumnFees& fees);
    void addLine(const Line& line);
    QString masterValues() const;
    RowOutcome send(ReceiptImportResult& result);

    const spreadsheet::SheetTable& m_sheet;
    const FieldMap& m_map;
    const ReceiptImportSettings& m_settings;
    const ReceiptImport::Sender& m_send;
    const ReceiptImport& m_import;
    QVector<Entry> m_entries;
    Receipt m_receipt;
    int m_rowsLeft = 0;
    int m_receiptNo = 0;
    int m_receiptFirstRow = 0;
    int m_receiptRowCount = 0;
};

void Run::startReceipt(int r)
{
    m_receipt = Receipt();
    m_receipt.billDate = todayText(m_settings.today());
    m_receipt.issuer = m_settings.operatorName;
    ++m_receiptNo;
    int mode = 0;
    m_receipt.billType = ReadWholeNumber(cell(r, 1), &mode) && mode != 0 ? 1 : 0;
}

void Run::readRow(int r, bool first, Line& line)
{
    for (int e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries.at(e);
        if (entry.index < 0 || entry.key == Key::Other || (isHeaderKey(entry.key) && !first) ||
            entry.key >= Key::ColumnFee)
            continue;
        const QString text = TrimCell(cell(r, e));
        Receipt& h = m_receipt;
        switch (entry.key) {
        case Key::BillCode:
            h.billCode = text;
            break;
        case Key::BillDate:
            h.billDate = BillDateFromCell(text, m_settings.today());
            break;
        case Key::Issuer:
            h.issuer = text.isEmpty() ? m_settings.operatorName : text;
            break;
        case Key::Room:
            h.room = text;
            break;
        case Key::Company:
            h.company = text;
            break;
        case Key::Payer:
            h.payer = text;
            break;
        case Key::Phone:
            h.phone = text;
            break;
        case Key::Collector:
            h.collector = text.isEmpty() ? m_settings.operatorName : text;
            break;
        case Key::PayWay:
            h.payWay = text;
            break;
        case Key::Department:
            h.department = text;
            break;
        case Key::Area:
            h.area = CellToNumber(text, 0);
            break;
        case Key::ShareUsers: {
            const double v = std::trunc(CellToNumber(text, 1));
            h.shareUsers =
                v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : 1;
            break;
        }
        case Key::Wifi:
            h.wifi = text;
            break;
        case Key::BillRemark:
            h.remark = text;
            break;
        case Key::ItemName:
            line.itemName = text;
            break;
        case Key::Caption:
            line.caption = text;
            break;
        case Key::LastReading:
            line.last = readNumberCell(text, 0);
            break;
        case Key::CurrentReading:
            line.current = readNumberCell(text, 0);
            break;
        case Key::MeterRate:
            line.meterRate = readNumberCell(text, 1);
            break;
        case Key::Usage:
            line.usage = CellToNumber(text, 1);
            break;
        case Key::Price:
            line.price = CellToNumber(text, 0);
            break;
        case Key::LineRemark:
            line.remark = text;
            break;
        case Key::Other:
        case Key::ColumnFee:
        case Key::MeterLast:
        case Key::MeterCurrent:
        case Key::MeterPrice:
            break;
        }
    }
}

void Run::readFeeColumns(int r, ColumnFees& fees) const
{
    for (int e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries.at(e);
        if (entry.index < 0 || entry.key < Key::ColumnFee)
            continue;
        const QString text = TrimCell(cell(r, e));
        if (entry.key == Key::ColumnFee) {
            fees.fees[entry.slot] = CellToNumber(text, 0);
            continue;
        }
        ColumnFees::Meter& meter = fees.meters[entry.slot];
        if (!text.isEmpty() && meter.firstKey.isEmpty())
            meter.firstKey = entry.mapKey;
        if (entry.key == Key::MeterLast)
            meter.last = readNumberCell(text, 0);
        else if (entry.key == Key::MeterCurrent)
            meter.current = readNumberCell(text, 0);
        else
            meter.price = CellToNumber(text, 0);
    }
}

// The lines of a row of the second layout: a line for each fixed fee that
// is not 0 and for each meter with a value in any of its columns. A meter
// without a fee item, or a row without any fee, fails its receipt: nothing
// of what the row holds is left out unseen. The failure's text; empty when
// the lines are in.
QString Run::addColumnLines(const ColumnFees& fees)
{
    for (int m = 0; m < columnMeters().size(); ++m) {
        if (!fees.meters[m].firstKey.isEmpty() && columnMeters().at(m).item.isEmpty())
            return kNoFeeItemText.arg(fees.meters[m].firstKey);
    }
    for (int f = 0; f < columnFees().size(); ++f) {
        if (fees.fees[f] == 0)
            continue;
        Line line;
        line.itemName = line.caption = columnFees().at(f);
        line.price = fees.fees[f];
        line.remark = fees.remark;
        addLine(line);
    }
    for (int m = 0; m < columnMeters().size(); ++m) {
        const ColumnFees::Meter& meter = fees.meters[m];
        if (meter.firstKey.isEmpty())
            continue;
        Line line;
        line.itemName = line.caption = columnMeters().at(m).item;
        line.last = meter.last;
        line.current = meter.current;
        line.price = meter.price;
        line.remark = fees.remark;
        addLine(line);
    }
    return m_receipt.lineCount == 0 ? kNoFeeText : QString();
}

void Run::addLine(const Line& line)
{
    const int item = receipts::FeeItemIndex(line.itemName);
    const bool metered = item >= 0 && FeeItems()[item].kind == receipts::FeeKind::Metered;
    const bool electricity = receipts::IsElectricityMeter(line.itemName);
    // A meter rate of 0 or below counts as 1, as a blank one does and as
    // receipt entry counts it: no meter makes its usage free.
    const NumberCell meterRate =
        line.meterRate.value > 0 ? line.meterRate : NumberCell{1, QStringLiteral("1")};
    const double rate = electricity ? meterRate.value : 0;
    double quantity = line.usage;
    if (metered) {
        // Rounded as receipt entry rounds a usage from the readings, so that
        // an imported receipt stores what the same readings typed would.
        QStringList factors{line.last.text, line.current.text};
        quantity = line.current.value - line.last.value;
        if (electricity) {
            quantity *= rate;
            factors << meterRate.text;
        }
        double rounded = 0;
        if (ParseRequestNumber(receipts::UsageText(quantity, factors), rounded))
            quantity = rounded;
    }
    const double amount = roundedAmount(line.price * quantity);
    m_receipt.total += amount;
    if (item >= 0)
        m_receipt.items[item] += amount; // two lines of one item add up, as the total does
    const QStringList values{common::SqlText(line.itemName),
                             common::SqlText(line.caption),
                             num(line.last.value),
                             num(line.current.value),
                             num(rate),
                             num(quantity),
                             num(line.price),
                             num(amount),
                             common::SqlText(line.remark),
                             receipts::AmountDigitList(amount),
                             metered ? QStringLiteral("1") : QStringLiteral("0"),
                             FormatInt(m_receipt.lineCount)};
    m_receipt.parts << receipts::kDetailFieldList << values.join(QLatin1Char(','))
                    << QStringLiteral("saledetailid=0") << QString() << QStringLiteral("saledetailid");
    ++m_receipt.lineCount;
}

QString Run::masterValues() const
{
    const Receipt& h = m_receipt;
    QStringList v{FormatInt(h.billType),        common::SqlText(h.billDate), common::SqlText(h.issuer),
                  QStringLiteral("0"),          common::SqlText(h.room),     num(h.area),
                  common::SqlText(h.company),   common::SqlText(h.payer),    common::SqlText(h.phone),
                  common::SqlText(h.collector), common::SqlText(h.payWay),   common::SqlText(h.department),
                  common::SqlText(h.remark),    common::SqlText(h.wifi)};
    for (int i = 0; i < receipts::kFixedFeeCount; ++i)
        v << num(h.items[i]);
    for (const receipts::PairSum& pair : receipts::PairSums()) {
        v << num(roundedAmount(h.items[pair.firstItem] + h.items[pair.secondItem]))
          << num(h.items[pair.firstItem]) << num(h.items[pair.secondItem]);
    }
    for (int i = 18; i < kFeeItemCount; ++i)
        v << num(h.items[i]);
    // The total to the fen, as receipt entry holds it: its capitals and
    // amount digits stop there.
    const double total = common::roundMoney(h.total, 2);
    v << num(total) << common::SqlText(common::AmountToCapitals(total)) << receipts::AmountDigitList(total)
      << FormatInt(h.shareUsers);
    return v.join(QLatin1Char(','));
}

Run::RowOutcome Run::send(ReceiptImportResult& result)
{
    // The line names the receipt and, when the server gave one, its reason,
    // so that the operator can mend the sheet's rows.
    const QString rows = receiptRows();
    const QString failed = kReceiptFailedText.arg(QString::number(m_receiptNo)) + rows;
    std::optional<receipts::EditBillRequest> request;
    try {
        const receipts::MasterTexts master{ImportMasterFieldList(), masterValues()};
        request =
            receipts::BuildEditBillRequest(0, master, m_settings.operatorId, m_receipt.billCode,
                                           m_receipt.parts, m_receipt.lineCount, {}, 0, QString(), true);
    } catch (...) {
        return {QString(), failed};
    }
    ++result.receiptsSent;
    // A reply lost on the way is settled here, by the same request under its
    // key: the receipt's line then says what the server did with it, and the
    // next receipt is read only after that.
    // The receipt names no table for a notice of its own: a receipt save
    // settled later also sends the payer the receipt's message, which an
    // imported receipt does not; the run's one notice at its end names it.
    const RowWriteResult sent = SendRowWrite(
        QStringLiteral("导入的第(%1)笔收据%2").arg(QString::number(m_receiptNo), rows), QString(),
        [&] { return m_send(*request); }, m_import.cancel, m_import.onChecking);
    if (sent.handedOver)
        return {QString(), kHandedOverText.arg(
                               QStringLiteral("第【%1】笔收据%2！").arg(QString::number(m_receiptNo), rows))};
    const QString note = sent.checked ? kCheckedNote : QString();
    if (sent.error)
        return {QString(), RowFailureLine(sent.error, failed) + note};
    if (ReceiptReplySaved(sent.reply))
        return {kImportedText.arg(QString::number(m_receiptNo)) + rows + note, QString()};
    return {QString(), failed + (sent.reply.size() > 0 ? sent.reply.text(0).trimmed() : QString()) + note};
}

Run::RowOutcome Run::row(int r, ReceiptImportResult& result)
{
    QString failure;
    const bool first = m_rowsLeft == 0;
    if (first) {
        m_receiptFirstRow = r;
        startReceipt(r);
        int count = 0;
        // The second layout holds one receipt a row, whatever its count cell says.
        if (columnLayout()) {
            count = 1;
        } else if (!ReadWholeNumber(cell(r, 0), &count) || count <= 0) {
            // No row count: the row is a receipt of its own that fails, and
            // the next row opens the next receipt.
            failure = kLineCountFailedText;
            m_receipt.failed = true;
            count = 1;
        }
        m_rowsLeft = count;
        m_receiptRowCount = count;
        if (!failure.isEmpty())
            failure += receiptRows();
    }
    Line line;
    readRow(r, first, line);
    QString noLines;
    if (columnLayout()) {
        ColumnFees fees;
        fees.remark = line.remark;
        readFeeColumns(r, fees);
        noLines = addColumnLines(fees);
    } else {
        addLine(line);
    }
    if (first && !m_receipt.failed && m_receipt.room.isEmpty()) {
        failure = kNoRoomText + receiptRows();
        m_receipt.failed = true;
    }
    if (!m_receipt.failed && !noLines.isEmpty()) {
        failure = noLines + receiptRows();
        m_receipt.failed = true;
    }
    const QString lost = FieldBeyondPrecision(m_sheet, r, m_map);
    if (!m_receipt.failed && !lost.isEmpty()) {
        failure = QStringLiteral("导入失败！") + kBeyondPrecisionText.arg(lost) + receiptRows();
        m_receipt.failed = true;
    }
    --m_rowsLeft;
    if (m_rowsLeft == 0 && !m_receipt.failed)
        return send(result);
    return {QString(), failure};
}

} // namespace

QString SheetRowsText(int firstSheetRow, int lastSheetRow)
{
    if (lastSheetRow <= firstSheetRow)
        return QStringLiteral("（工作表第%1行）").arg(firstSheetRow);
    return QStringLiteral("（工作表第%1-%2行）").arg(firstSheetRow).arg(lastSheetRow);
}

QString CaughtErrorText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

void LogImportFailures(const QStringList& lines)
{
    constexpr int kMaxEntry = 65278;
    const QDateTime at = QDateTime::currentDateTime();
    QStringList chunk;
    int size = 0;
    auto flush = [&](bool last) {
        if (chunk.isEmpty())
            return;
        QString entry = common::failureListLogEntry(chunk, at);
        if (!last)
            entry += QStringLiteral("\r\n");
        common::WriteErrorLog(entry);
        chunk.clear();
        size = 0;
    };
    for (const QString& line : lines) {
        const int length = int(line.size()) + 25; // the stamp and the line break
        if (size + length > kMaxEntry - 2)
            flush(false);
        chunk << line;
        size += length;
    }
    flush(true);
}

ReceiptImport::ReceiptImport(spreadsheet::SheetTable sheet, FieldMap map, ReceiptImportSettings settings,
                             Sender send)
    : m_sheet(std::move(sheet)), m_map(std::move(map)), m_settings(std::move(settings)),
      m_send(std::move(send))
{
}

ReceiptImportResult ReceiptImport::run()
{
    ReceiptImportResult result;
    auto fail = [&](const QString& line) {
        result.failures << line;
        if (onFailure)
            onFailure(line);
    };
    Run run(m_sheet, m_map, m_settings, m_send, *this);
    const QString missing = run.missingColumn();
    if (!missing.isEmpty() && !m_sheet.rows.isEmpty()) {
        fail(QStringLiteral("导入中断！工作表中没有列“%1”，没有导入任何收据！").arg(missing));
        result.interrupted = true;
    }
    for (int r = 0; r < m_sheet.rows.size() && !result.interrupted; ++r) {
        if (cancel && cancel->load()) {
            // A receipt begun on an earlier row is not imported either.
            const int from = run.receiptOpen() ? run.receiptFirstRow() : r;
            fail(QStringLiteral("导入中断！已取消，工作表第%1行起未导入！").arg(from + 2));
            result.interrupted = true;
            break;
        }
        try {
            const Run::RowOutcome outcome = run.row(r, result);
            if (!outcome.success.isEmpty()) {
                result.successes << outcome.success;
                if (onSuccess)
                    onSuccess(outcome.success);
            }
            if (!outcome.failure.isEmpty())
                fail(outcome.failure);
        } catch (...) {
            // Outside the guard of one receipt's save (a hook, an amount
            // beyond any number): the rows after this one are not read, the
            // lines so far stay, and the wizard gets its controls back.
            const QString reason = CaughtErrorText();
            fail(QStringLiteral("导入中断！工作表第%1行：%2").arg(r + 2).arg(reason));
            common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Import_00001"), reason));
            result.interrupted = true;
            break;
        }
        result.rowsDone = r + 1;
        if (onRowDone)
            onRowDone(r + 1);
    }
    if (!result.interrupted && run.receiptOpen()) {
        // The sheet ended before the receipt's last row: it is not sent.
        fail(kReceiptFailedText.arg(QString::number(run.receiptNo())) + run.receiptRows() +
             kLineCountMismatchText);
    }
    if (!result.failures.isEmpty())
        LogImportFailures(result.failures);
    if (!result.successes.isEmpty())
        AnnounceImportedRows(QStringLiteral("ss_sale"), QStringLiteral("AA_EditBill"),
                             QStringLiteral("导入的收据"));
    return result;
}

} // namespace importing
