// The fee-row calculation, the receipt total, the amount digits and the
// filling of rows from a room and from stored lines, without widgets.

#include "client/common/globals.h"
#include "client/receipts/entry/receipt_grid.h"
#include "entry_fixtures.h"

#include <QtTest>

using namespace receipts;

// Checks the arithmetic and text rules behind the receipt entry grid by running the receipts
// functions on a text-only grid. Most tests are table-driven: a _data slot streams named cases,
// and the slot of the same name fetches one case, builds a fresh layout and grid from the
// fixtures, makes the call and compares cell texts with the case. Cases share nothing, so they can
// run alone or in any order. Two grid shapes are used: the part grid, whose fixed fees reach the
// total as a separate list, and the all-fees grid, where those fees are rows of their own.
// Expected values are exact strings, so trailing zeros and empty cells matter.
class TestReceiptGrid : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs private slots as tests and pairs a slot with its table purely by the _data
    // suffix, so the two names have to be changed together.
    void calcGridRow_data();
    void calcGridRow();
    void otherColumnChangesNothing();
    void billTotal_data();
    void billTotal();
    void amountDigitList_data();
    void amountDigitList();
    void checkNumberText_data();
    void checkNumberText();
    void fillFromRoom_data();
    void fillFromRoom();
    void allFeesRowsFollowTheFixedOrder();
    void areaAmount_data();
    void areaAmount();
    void allFeesTotalCountsTheFixedRows();
    void placeStoredLine_data();
    void placeStoredLine();
};

// The cases follow one chain: readings and rate give 实用, 实用 times 单价 gives 金额, and on a shared row
// 金额 is divided by the share count. Rows 1 and 2 are electricity, 3 and 4 water, 9 shared
// electricity and 12 the sewage fee. A step whose input is missing or no number leaves its target
// cell as it was, and the next step goes on with what stands there.
void TestReceiptGrid::calcGridRow_data()
{
    // Values are streamed in the order of these columns, and each type must match its QFETCH in
    // the test slot.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells"); // 上月计数 本月计数 电表倍率 实用 单价 金额
    QTest::addColumn<bool>("shareDf");
    QTest::addColumn<QString>("shareCount");
    QTest::addColumn<int>("amtPoint");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("shareAfter");

    // With the flag off and a count of 1, the share box has no effect, so the cases using this
    // value test the readings, rate, price and precision only.
    const QString one = QStringLiteral("1");
    QTest::newRow("water 1150 to 1200 at 3.5")
        << 3 << QStringList{"1150", "1200", "", "", "3.5", ""} << false << one << 2 << "50"
        << "175.00" << one;
    // (1200 - 1150) × 2 = 100, and 100 × 3.5 = 350.00.
    QTest::newRow("electricity rate 2 doubles the usage")
        << 1 << QStringList{"1150", "1200", "2", "", "3.5", ""} << false << one << 2 << "100"
        << "350.00" << one;
    // Multiplying by the 0 would bill nothing; the usage stays at 50 instead.
    QTest::newRow("electricity rate 0 counts as no rate")
        << 1 << QStringList{"1150", "1200", "0", "", "1", ""} << false << one << 2 << "50"
        << "50.00" << one;
    // A rate of 0 or below counts as 1, as the receipt import counts it.
    QTest::newRow("electricity rate below 0 counts as 1")
        << 1 << QStringList{"1150", "1200", "-2", "", "1", ""} << false << one << 2 << "50"
        << "50.00" << one;
    QTest::newRow("electricity rate of letters counts as 1")
        << 2 << QStringList{"1150", "1200", "x", "", "1", ""} << false << one << 2 << "50"
        << "50.00" << one;
    // Same readings and rate as an electricity case would have, yet 实用 is 50 and not 100, because
    // the rate applies to the electricity rows only.
    QTest::newRow("water ignores the rate")
        << 3 << QStringList{"1150", "1200", "2", "", "1", ""} << false << one << 2 << "50"
        << "50.00" << one;
    // The sign is carried through: 100 - 120 = -20, and -20 × 3.5 = -70.00. It is not clamped to
    // 0.
    QTest::newRow("current below previous gives a negative amount")
        << 3 << QStringList{"120", "100", "", "", "3.5", ""} << false << one << 2 << "-20"
        << "-70.00" << one;
    QTest::newRow("negative previous reading")
        << 4 << QStringList{"-5", "100", "", "", "1", ""} << false << one << 2 << "105"
        << "105.00" << one;
    // Without both readings there is nothing to subtract, so the typed 7 survives and is priced: 7
    // × 2 = 14.00.
    QTest::newRow("empty reading keeps the typed usage")
        << 3 << QStringList{"", "1200", "", "7", "2", ""} << false << one << 2 << "7"
        << "14.00" << one;
    // A single blank is not empty, but it is no number either. The typed 7 still stands and the
    // price step still runs.
    QTest::newRow("blank reading fails the usage step only")
        << 3 << QStringList{" ", "1200", "", "7", "2", ""} << false << one << 2 << "7"
        << "14.00" << one;
    // 实用 is worked out as 10, but with no price the typed 9 is neither replaced nor padded to
    // 9.00.
    QTest::newRow("empty price keeps the amount")
        << 3 << QStringList{"10", "20", "", "", "", "9"} << false << one << 2 << "10"
        << "9" << one;
    // In doubles 1400 - 1385.6 comes out slightly above 14.4, and that tail would show in 实用. The
    // result has to be cut back to the decimals of its inputs.
    QTest::newRow("decimal readings leave no binary residue")
        << 3 << QStringList{"1385.6", "1400", "", "", "1", ""} << false << one << 2 << "14.4"
        << "14.40" << one;
    QTest::newRow("electricity without a rate leaves no binary residue")
        << 1 << QStringList{"1385.6", "1400", "", "", "1", ""} << false << one << 2 << "14.4"
        << "14.40" << one;
    QTest::newRow("electricity with a rate of letters leaves no binary residue")
        << 1 << QStringList{"1385.6", "1400", "x", "", "1", ""} << false << one << 2 << "14.4"
        << "14.40" << one;
    // 14.4 × 1.25 = 18. One decimal from the reading and two from the rate allow three in the
    // product; keeping just the reading's one would be too coarse for other values.
    QTest::newRow("a rate's decimals add to the readings'")
        << 1 << QStringList{"1385.6", "1400", "1.25", "", "1", ""} << false << one << 2 << "18"
        << "18.00" << one;
    // The double nearest to 1.005 lies just below it, so plain binary rounding would give 1.00.
    // The expected 1.01 needs rounding by the decimal text.
    QTest::newRow("typed amount held at the precision")
        << 3 << QStringList{"", "", "", "", "", "1.005"} << false << one << 2 << ""
        << "1.01" << one;
    // A half goes away from zero: 2.5 becomes 3, where rounding to even would give 2.
    QTest::newRow("typed amount held at no decimals")
        << 3 << QStringList{"", "", "", "", "", "2.5"} << false << one << 0 << ""
        << "3" << one;
    // The amount is left exactly as typed, so that a later check can refuse the number the user
    // sees. The total refuses this same value, as the billTotal cases show.
    QTest::newRow("typed amount beyond what is held stays for its refusal")
        << 3 << QStringList{"", "", "", "", "", "99999999999999.99"} << false << one << 2 << ""
        << "99999999999999.99" << one;
    QTest::newRow("amount point 0") << 3 << QStringList{"1150", "1200", "", "", "3.5", ""} << false << one
                                    << 0 << "50"
                                    << "175" << one;
    // 300 × 1 / 3 = 100.00. Only 金额 is divided; 实用 keeps the full 300.
    QTest::newRow("shared electricity divided by three")
        << 9 << QStringList{"", "", "", "300", "1", ""} << true << "3" << 2 << "300"
        << "100.00"
        << "3";
    QTest::newRow("shared electricity with its flag off")
        << 9 << QStringList{"", "", "", "300", "1", ""} << false << "3" << 2 << "300"
        << "300.00"
        << "3";
    // A count of 0 must not reach the division, so 1 is used in its place while the box keeps its
    // 0.
    QTest::newRow("zero share users divide by one and stay 0")
        << 9 << QStringList{"", "", "", "300", "1", ""} << true << "0" << 2 << "300"
        << "300.00"
        << "0";
    // The box is repaired when it is left, not by the calculation.
    QTest::newRow("negative share count divides by one, left as typed")
        << 9 << QStringList{"", "", "", "300", "1", ""} << true << "-2" << 2 << "300"
        << "300.00"
        << "-2";
    QTest::newRow("share count of letters divides by one, left as typed")
        << 9 << QStringList{"", "", "", "20", "1", ""} << true << "ab" << 2 << "20"
        << "20.00"
        << "ab";
    QTest::newRow("share count being typed divides by one, left empty")
        << 9 << QStringList{"", "", "", "300", "1", ""} << true << "" << 2 << "300"
        << "300.00"
        << "";
    // 20 / 3 = 6.666..., rounded to 6.67 after the division. Three shares then add up to 20.01,
    // not 20.
    QTest::newRow("twenty shared by three")
        << 9 << QStringList{"", "", "", "1", "20", ""} << true << "3" << 2 << "1"
        << "6.67"
        << "3";
    // Flag and count are the same as in the divided case, so the row alone decides: row 12 is not
    // a shared row and keeps 300.00.
    QTest::newRow("usage-priced row never divided")
        << 12 << QStringList{"", "", "", "300", "1", ""} << true << "3" << 2 << "300"
        << "300.00"
        << "3";
}

// Runs one case on the part grid and checks the two computed cells and the share box, which the
// calculation may read but must leave as it was.
void TestReceiptGrid::calcGridRow()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    QFETCH(bool, shareDf);
    QFETCH(QString, shareCount);
    QFETCH(int, amtPoint);
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    // Grid columns count from 1 and the list from 0, so a case has to give all six texts, with ""
    // for a cell left empty.
    for (int c = 0; c < 6; ++c)
        grid.setCell(c + 1, row, cells[c]);
    CalcSettings settings;
    settings.shareDf = shareDf;
    settings.amtPoint = amtPoint;
    testsupport::TextShareBox share(shareCount);
    // The column argument says which cell the calculation is run for. 金额 sets off the whole chain;
    // a column such as the remark does not, as otherColumnChangesNothing shows.
    CalcGridRow(grid, layout, layout.column(col::Amount), row, settings, share);
    QTEST(grid.cell(layout.column(col::Qty), row), "qty");
    QTEST(grid.cell(layout.column(col::Amount), row), "amount");
    QTEST(share.text(), "shareAfter");
}

// The row is filled so that a calculation would show: 20 - 10 = 10 and 10 × 2 = 20.00. Both result
// cells staying empty proves that the remark column starts none.
void TestReceiptGrid::otherColumnChangesNothing()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    grid.setCell(1, 3, "10");
    grid.setCell(2, 3, "20");
    grid.setCell(5, 3, "2");
    testsupport::TextShareBox share("1");
    CalcGridRow(grid, layout, layout.column(col::Remark), 3, CalcSettings{}, share);
    QCOMPARE(grid.cell(layout.column(col::Qty), 3), QString());
    QCOMPARE(grid.cell(layout.column(col::Amount), 3), QString());
    // Out-of-range cells read empty and take no writes.
    grid.setCell(99, 3, "x");
    QCOMPARE(grid.cell(99, 3), QString());
    // Nothing is compared after this call. Row 40 lies beyond the last row of even the all-fees
    // grid, which is 23, and the test passes if the call returns.
    CalcGridRow(grid, layout, layout.column(col::Amount), 40, CalcSettings{}, share);
}

// The total is plain text without trailing zeros (1005.30 gives 1005.3), rounded to the fen. The
// capitals follow their own rules: a whole number of yuan ends in 整, a run of zeros inside the
// number is read as one 零, and a negative total starts with 负.
void TestReceiptGrid::billTotal_data()
{
    QTest::addColumn<QStringList>("amounts"); // 金额 of rows 1..
    QTest::addColumn<QStringList>("fixed");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("capitals");

    QTest::newRow("nothing entered") << QStringList{} << QStringList{} << "0"
                                     << "零元整";
    QTest::newRow("1005.30") << QStringList{"1005.30"} << QStringList{} << "1005.3"
                             << "壹仟零伍元叁角";
    // The amount comes half from the grid and half from the fixed fees: 1000 + 5.03. With no 角, a
    // 零 stands between 元 and 叁分.
    QTest::newRow("1005.03") << QStringList{"1000"} << QStringList{"5.03"} << "1005.03"
                             << "壹仟零伍元零叁分";
    // Below one yuan neither 元 nor a leading 零 is written.
    QTest::newRow("0.05") << QStringList{"0.05"} << QStringList{} << "0.05"
                          << "伍分";
    QTest::newRow("20.07") << QStringList{"20", "0.07"} << QStringList{} << "20.07"
                           << "贰拾元零柒分";
    QTest::newRow("-12") << QStringList{"-12"} << QStringList{} << "-12"
                         << "负壹拾贰元整";
    // Zeros spanning the 亿 and 万 groups still give a single 零.
    QTest::newRow("100010000") << QStringList{} << QStringList{"100010000"} << "100010000"
                               << "壹亿零壹万元整";
    QTest::newRow("half a cent rounds up") << QStringList{"0.125"} << QStringList{} << "0.13"
                                           << "壹角叁分";
    // Halves go away from zero on both sides, so -0.125 mirrors 0.125 and becomes -0.13.
    QTest::newRow("negative half a cent rounds down") << QStringList{"-0.125"} << QStringList{} << "-0.13"
                                                      << "负壹角叁分";
    // Amounts kept to the tenth of a fen (3 or 4 decimals) make a total to
    // the fen, as its capitals and amount digits are.
    QTest::newRow("amounts finer than the fen")
        << QStringList{"1.001", "1.001"} << QStringList{"0.0004"} << "2"
        << "贰元整";
    // A sum of doubles would be 0.30000000000000004; the text has to be 0.3.
    QTest::newRow("0.1 plus 0.2 is 0.3") << QStringList{"0.1"} << QStringList{"0.2"} << "0.3"
                                         << "叁角";
    QTest::newRow("amount that is no number is left out") << QStringList{"abc", "5"} << QStringList{} << "5"
                                                          << "伍元整";
    // Letters, a lone minus and a blank each count as 0, so 5 + 2 = 7. One bad entry does not
    // spoil the rest.
    QTest::newRow("fixed fee of letters adds nothing")
        << QStringList{"5"} << QStringList{"abc", "-", " ", "2"} << "7"
        << "柒元整";
    // Negative fixed fees are subtracted: 30 - 500 + 500 = 30.
    QTest::newRow("negative deposit") << QStringList{"30"} << QStringList{"-500", "500"} << "30"
                                      << "叁拾元整";
    QTest::newRow("the largest amount held")
        << QStringList{} << QStringList{"9999999999999.99"} << "9999999999999.99"
        << "玖万亿玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
    // Beyond it the sum would show rounded to another number.
    QTest::newRow("a sum beyond it") << QStringList{"9999999999999.99"} << QStringList{"0.01"}
                                     << kTotalTooLargeText << "";
    // One amount over the limit is enough. As with a sum over it, the message takes the place of
    // the total and the capitals are empty, so totalText is not a number in every case.
    QTest::newRow("an amount beyond it")
        << QStringList{} << QStringList{"99999999999999.99"} << kTotalTooLargeText << "";
}

// Puts the amounts in rows 1, 2 and so on of the part grid and hands the fixed fees over as texts.
void TestReceiptGrid::billTotal()
{
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, fixed);
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    // Row 2 takes the second amount, so the 20.07 case gets its 0.07 and the "abc", "5" case its 5
    // from a hidden row.
    grid.setRowShown(2, false); // hidden rows count too
    for (int i = 0; i < amounts.size(); ++i)
        grid.setCell(layout.column(col::Amount), i + 1, amounts[i]);
    const BillTotal t = CalcBillTotal(grid, layout, fixed);
    QTEST(t.totalText, "total");
    QTEST(t.capitals, "capitals");
}

// The result is ten quoted slots, lowest digit first: 分, 角, then 元 upwards. The first three are
// filled even for 0, and unused higher slots stay ''. The tenth slot takes all digits that are
// left, so 123456789.5 ends in '12'.
void TestReceiptGrid::amountDigitList_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("digits");
    QTest::newRow("0") << 0.0 << "'0','0','0','','','','','','',''";
    QTest::newRow("5") << 5.0 << "'0','0','5','','','','','','',''";
    QTest::newRow("0.05") << 0.05 << "'5','0','0','','','','','','',''";
    QTest::newRow("12.3") << 12.3 << "'0','3','2','1','','','','','',''";
    // Rounded to the fen before it is split: 12.346 becomes 12.35, hence 5, 3, 2, 1.
    QTest::newRow("12.346") << 12.346 << "'5','3','2','1','','','','','',''";
    QTest::newRow("12345678.9") << 12345678.9 << "'0','9','8','7','6','5','4','3','2','1'";
    QTest::newRow("123456789.5") << 123456789.5 << "'0','5','9','8','7','6','5','4','3','12'";
    QTest::newRow("123456789012") << 123456789012.0 << "'0','0','2','1','0','9','8','7','6','12345'";
    // The minus sign takes the slot after the highest digit.
    QTest::newRow("-5") << -5.0 << "'0','0','5','-','','','','','',''";
    // With eight yuan digits no slot is left for the sign, so it joins the leading digit in the
    // tenth as '-1'.
    QTest::newRow("-12345678") << -12345678.0 << "'0','0','8','7','6','5','4','3','2','-1'";
}

void TestReceiptGrid::amountDigitList()
{
    QFETCH(double, amount);
    QTEST(AmountDigitList(amount), "digits");
}

// Text that reads as a number comes back unchanged, blanks, plus sign and exponent included;
// anything else becomes "0". The result is therefore not trimmed or normalised.
void TestReceiptGrid::checkNumberText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("12.50") << "12.50"
                           << "12.50";
    QTest::newRow("blanks kept") << " 8 "
                                 << " 8 ";
    QTest::newRow("plus sign") << "+3"
                               << "+3";
    QTest::newRow("exponent") << "1e3"
                              << "1e3";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("blanks only") << "   "
                                 << "0";
    QTest::newRow("lone minus") << "-"
                                << "0";
    QTest::newRow("letters") << "abc"
                             << "0";
    // The server reads a number between ASCII blanks only.
    QTest::newRow("full-width space") << QStringLiteral("12\u3000") << "0";
    QTest::newRow("no-break space") << QStringLiteral("\u00a012") << "0";
    QTest::newRow("thousands separator") << "1,200.00"
                                         << "0";
    // Well formed, but too large for a double, so it counts as no number.
    QTest::newRow("beyond double range") << "1e400"
                                         << "0";
}

void TestReceiptGrid::checkNumberText()
{
    QFETCH(QString, text);
    QTEST(CheckNumberText(text), "result");
}

// A metered row starts with the room's last reading as both 上月 and 本月, so its usage is 0 until a
// new reading is typed. Fixed fees get a usage of 1 and the room's amount as price. A column
// missing from the room leaves the price empty, while a hidden row gets 0 whatever the room holds.
void TestReceiptGrid::fillFromRoom_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QStringList>("hidden"); // items the layout hides
    QTest::addColumn<QStringList>("room");   // column=value; a column not named is NULL
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<QStringList>>("cells"); // 上月 本月 倍率 实用 单价 of each row

    // Row 3 is hidden and shows zeros although the room has s_curqty=10 and s_price=3.5. Shared
    // rows have no readings: row 10 takes its usage of 20 straight from gtsf_qty.
    QTest::newRow("part grid") << false << QStringList{"水费1(吨)", "公摊电费(度)"}
                               << QStringList{"d_curqty=352", "d_rate=2",    "d_price=0.8",
                                              "s_curqty=10",  "s_price=3.5", "gtdf_qty=30",
                                              "gtdf_price=1", "gtsf_qty=20", "gtsf_price=2"}
                               << QList<int>{1, 2, 3, 9, 10}
                               << QList<QStringList>{{"352", "352", "2", "0", "0.8"},
                                                     {"", "", "", "0", ""},    // NULL columns stay empty
                                                     {"0", "0", "", "0", "0"}, // hidden metered row
                                                     {"", "", "", "0", "0"},   // hidden shared row
                                                     {"", "", "", "20", "2"}};
    QTest::newRow("all-fees grid") << true << QStringList{"管理费"}
                                   << QStringList{"d_curqty=352", "d_rate=2",  "d_price=0.8",
                                                  "fz_amt=500",   "gl_amt=50", "qt_amt=7.5"}
                                   << QList<int>{1, 14, 15, 16, 23, 18}
                                   << QList<QStringList>{
                                          {"352", "352", "2", "0", "0.8"},
                                          {"", "", "", "0", "0"},   // the deposit never comes from the room
                                          {"", "", "", "1", "500"}, // one month's rent
                                          {"", "", "", "0", "0"},   // hidden
                                          {"", "", "", "1", "7.5"},
                                          {"", "", "", "1", ""}}; // NULL stays empty
}

// Compares columns 1 to 5 only; 金额 is not part of this check.
void TestReceiptGrid::fillFromRoom()
{
    QFETCH(bool, allFees);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, room);
    QFETCH(QList<int>, rows);
    QFETCH(QList<QStringList>, cells);
    EntryLayout layout = testsupport::factoryEntryLayout();
    // A width of -1 marks an item as hidden. This is set before the grid is built, since both the
    // grid and the fill are given this layout.
    for (const QString& item : hidden)
        layout.itemWidths[layout.itemIndexOfName(item)] = -1;
    TextFeeGrid grid = allFees ? testsupport::allFeesGrid(layout) : testsupport::partGrid(layout);
    RoomValues values;
    // A pair is split at its first equals sign. Columns not listed are never inserted, which is
    // how a case stands for NULL.
    for (const QString& pair : room)
        values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    FillGridFromRoom(grid, layout, values);
    for (int i = 0; i < rows.size(); ++i) {
        QStringList shown;
        for (int c = 1; c <= 5; ++c)
            shown << grid.cell(c, rows[i]);
        QVERIFY2(shown == cells[i],
                 qPrintable(QStringLiteral("row %1: %2").arg(rows[i]).arg(shown.join('|'))));
    }
}

// Pins the row numbers that the other tests use as literals, such as 9 for shared electricity or
// 15 for rent. The expected list needs one name for each row from 1 up, so a new fee row must be
// added here at its place, and the literals after it move.
void TestReceiptGrid::allFeesRowsFollowTheFixedOrder()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid all = testsupport::allFeesGrid(layout);
    const TextFeeGrid part = testsupport::partGrid(layout);
    const QStringList expected{"电费1(度)",      "电费2(度)",    "水费1(吨)",       "水费2(吨)",
                               "热水费1(吨)",    "热水费2(吨)",  "燃气费1(立方米)", "燃气费2(立方米)",
                               "公摊电费(度)",   "公摊水费(吨)", "公摊电梯费",      "污水处理费",
                               "生活垃圾清理费", "押金",         "房租费",          "管理费",
                               "卫生费",         "网络费",       "电视费",          "暖气费",
                               "停车包月费",     "厨房租赁费",   "其它费用"};
    for (int r = 1; r < all.rowCount(); ++r) {
        QCOMPARE(FeeItems()[all.itemOfRow(r)].defaultName, expected[r - 1]);
        // Row to item and item to row must be inverses, or a fee would be written to another fee's
        // row.
        QCOMPARE(all.rowOfItem(all.itemOfRow(r)), r);
        // The part grid is the all-fees grid without its fixed-fee rows.
        QCOMPARE(part.itemOfRow(r), r <= kGridFeeCount ? all.itemOfRow(r) : -1);
    }
    QVERIFY(all.hasFixedFeeRows());
    QVERIFY(!part.hasFixedFeeRows());
    // The deposit is row 14 of the all-fees grid and has no row in the part grid; -1 is the answer
    // for no such row.
    QCOMPARE(part.rowOfItem(FeeItemIndex("押金")), -1);
    // Row 0 carries no item, so fee rows count from 1, and row 24 is one past the last.
    QCOMPARE(all.itemOfRow(0), -1);
    QCOMPARE(all.itemOfRow(24), -1);
}

// The area multiplies the amount on the rows for rent, management, sanitation and heating (15, 16,
// 17, 20), each under its own setting. Unlike the share box, the area box is repaired by the
// calculation: negative, empty or non-numeric text becomes "0", and the amount then stays
// undivided by area.
void TestReceiptGrid::areaAmount_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byArea"); // the area setting of the row's item
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("areaAfter");
    // 实用 1 × 单价 2 on every row.
    QTest::newRow("rent by an area of 85.5") << 15 << true << "85.5"
                                             << "171.00"
                                             << "85.5";
    QTest::newRow("area 0 leaves the value") << 15 << true << "0"
                                             << "2.00"
                                             << "0";
    // The exception for 0 hangs on the text "0": "0.0" is taken as an area and gives 1 × 2 × 0.0 =
    // 0.00.
    QTest::newRow("area 0.0 multiplies by zero") << 16 << true << "0.0"
                                                 << "0.00"
                                                 << "0.0";
    QTest::newRow("negative area is set to 0") << 17 << true << "-5"
                                               << "2.00"
                                               << "0";
    QTest::newRow("empty area is set to 0") << 20 << true << ""
                                            << "2.00"
                                            << "0";
    QTest::newRow("area of letters is set to 0") << 15 << true << "abc"
                                                 << "2.00"
                                                 << "0";
    // With the setting off the box is not even read, so its letters stay.
    QTest::newRow("setting off: not by area, box untouched") << 15 << false << "abc"
                                                             << "2.00"
                                                             << "abc";
    // All four settings are on here, but row 18 has none that applies to it.
    QTest::newRow("network fee is never by area") << 18 << true << "10"
                                                  << "2.00"
                                                  << "10";
}

// Prices one row twice, first with an area box and then without.
void TestReceiptGrid::areaAmount()
{
    QFETCH(int, row);
    QFETCH(bool, byArea);
    QFETCH(QString, area);
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::allFeesGrid(layout);
    grid.setCell(layout.column(col::Qty), row, "1");
    grid.setCell(layout.column(col::Price), row, "2");
    CalcSettings settings;
    // One flag drives all four settings, so a case needs no knowledge of which setting belongs to
    // its row.
    settings.mjFzf = settings.mjGlf = settings.mjWsf = settings.mjNqf = byArea;
    testsupport::TextShareBox share("1");
    testsupport::TextShareBox areaBox(area);
    CalcGridRow(grid, layout, layout.column(col::Amount), row, settings, share, &areaBox);
    QTEST(grid.cell(layout.column(col::Amount), row), "amount");
    QTEST(areaBox.text(), "areaAfter");
    // Without an area box (the part grid) nothing is priced by the area.
    CalcGridRow(grid, layout, layout.column(col::Amount), row, settings, share);
    // In the 85.5 case the cell goes from 171.00 back to 2.00, so the amount is worked out afresh
    // from 实用 and 单价 and not from the old amount.
    QCOMPARE(grid.cell(layout.column(col::Amount), row), QStringLiteral("2.00"));
}

// 80.00 + 300.05 + 500.00 = 880.05, the 500.00 coming from a hidden row. The fixed list is empty
// because those fees are already rows here; passing them as well would count them twice.
void TestReceiptGrid::allFeesTotalCountsTheFixedRows()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::allFeesGrid(layout);
    grid.setCell(layout.column(col::Amount), 1, "80.00");
    grid.setCell(layout.column(col::Amount), 14, "300.05");
    grid.setCell(layout.column(col::Amount), 15, "500.00");
    grid.setCell(layout.column(col::Amount), 23, "x"); // no number adds nothing
    grid.setRowShown(15, false);                       // hidden rows count
    const BillTotal t = CalcBillTotal(grid, layout, {});
    QCOMPARE(t.totalText, QStringLiteral("880.05"));
    QCOMPARE(t.capitals, QStringLiteral("捌佰捌拾元零伍分"));
}

// What a stored line becomes depends on the kind of row and on whether it is shown. The rate
// appears on electricity rows only, and shared rows drop zero readings that a water row keeps.
void TestReceiptGrid::placeStoredLine_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("line");  // defaultname lastqty curqty rate qty price amt remark
    QTest::addColumn<QStringList>("cells"); // 上月 本月 倍率 实用 单价 金额 备注
    QTest::addColumn<int>("amtPoint");
    QTest::newRow("electricity shown with rate")
        << 1 << true << QStringList{"电费1(度)", "100", "150", "2", "100", "0.6", "60", "r"}
        << QStringList{"100", "150", "2", "100", "0.6", "60", "r"} << 0;
    QTest::newRow("shared line with zero readings blanks them")
        << 10 << true << QStringList{"公摊水费(吨)", "0", "0", "1", "1", "20", "20", ""}
        << QStringList{"", "", "", "1", "20", "20", ""} << 0;
    QTest::newRow("water line with zero readings keeps them")
        << 3 << true << QStringList{"水费1(吨)", "0", "0", "1", "0", "3", "0", ""}
        << QStringList{"0", "0", "", "0", "3", "0", ""} << 0;
    // Nothing of the stored line survives on a hidden row: the numbers become 0, the rate 1 and
    // the remark empty. The amount is a bare 0 even at two decimals.
    QTest::newRow("hidden electricity row gets zeros")
        << 1 << false << QStringList{"电费1(度)", "100", "150", "2", "100", "0.6", "60", "r"}
        << QStringList{"0", "0", "1", "0", "0", "0", ""} << 2;
    // The amount as entry shows it, never another number.
    QTest::newRow("amount at the entry's two decimals")
        << 1 << true << QStringList{"电费1(度)", "352", "402", "2", "100", "0.8", "80", ""}
        << QStringList{"352", "402", "2", "100", "0.8", "80.00", ""} << 2;
    // Padding only adds zeros: 5.5 at three decimals is 5.500, the same number.
    QTest::newRow("amount of one decimal at three")
        << 3 << true << QStringList{"水费1(吨)", "10", "20", "", "10", "0.55", "5.5", ""}
        << QStringList{"10", "20", "", "10", "0.55", "5.500", ""} << 3;
    // Two decimals would turn 5.125 into 5.13, so the stored text is kept.
    QTest::newRow("finer stored amount stays as stored")
        << 3 << true << QStringList{"水费1(吨)", "10", "20", "", "10", "0.5125", "5.125", ""}
        << QStringList{"10", "20", "", "10", "0.5125", "5.125", ""} << 2;
}

// Places one stored line in a part grid row and compares all seven columns after it.
void TestReceiptGrid::placeStoredLine()
{
    QFETCH(int, row);
    QFETCH(bool, shown);
    QFETCH(QStringList, line);
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    // Visibility has to be set before the line is placed, because the placing decides by it
    // between the stored values and zeros.
    grid.setRowShown(row, shown);
    StoredLine l;
    l.defaultname = line[0];
    l.lastqty = line[1];
    l.curqty = line[2];
    l.rate = line[3];
    l.qty = line[4];
    l.price = line[5];
    l.amt = line[6];
    l.remark = line[7];
    QFETCH(int, amtPoint);
    PlaceStoredLine(grid, layout, row, l, amtPoint);
    QStringList cells;
    for (int c = 1; c <= 7; ++c)
        cells << grid.cell(c, row);
    QTEST(cells, "cells");
}

// The guiless main creates no GUI application, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReceiptGrid)
#include "tst_receipt_grid.moc"
