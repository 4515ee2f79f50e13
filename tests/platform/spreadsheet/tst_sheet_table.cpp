// Workbooks written by a real spreadsheet program, read back as the tables
// an import works on: the same texts from .xls and .xlsx as the CSV they
// were made from, dates as text, and clear errors for what cannot be read.

#include "platform/spreadsheet/workbook_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace spreadsheet;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(LISHU_SOURCE_DIR "/tests/fixtures/import/") + name;
}

// The CSV source of a fixture: header and records, split at commas (the
// fixtures hold no quoted fields).
QList<QStringList> csvRows(const QString& name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    // Splitting at line feeds leaves an empty piece after the last one, which is dropped. A
    // carriage return would stay in the last field, so the fixtures need plain line feeds.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            rows.append(QString::fromUtf8(line).split(QLatin1Char(',')));
    }
    return rows;
}

} // namespace

// Covers the steps of reading a table: readWorkbook turns a file into sheets of cell values, and
// readSheetTable makes headings and text records of one sheet. The writing of single values,
// cellText and serialDateText, is tested directly, without a file.
class TestSheetTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameTextsAsTheSource_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QString>("csv");
        // Six workbooks in two formats give twelve rows; an .xls and an .xlsx of the same name
        // share one CSV, so both have to yield the same texts.
        for (const char* format : {"xls", "xlsx"}) {
            for (const char* name : {"receipts_mixed", "receipts_faults", "rooms_list", "rooms_import",
                                     "units_import", "items_import"}) {
                const QString book = QString::fromLatin1(name) + QLatin1Char('.') + QLatin1String(format);
                QTest::newRow(qPrintable(book)) << book << QString::fromLatin1(name) + QStringLiteral(".csv");
            }
        }
    }
    // Numbers in general form, dates and date-times of date cells as
    // "yyyy-mm-dd[ hh:mm:ss]", texts as typed: the CSV's own texts.
    void sameTextsAsTheSource()
    {
        QFETCH(QString, workbook);
        QFETCH(QString, csv);
        WorkbookData book;
        QString error;
        QVERIFY2(readWorkbook(fixture(workbook), &book, &error), qPrintable(error));
        QCOMPARE(book.sheets.size(), 1);
        const SheetTable table = readSheetTable(book.sheets.at(0));
        const QList<QStringList> expected = csvRows(csv);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(table.columns, expected.at(0));
        QCOMPARE(table.rows.size(), expected.size() - 1);
        for (int r = 0; r < table.rows.size(); ++r)
            QCOMPARE(table.rows.at(r), expected.at(r + 1));
    }

    void headerOnlySheetHasNoRecords_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::newRow("xls") << QStringLiteral("receipts_header_only.xls");
        QTest::newRow("xlsx") << QStringLiteral("receipts_header_only.xlsx");
    }
    void headerOnlySheetHasNoRecords()
    {
        QFETCH(QString, workbook);
        WorkbookData book;
        QString error;
        QVERIFY2(readWorkbook(fixture(workbook), &book, &error), qPrintable(error));
        const SheetTable table = readSheetTable(book.sheets.at(0));
        QCOMPARE(table.columns.size(), 24);
        QCOMPARE(table.columns.first(), QStringLiteral("明细行数"));
        QVERIFY(table.rows.isEmpty());
    }

    void unreadableFilesGiveMessages_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("keep"); // bytes of the source kept; -1: a text file instead
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xls cut in half") << QStringLiteral("receipts_mixed.xls") << 4000 << "xls";
        QTest::newRow("xls header only") << QStringLiteral("receipts_mixed.xls") << 512 << "xls";
        QTest::newRow("xlsx cut in half") << QStringLiteral("receipts_mixed.xlsx") << 3000 << "xlsx";
        QTest::newRow("text named xls") << QString() << -1 << "xls";
        QTest::newRow("text named xlsx") << QString() << -1 << "xlsx";
        QTest::newRow("csv is no workbook") << QString() << -1 << "csv";
    }
    // Writes a damaged or wrong file and expects readWorkbook to return false, leave no sheets
    // behind and give a message that names the file or speaks of its format. The text rows hold
    // the same bytes under three suffixes, so the name alone must not make a workbook.
    void unreadableFilesGiveMessages()
    {
        QFETCH(QString, source);
        QFETCH(int, keep);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("坏文件.") + suffix);
        QByteArray bytes = "明细行数,房间地址\n1,A栋101\n";
        if (keep >= 0) {
            QFile in(fixture(source));
            QVERIFY(in.open(QIODevice::ReadOnly));
            bytes = in.readAll().left(keep);
        }
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closing flushes the buffered bytes; read earlier, the file could still be empty or short
        // and the row would test another fault.
        out.close();
        WorkbookData book;
        QString error;
        QVERIFY(!readWorkbook(path, &book, &error));
        QVERIFY(error.contains(QStringLiteral("坏文件")) || error.contains(QStringLiteral("格式")));
        QVERIFY(book.sheets.isEmpty());
    }

    void cellTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number") << QVariant(100.0) << "100";
        QTest::newRow("fraction") << QVariant(12.5) << "12.5";
        // As a double the sum is 0.30000000000000004, so the expected 0.3 shows that digits past
        // the precision are rounded off.
        QTest::newRow("binary fraction") << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("zero") << QVariant(0.0) << "0";
        QTest::newRow("negative") << QVariant(-3.25) << "-3.25";
        QTest::newRow("mobile number") << QVariant(13800000001.0) << "13800000001";
        QTest::newRow("15 digits") << QVariant(110101800101123.0) << "110101800101123";
        // Long numbers are written out in plain digits without an exponent, filled with zeros
        // where the 15 digits of the cell end: 1.10101198001011e17 becomes 110101198001011
        // followed by 000.
        QTest::newRow("18 digits as the cell holds them")
            << QVariant(1.10101198001011e17) << "110101198001011000";
        QTest::newRow("21 digits") << QVariant(-1.38000000061235e20) << "-138000000061235000000";
        QTest::newRow("small fraction") << QVariant(0.00001234) << "0.00001234";
        QTest::newRow("text untouched") << QVariant(QStringLiteral(" 12 ")) << " 12 ";
        QTest::newRow("true") << QVariant(true) << "TRUE";
        QTest::newRow("empty") << QVariant() << "";
    }
    void cellTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(cellText(value), text);
    }

    void longNumbersInNumberCells_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::newRow("xlsx") << "units_numbers.xlsx";
        QTest::newRow("xls") << "units_numbers.xls";
    }
    // Identity cards and phone numbers typed into number cells by a
    // spreadsheet program: read in plain digits, and the numbers past the 15
    // digits a number cell keeps are marked, so that an import refuses them.
    void longNumbersInNumberCells()
    {
        QFETCH(QString, workbook);
        WorkbookData book;
        QString error;
        QVERIFY2(readWorkbook(QStringLiteral(LISHU_SOURCE_DIR "/tests/fixtures/import/") + workbook, &book,
                              &error),
                 qPrintable(error));
        const SheetTable table = readSheetTable(book.sheets.at(0));
        QStringList ids, phones;
        for (const QStringList& row : table.rows) {
            // Columns 3 and 4, counted from 0, hold the identity and phone numbers; value() gives
            // an empty string for a row too short, so a missing cell shows up as a wrong text
            // below.
            ids << row.value(3);
            phones << row.value(4);
        }
        QCOMPARE(ids, QStringList({"110101198001011000", "110101800101123", "11010119800101124X",
                                   "11010119800101125X"}));
        QCOMPARE(phones, QStringList({"13800000006", "13800000007", "138000000061235000000", "13800000008"}));
        // Keys are records and values are columns, both counted from 0. Record 0 has an 18-digit
        // identity number in column 3 and record 2 a 21-digit phone number in column 4. The
        // 15-digit number of record 1 fits and is not marked, nor are the ones ending in X, which
        // can only be texts.
        QCOMPARE(table.beyondPrecision, (QHash<int, QVector<int>>{{0, {3}}, {2, {4}}}));
        QVERIFY(table.cellBeyondPrecision(0, 3) && !table.cellBeyondPrecision(0, 4));
    }

    // The whole part counts days, with 1 as 1899-12-31, and the fraction is the time of day:
    // 0.354340277774 of 86400 seconds is 30615 seconds, or 08:30:15. A serial of 0.25 has no whole
    // day and gives the time alone.
    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        QTest::newRow("day") << 45356.0 << "2024-03-05";
        QTest::newRow("day and time") << 45356.354340277774 << "2024-03-05 08:30:15";
        QTest::newRow("time alone") << 0.25 << "06:00:00";
        QTest::newRow("first day") << 1.0 << "1899-12-31";
    }
    void serialDates()
    {
        QFETCH(double, serial);
        QFETCH(QString, text);
        QCOMPARE(serialDateText(serial), text);
    }

    // The table is as wide as its widest row, here four cells against three in the heading row. A
    // column without a heading is named F and its position counted from 1, so F2 and F4, while
    // columnIndex counts from 0 and answers -1 for an unknown heading.
    void emptyHeadingsAreNamedByPosition()
    {
        SheetData sheet;
        sheet.rows = {{QStringLiteral("甲"), QVariant(), QStringLiteral("丙")},
                      {1.0, 2.0, 3.0, QStringLiteral("丁")},
                      {},
                      {QVariant(), QVariant(), QVariant()}};
        const SheetTable table = readSheetTable(sheet);
        QCOMPARE(table.columns, QStringList({QStringLiteral("甲"), QStringLiteral("F2"), QStringLiteral("丙"),
                                             QStringLiteral("F4")}));
        QCOMPARE(table.rows.size(), 1); // empty rows after the last record are no records
        QCOMPARE(table.rows.at(0), QStringList({"1", "2", "3", QStringLiteral("丁")}));
        QCOMPARE(table.columnIndex(QStringLiteral("丙")), 2);
        QCOMPARE(table.columnIndex(QStringLiteral("乙")), -1);
    }
};

QTEST_GUILESS_MAIN(TestSheetTable)
#include "tst_sheet_table.moc"
