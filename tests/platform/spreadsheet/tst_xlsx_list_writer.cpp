// The workbook of a list export, written and read back cell by cell.

#include "platform/spreadsheet/workbook_reader.h"
#include "platform/spreadsheet/xlsx_list_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace spreadsheet;

// The two helpers, plainNumber and columnWidth, are checked on their own through tables. The
// writer is then checked through its result: sheets are begun, rows written, the workbook closed,
// and the file read back with readWorkbook, so a failure there can come from either side.
class TestXlsxListWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For rows that stay text, value and decimals are only fillers; the test does not compare
    // them.
    void plainNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::newRow("integer") << "815" << true << 815.0 << 0;
        // As a double, 12.50 and 12.5 are the same, so the count of 2 is the only trace of the
        // second decimal.
        QTest::newRow("amount keeps its decimals") << "12.50" << true << 12.5 << 2;
        QTest::newRow("negative") << "-3.5" << true << -3.5 << 1;
        QTest::newRow("zero") << "0" << true << 0.0 << 0;
        // A single zero before the point is accepted, unlike the leading zeros of 00012 below.
        QTest::newRow("below one") << "0.05" << true << 0.05 << 2;
        QTest::newRow("leading zero stays text") << "00012" << false << 0.0 << 0;
        QTest::newRow("plus sign stays text") << "+3" << false << 0.0 << 0;
        QTest::newRow("grouped stays text") << "1,500.00" << false << 0.0 << 0;
        QTest::newRow("blanks stay text") << " 8 " << false << 0.0 << 0;
        QTest::newRow("date stays text") << "2024-03-15" << false << 0.0 << 0;
        QTest::newRow("exponent stays text") << "1e3" << false << 0.0 << 0;
        QTest::newRow("mobile number is a number") << "13812345678" << true << 13812345678.0 << 0;
        // 18 digits are more than a double can hold exactly, so as a number the last digits could
        // change.
        QTest::newRow("identity number over 15 digits stays text")
            << "110101198507030012" << false << 0.0 << 0;
        // QChar::isDigit accepts these characters as well, so a check built on it would let them
        // through.
        QTest::newRow("full-width digits stay text") << "１２" << false << 0.0 << 0;
        QTest::newRow("point without decimals stays text") << "12." << false << 0.0 << 0;
    }
    void plainNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        QFETCH(int, decimals);
        double parsed = 0;
        int places = -1;
        QCOMPARE(plainNumber(text, &parsed, &places), number);
        // The outputs count only when the text was accepted. QCOMPARE on doubles allows a tiny
        // relative difference.
        if (number) {
            QCOMPARE(parsed, value);
            QCOMPARE(places, decimals);
        }
    }

    // The rows agree with a tenth of the pixels, rounded down, plus 4: 125 gives 12 + 4 = 16,
    // where rounding to nearest would give 17. A width of 0 still yields 4, so such a column stays
    // visible.
    void columnWidths_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::newRow("64 pixels") << 64 << 10;
        QTest::newRow("100 pixels") << 100 << 14;
        QTest::newRow("hidden column") << 0 << 4;
        QTest::newRow("125 pixels") << 125 << 16;
        QTest::newRow("30 pixels") << 30 << 7;
    }
    void columnWidths()
    {
        QFETCH(int, pixels);
        QFETCH(int, width);
        QCOMPARE(XlsxListWriter::columnWidth(pixels), width);
    }

    // Two sheets go through one writer. The first covers the kinds of cell, the second a new sheet
    // and a row with too few cells.
    void writesAndReadsBack()
    {
        QTemporaryDir dir;
        // The folder Tmp does not exist yet, so the writer has to create it.
        const QString path = dir.filePath(QStringLiteral("Tmp/导出数据.xlsx"));
        // Title, width in pixels, and whether the column is text. The flag decides what happens to
        // digits: 815 in the first column stays text, while 12.50 in the second becomes a number.
        const QVector<ListColumn> columns = {{QStringLiteral("单据号"), 100, true},
                                             {QStringLiteral("金额"), 64, false},
                                             {QStringLiteral("房间地址"), 0, false}};
        XlsxListWriter writer(path, columns);
        const QStringList header = {QStringLiteral("单据号"), QStringLiteral("金额"),
                                    QStringLiteral("房间地址")};
        QVERIFY2(writer.beginSheet(header), qPrintable(writer.errorText()));
        // The third column is not marked as text, yet its cell is no plain number and so is stored
        // as text.
        QVERIFY(
            writer.writeRow({QStringLiteral("00012"), QStringLiteral("12.50"), QStringLiteral("一号楼")}));
        QVERIFY(writer.writeRow({QStringLiteral("815"), QString(), QStringLiteral("a\tb")}));
        // Beginning another sheet ends the first one; the header is passed again because each
        // sheet carries its own.
        QVERIFY(writer.beginSheet(header));
        QVERIFY(writer.writeRow({QStringLiteral("SK003")})); // a short row: the rest is empty
        // Closing comes before the read below, and its result must be checked: errors may surface
        // only here.
        QVERIFY2(writer.close(), qPrintable(writer.errorText()));
        QCOMPARE(writer.sheetCount(), 2);

        WorkbookData book;
        QString error;
        QVERIFY2(readWorkbook(path, &book, &error), qPrintable(error));
        QCOMPARE(book.sheets.size(), 2);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("数据表1"));
        QCOMPARE(book.sheets.at(1).name, QStringLiteral("数据表2"));
        const SheetData& first = book.sheets.at(0);
        // The header is row 0, so two written rows make three.
        QCOMPARE(first.rows.size(), 3);
        QCOMPARE(first.cell(0, 0), QVariant(QStringLiteral("单据号")));
        QCOMPARE(first.cell(0, 2), QVariant(QStringLiteral("房间地址")));
        // A text column keeps digits as text; a number column holds numbers.
        QCOMPARE(first.cell(1, 0), QVariant(QStringLiteral("00012")));
        // The value is a double, not the text 12.50.
        QCOMPARE(first.cell(1, 1), QVariant(12.5));
        QCOMPARE(first.cell(1, 2), QVariant(QStringLiteral("一号楼")));
        QCOMPARE(first.cell(2, 0), QVariant(QStringLiteral("815")));
        // An empty text leaves a cell without a value rather than one holding an empty string.
        QVERIFY(first.cell(2, 1).isNull());
        QCOMPARE(first.cell(2, 2), QVariant(QStringLiteral("a\tb")));
        // 14 is columnWidth(100) from the table above; the width read from the file is larger by
        // this fixed fraction.
        QCOMPARE(first.columnWidths.value(0), 14.0 + 0.7109375);
        QCOMPARE(book.sheets.at(1).cell(1, 0), QVariant(QStringLiteral("SK003")));
        QVERIFY(book.sheets.at(1).cell(1, 1).isNull());
    }

    // The workbook is read back before it is kept: a sheet that packs into
    // far less than it holds (the same row many times) is kept as well,
    // every row in it.
    void repeatedRowsAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导出数据.xlsx"));
        XlsxListWriter writer(path,
                              {{QStringLiteral("备注"), 64, true}, {QStringLiteral("金额"), 64, false}});
        QVERIFY2(writer.beginSheet({QStringLiteral("备注"), QStringLiteral("金额")}),
                 qPrintable(writer.errorText()));
        // With the header this makes 20001 rows, all expected in the first sheet.
        const int rows = 20000;
        for (int i = 0; i < rows; ++i)
            QVERIFY(writer.writeRow({QStringLiteral("同一行"), QStringLiteral("1.00")}));
        QVERIFY2(writer.close(), qPrintable(writer.errorText()));
        // Under 200000 bytes for 20000 rows is less than 10 bytes a row, which proves that the
        // file really is packed as tightly as this case needs.
        QVERIFY(QFileInfo(path).size() < 200000);
        WorkbookData book;
        QString error;
        QVERIFY2(readWorkbook(path, &book, &error), qPrintable(error));
        QCOMPARE(book.sheets.at(0).rows.size(), rows + 1);
        // The header takes index 0, so the last data row sits at index rows.
        QCOMPARE(book.sheets.at(0).cell(rows, 0), QVariant(QStringLiteral("同一行")));
    }

    void unwritablePlace()
    {
        XlsxListWriter writer(QStringLiteral("/proc/lishu/导出数据.xlsx"),
                              {{QStringLiteral("A"), 64, false}});
        // The failure may show when the sheet is begun or only at the end. Close is called only if
        // beginSheet succeeded.
        QVERIFY(!writer.beginSheet({QStringLiteral("A")}) || !writer.close());
        QVERIFY(!writer.errorText().isEmpty());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/lishu/导出数据.xlsx")));
    }

    void readerRefuses()
    {
        QTemporaryDir dir;
        WorkbookData book;
        QString error;
        // One book and one error text serve all the calls here. A missing file must be reported by
        // name.
        QVERIFY(!readWorkbook(dir.filePath(QStringLiteral("none.xlsx")), &book, &error));
        QVERIFY(error.contains(QStringLiteral("none.xlsx")));
        QFile junk(dir.filePath(QStringLiteral("junk.xlsx")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a workbook");
        junk.close();
        // The suffix is right but the content is not, so the reader has to judge by the content.
        QVERIFY(!readWorkbook(junk.fileName(), &book, &error));
        QVERIFY(error.contains(QStringLiteral("junk.xlsx")));
        QVERIFY(QFile::copy(junk.fileName(), dir.filePath(QStringLiteral("junk.xls"))));
        QVERIFY(!readWorkbook(dir.filePath(QStringLiteral("junk.xls")), &book, &error));
        QVERIFY(!readWorkbook(dir.filePath(QStringLiteral("list.ods")), &book, &error));
        // After four refused reads the book still holds no sheets.
        QVERIFY(book.sheets.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestXlsxListWriter)
#include "tst_xlsx_list_writer.moc"
