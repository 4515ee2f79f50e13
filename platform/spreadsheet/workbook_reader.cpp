/*
 * Reads .xls and .xlsx workbooks into the same in-memory sheets and turns a sheet into a table of
 * texts with headings. readWorkbook picks the reader by file suffix: the .xlsx reader unpacks the
 * package and loads shared strings and date styles before it walks the sheets, while the .xls
 * reader asks FreeXL cell by cell. Both store numbers as doubles and dates as text, which cellText
 * and readSheetTable rely on. A reader that fails leaves the sheet list empty and sets an error
 * message.
 */
#include "platform/spreadsheet/workbook_reader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>

#include <cmath>

#include <freexl.h>

#ifdef LISHU_HAVE_ORCUS
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#endif

namespace spreadsheet {

QString serialDateText(double serial)
{
    // Rounding to whole seconds comes before the split so that a carry reaches the date:
    // 45000.999999 becomes midnight of day 45001, "2023-03-16".
    const qint64 totalSeconds = qRound64(serial * 86400.0);
    qint64 days = totalSeconds / 86400;
    qint64 seconds = totalSeconds % 86400;
    // The remainder takes the sign of the dividend: -0.25 gives -21600 seconds, turned into 64800
    // of the day before, which is 18:00:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const QString time = QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss"));
    if (serial < 1)
        return time;
    // Counting from 1899-12-30 makes serials from 61 (1900-03-01) on agree with the 1900 date
    // system of spreadsheets; 45000.5 gives "2023-03-15 12:00:00".
    const QString date = QDate(1899, 12, 30).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    return seconds == 0 ? date : date + QLatin1Char(' ') + time;
}

namespace {

// Below this a number's whole part has at most 15 digits.
constexpr double kFifteenDigits = 1e15;

} // namespace

QString cellText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Zero has to be caught before log10, which has no finite value for it; negative zero
        // comes out as "0" too.
        if (d == 0 || !std::isfinite(d))
            return d == 0 ? QStringLiteral("0") : QString::number(d);
        // Plain digits, as a spreadsheet shows a number in a wide enough
        // cell: 15 significant digits, no trailing zeros after the point.
        if (std::fabs(d) >= kFifteenDigits) {
            // The 15 digits the cell holds, then zeros: what a spreadsheet
            // shows of it, not the digits of its binary value.
            const QString e = QString::number(d, 'e', 14); // "-1.10101198001011e+17"
            const qsizetype mark = e.indexOf(QLatin1Char('e'));
            QString digits = e.left(mark);
            digits.remove(QLatin1Char('.'));
            const bool negative = digits.startsWith(QLatin1Char('-'));
            if (negative)
                digits.remove(0, 1);
            // The exponent is one less than the number of whole digits: e+17 means 18 digits, so
            // the 15 digits of the example get three zeros, giving -110101198001011000.
            const int length = e.mid(mark + 1).toInt() + 1;
            return (negative ? QStringLiteral("-") : QString()) +
                   digits.leftJustified(length, QLatin1Char('0'));
        }
        // What the whole part leaves of the 15 digits: for 1234.5 the logarithm is 3.09, so 15 - 3
        // - 1 = 11 decimals, trimmed below to "1234.5". The sum 0.1 + 0.2 gets 15 decimals and
        // shows as "0.3".
        const int decimals = qMax(0, 15 - int(std::floor(std::log10(std::fabs(d)))) - 1);
        QString text = QString::number(d, 'f', decimals);
        // A number with 15 whole digits is printed without a point, and its final zeros must stay.
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return value.isNull() ? QString() : value.toString();
    }
}

// Goes by the stored type, so a long number held as text is not flagged: its digits are all there.
bool numberBeyondPrecision(const QVariant& value)
{
    return value.typeId() == QMetaType::Double && std::fabs(value.toDouble()) >= kFifteenDigits;
}

SheetTable readSheetTable(const SheetData& sheet)
{
    // The first row gives the headings, the rows after it the records. The last cells with visible
    // text set the size, so blank rows and columns at the end drop out, while blank rows in
    // between stay as empty records.
    SheetTable table;
    int width = 0;
    int last = 0; // rows of the sheet up to the last one holding a cell
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const auto& cells = sheet.rows.at(r);
        for (int c = 0; c < cells.size(); ++c) {
            if (!cells.at(c).isNull() && !cellText(cells.at(c)).isEmpty()) {
                width = qMax(width, c + 1);
                last = r + 1;
            }
        }
    }
    for (int c = 0; c < width; ++c) {
        // An empty heading in the third column becomes "F3"; equal headings are kept as they are.
        const QString heading = cellText(sheet.cell(0, c));
        table.columns.append(heading.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : heading);
    }
    for (int r = 1; r < last; ++r) {
        QStringList record;
        record.reserve(width);
        for (int c = 0; c < width; ++c) {
            const QVariant cell = sheet.cell(r, c);
            record.append(cellText(cell));
            // Keyed by the index the record is about to get in table.rows, one less than its sheet
            // row, so this has to run before the append below.
            if (numberBeyondPrecision(cell))
                table.beyondPrecision[int(table.rows.size())].append(c);
        }
        table.rows.append(record);
    }
    return table;
}

namespace {

QString label(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// "BC12" -> column 54 (0-based 54), row 11 (0-based). False for anything else.
bool parseCellReference(QStringView ref, int* row, int* column)
{
    int i = 0;
    int col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        // Base 26 with digits from 1 to 26 and no zero: B is 2 and C is 3, so BC is 2 * 26 + 3 =
        // 55, or 54 counted from 0.
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    // Letters and digits are both required: "BC" and "12" fail. The outputs are set on success
    // only.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

void place(SheetData* sheet, int row, int column, const QVariant& value)
{
    // The sheet grows only as far as the cell needs, so rows may differ in length and skipped
    // cells stay null.
    if (sheet->rows.size() <= row)
        sheet->rows.resize(row + 1);
    auto& cells = sheet->rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = value;
}

// A number format code that shows a date or a time: one of the letters
// y, m, d, h or s outside quoted text, escapes and [..] sections.
bool isDateFormatCode(const QString& code)
{
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // These three take the next character as a literal, a width or a filler, so it is
            // passed over: the d in "0\d" is no day.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // "[Red]0.00" has its d only inside the brackets and stays a number; "[h]:mm" is
            // recognised by its mm.
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            bracket = qMax(0, bracket - 1);
        } else if (bracket == 0) {
            const QChar l = c.toLower();
            if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') ||
                l == QLatin1Char('h') || l == QLatin1Char('s'))
                return true;
        }
    }
    return false;
}

#ifdef LISHU_HAVE_ORCUS

// Gives access to the parts of the package by name. open() must have succeeded before part() is
// called, since only open() creates the archive.
class XlsxPackage
{
public:
    explicit XlsxPackage(const QString& path) : m_path(QFile::encodeName(path).toStdString()) {}

    bool open(QString* error)
    {
        try {
            m_stream = std::make_unique<orcus::zip_archive_stream_fd>(m_path.c_str());
            m_archive = std::make_unique<orcus::zip_archive>(m_stream.get());
            m_archive->load();
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }

    // The part, or an empty array when the package has no such part.
    QByteArray part(const QString& name) const
    {
        std::vector<unsigned char> buffer;
        try {
            if (!m_archive->read_file_entry(name.toStdString(), buffer))
                return {};
        } catch (const std::exception&) {
            // An unreadable part looks the same as a missing one, so a caller that needs the part
            // has to test for an empty array.
            return {};
        }
        // The buffer comes with a terminating zero byte, which is no part of the XML.
        size_t size = buffer.size();
        while (size > 0 && buffer[size - 1] == 0)
            --size;
        return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(size));
    }

private:
    std::string m_path;
    // Declared before the archive, which is given a plain pointer to it: members are destroyed in
    // reverse order, so the archive goes first.
    std::unique_ptr<orcus::zip_archive_stream_fd> m_stream;
    std::unique_ptr<orcus::zip_archive> m_archive;
};

// The text of an <si> or <is> element: its <t> runs, phonetic runs left out.
QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    // The reader stands on the opening element, whose name tells which end tag stops the loop; the
    // caller then goes on right behind this one string.
    const QString end = xml.name().toString();
    // Above 0 inside a phonetic run, whose own <t> would otherwise mix the reading into the text.
    int skipDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++skipDepth;
            else if (xml.name() == QLatin1String("t") && skipDepth == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --skipDepth;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

QStringList readSharedStrings(const QByteArray& data)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        // Each <si> adds an entry, even an empty one, because cells refer to the strings by
        // position.
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.append(readRichText(xml));
    }
    return strings;
}

// The cell styles (xf indexes) whose number format shows a date or a time.
QVector<bool> readDateStyles(const QByteArray& data)
{
    QHash<int, bool> customDate; // numFmtId -> shows a date or time
    QVector<bool> styles;
    QXmlStreamReader xml(data);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("numFmt")) {
            const auto a = xml.attributes();
            // A styles part lists its declared formats ahead of the cell styles, so the map is
            // filled before an xf looks up its id.
            customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
        } else if (xml.isStartElement() && xml.name() == QLatin1String("cellXfs")) {
            // Only the xf elements in here count. The cellStyleXfs list has xf elements too, and
            // they would shift the indexes that cells use.
            inCellXfs = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        } else if (inCellXfs && xml.isStartElement() && xml.name() == QLatin1String("xf")) {
            const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
            const bool builtinDate = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
                                     (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
            // A format code declared in the file wins over the built-in ranges; an id that is
            // neither declared nor in a range shows no date.
            styles.append(customDate.contains(id) ? customDate.value(id) : builtinDate);
        }
    }
    return styles;
}

bool readSheet(const QByteArray& data, const QStringList& shared, const QVector<bool>& dateStyles,
               SheetData* sheet, QString* error)
{
    QXmlStreamReader xml(data);
    int nextRow = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("col")) {
            const auto a = xml.attributes();
            const int min = a.value(QLatin1String("min")).toInt();
            const int max = a.value(QLatin1String("max")).toInt();
            const double width = a.value(QLatin1String("width")).toDouble();
            // One col element may cover several columns, counted from 1. The limit is the width of
            // an .xlsx sheet and keeps an oversized max from growing the list further.
            for (int c = min; c >= 1 && c <= max && c <= 16384; ++c) {
                if (sheet->columnWidths.size() < c)
                    sheet->columnWidths.resize(c);
                sheet->columnWidths[c - 1] = width;
            }
        } else if (xml.name() == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            nextRow = r.isEmpty() ? nextRow : r.toInt() - 1;
        } else if (xml.name() == QLatin1String("c")) {
            const auto a = xml.attributes();
            int row = nextRow, column = 0;
            // The cell's own reference decides its place; a cell without a readable one fails the
            // whole sheet.
            if (!parseCellReference(a.value(QLatin1String("r")), &row, &column)) {
                *error = QStringLiteral("单元格位置“%1”无效").arg(a.value(QLatin1String("r")).toString());
                return false;
            }
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString raw;
            bool hasValue = false;
            QString inlineText;
            // Formulas are passed over: of a formula cell, the stored result in <v> is taken.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                    raw = xml.readElementText();
                    hasValue = true;
                } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
                    inlineText = readRichText(xml);
                    hasValue = true;
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            // A cell that carries only a style is not stored.
            if (!hasValue)
                continue;
            QVariant value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = raw.toInt(&ok);
                if (!ok || index < 0 || index >= shared.size()) {
                    *error = QStringLiteral("共享字符串编号“%1”无效").arg(raw);
                    return false;
                }
                value = shared.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                value = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                value = raw;
            } else if (type == QLatin1String("b")) {
                value = raw == QLatin1String("1");
            } else {
                bool ok = false;
                const double d = raw.toDouble(&ok);
                // Only the style tells a date from a plain number: 45000 becomes "2023-03-15"
                // under a date style and stays 45000 under another. Content that is no number is
                // kept as text.
                if (ok && style >= 0 && style < dateStyles.size() && dateStyles.at(style))
                    value = serialDateText(d);
                else
                    value = ok ? QVariant(d) : QVariant(raw);
            }
            place(sheet, row, column, value);
        }
    }
    // A document cut short ends the loop just as a complete one does; only hasError() tells them
    // apart.
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

#endif

} // namespace

bool readXlsx(const QString& path, WorkbookData* out, QString* error)
{
    out->sheets.clear();
#ifndef LISHU_HAVE_ORCUS
    *error = QStringLiteral("无法读取工作簿“%1”：本程序编译时没有 .xlsx 读取支持。").arg(label(path));
    return false;
#else
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("工作簿“%1”不存在。").arg(label(path));
        return false;
    }
    XlsxPackage package(path);
    QString message;
    if (!package.open(&message)) {
        *error = QStringLiteral("无法读取工作簿“%1”：%2").arg(label(path), message);
        return false;
    }
    // The sheets in workbook order, each found through the workbook's relations.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(package.part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                // Targets are relative to xl/ unless they start with a slash:
                // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give the same part name.
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), target);
            }
        }
    }
    // Strings and styles are loaded before the sheets, whose cells hold only indexes into them.
    // Without a shared strings part the list is empty, which fails only a cell that refers to it.
    const QStringList shared = readSharedStrings(package.part(QStringLiteral("xl/sharedStrings.xml")));
    const QVector<bool> dateStyles = readDateStyles(package.part(QStringLiteral("xl/styles.xml")));
    const QByteArray workbook = package.part(QStringLiteral("xl/workbook.xml"));
    if (workbook.isEmpty()) {
        *error = QStringLiteral("无法读取工作簿“%1”：文件中没有工作簿内容。").arg(label(path));
        return false;
    }
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
            continue;
        SheetData sheet;
        sheet.name = xml.attributes().value(QLatin1String("name")).toString();
        QString id;
        for (const auto& attribute : xml.attributes()) {
            // The relation id is written with a namespace prefix, which name() leaves out; sheetId
            // is a different name and does not match.
            if (attribute.name() == QLatin1String("id"))
                id = attribute.value().toString();
        }
        const QByteArray data = package.part(targets.value(id));
        // An unknown relation id gives an empty part name and so no data; there is no message
        // then, and the error text leaves out the colon.
        if (data.isEmpty() || !readSheet(data, shared, dateStyles, &sheet, &message)) {
            *error = QStringLiteral("无法读取工作簿“%1”的工作表“%2”%3。")
                         .arg(label(path), sheet.name,
                              message.isEmpty() ? QString() : QStringLiteral("：") + message);
            out->sheets.clear();
            return false;
        }
        out->sheets.append(sheet);
    }
    return true;
#endif
}

bool readXls(const QString& path, WorkbookData* out, QString* error)
{
    out->sheets.clear();
    const void* handle = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (freexl_open(file.constData(), &handle) != FREEXL_OK) {
        // A failed open can still leave a handle, which has to be closed as well.
        if (handle)
            freexl_close(handle);
        *error = QStringLiteral("无法读取工作簿“%1”。").arg(label(path));
        return false;
    }
    unsigned int sheetCount = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    for (unsigned int s = 0; s < sheetCount; ++s) {
        SheetData sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, (unsigned short)s, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        // FreeXL answers size and cells for the active sheet, so selecting it comes first.
        if (freexl_select_active_worksheet(handle, (unsigned short)s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            freexl_close(handle);
            out->sheets.clear();
            *error = QStringLiteral("无法读取工作簿“%1”的工作表“%2”。").arg(label(path), sheet.name);
            return false;
        }
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                // A cell that cannot be read is left out and does not fail the sheet.
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    continue;
                QVariant value;
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    // Widened to double, the type that cellText formats and numberBeyondPrecision
                    // tests, so that whole numbers are treated as in .xlsx files.
                    value = double(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    value = cell.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // FreeXL hands dates and times over as finished text, so serialDateText is not
                // needed here.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    value = QString::fromUtf8(cell.value.text_value);
                    break;
                default:
                    // Goes on with the next column, so an empty cell never reaches place().
                    continue;
                }
                place(&sheet, int(r), int(c), value);
            }
        }
        out->sheets.append(sheet);
    }
    freexl_close(handle);
    return true;
}

bool readWorkbook(const QString& path, WorkbookData* out, QString* error)
{
    // The suffix alone decides, in upper or lower case; the contents are not looked at. For any
    // other suffix the error is set and out keeps what it held.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return readXls(path, out, error);
    if (suffix == QLatin1String("xlsx"))
        return readXlsx(path, out, error);
    *error = QStringLiteral("不认识的工作簿格式“%1”。").arg(label(path));
    return false;
}

} // namespace spreadsheet
