// Column letters of the list export's ranges.

#include "client/common/excel_column.h"

#include <QTest>

using namespace common;

// Checks the step from a 1-based column number to its letters, one data row per number, around the
// points where a letter rolls over and below 1.
class TestExcelColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void letters_data();
    void letters();
};

void TestExcelColumn::letters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    const QList<QPair<int, const char*>> rows{{1, "A"},   {25, "Y"},   {26, "Z"},   {27, "AA"},
                                              {51, "AY"}, {52, "AZ"},  {53, "BA"},  {78, "BZ"},
                                              {79, "CA"}, {104, "CZ"}, {150, "ET"}, {702, "ZZ"}};
    for (const auto& [column, letters] : rows)
        QTest::addRow("%d", column) << column << QString::fromLatin1(letters);
    QTest::newRow("three letters after ZZ") << 703 << "AAA";
    // Letters count in 26s without a zero digit: X, F and D are 24, 6 and 4, and 24 * 676 + 6 * 26
    // + 4 = 16384.
    QTest::newRow("last column of a sheet") << 16384 << "XFD";
    // Columns start at 1; a smaller number has no letters and gives an empty text.
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestExcelColumn::letters()
{
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(ExcelColumnName(column), letters);
}

QTEST_GUILESS_MAIN(TestExcelColumn)
#include "tst_excel_column.moc"
