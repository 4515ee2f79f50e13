// What a receipt save sends: the master texts, the fee lines and the seven
// arrays of AA_EditBill, and how the reply is read.

#include "client/receipts/entry/receipt_save.h"
#include "entry_fixtures.h"

#include <QtTest>

using namespace receipts;

namespace {

// The baseline the tests start from: every fixed fee is "0", so the header adds no fee line, and
// the optional texts such as companyname and remark stay empty. Each test then sets just the
// fields it is about. A value changed here shifts the expected strings of many tests at once.
ReceiptHeader plainHeader()
{
    ReceiptHeader h;
    h.billDate = QDate(2026, 3, 5);
    // The new master's expected field list has no billcode column, so this default text does not
    // show up there. An edit compares it with the stored billcode.
    h.billCode = kDefaultCodeText;
    h.adrname = QStringLiteral("A栋101");
    h.acreage = QStringLiteral("0");
    h.shareuserqty = QStringLiteral("1");
    for (QString& fee : h.fixedFees)
        fee = QStringLiteral("0");
    // Total and capitals are set by hand next to the fees. A test that changes an amount and cares
    // about the total has to keep these two in step itself.
    h.totalText = QStringLiteral("0");
    h.capitals = QStringLiteral("零元整");
    return h;
}

// A grid that shows rows 1 and 3 only.
TextFeeGrid twoRowGrid(const EntryLayout& layout)
{
    TextFeeGrid grid = testsupport::partGrid(layout);
    // Sets the shown state of every row, so the result does not depend on which rows the fixture
    // shows at first.
    for (int r = 1; r <= kGridFeeCount; ++r)
        grid.setRowShown(r, r == 1 || r == 3);
    // The cells of columns 1 to 7 in grid order: last reading, current reading, rate, quantity,
    // price, amount, remark. The figures agree with each other: (1350 - 1200) x 1 = 150, and 150 x
    // 0.8 = 120.00.
    const QStringList row1{"1200", "1350", "1", "150", "0.8", "120.00", ""};
    for (int c = 0; c < row1.size(); ++c)
        grid.setCell(c + 1, 1, row1[c]);
    // Row 3 gets an amount and nothing else, so its line shows what the untouched cells are sent
    // as. setCell takes the column first, then the row.
    grid.setCell(6, 3, "35.00");
    return grid;
}

} // namespace

// The enum is a column type in reply_data, and QtTest keeps its table values as metatypes. The
// macro has to stand at global scope, outside any namespace, and before the first use of the type.
Q_DECLARE_METATYPE(receipts::EditBillReply::NewBill)

class TestReceiptSave : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots in the order they are declared here. Each builds its own
    // layout, grid and header, so none relies on what an earlier one left behind.
    void newMasterWithOnlyTheRoom();
    void newMasterAmounts();
    void editMasterUntouchedHeader();
    void editMasterChangedHeader();
    void editMasterWritesChangedAmountsOnly();
    void editMasterWithItsLinesWritesEveryAmount();
    void snapshotOfTheLoadedRows();
    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row. Rename both together, or the test runs without its data.
    void shareUserCount_data();
    void shareUserCount();
    void feeLines();
    void twoItemsWithOneCaptionKeepTheirNames();
    void itemTheLayoutLacksPrintsLast_data();
    void itemTheLayoutLacksPrintsLast();
    void allFeesMasterAndLines();
    void headerFromStoredMaster();
    void fourNewLinesRequest();
    void editOfSale57Request();
    void editRequestCarriesItsBase();
    void apostropheInPayer();
    void nonNumericCell_data();
    void nonNumericCell();
    void reply_data();
    void reply();
};

// The smallest new receipt, compared as whole strings. Field list and values are parallel lists of
// 46 entries, so a column added or moved in one has to be added or moved at the same place in the
// other. Optional texts that are empty, such as remark, are left out of both lists.
void TestReceiptSave::newMasterWithOnlyTheRoom()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = testsupport::partGrid(layout);
    const MasterTexts m = BuildNewMaster(plainHeader(), grid, layout, QStringLiteral("张三"));
    QCOMPARE(
        m.fieldList,
        QStringLiteral("billtype,billdate,opname,useflag,adrname,acreage,yj_amt,fz_amt,gl_amt,ws_amt,wl_amt,"
                       "ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,df_amt,df_amt1,df_amt2,sf_amt,sf_amt1,sf_amt2,"
                       "rf_amt,rf_amt1,rf_amt2,rq_amt,rq_amt1,rq_amt2,gtdf_amt,gtsf_amt,gtdt_amt,wsclf_amt,"
                       "ljqlf_amt,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,shareuserqty"));
    // The ten quoted entries before the last value are the digits of the total, smallest place
    // first, for f1 to qw1. A total of 0 still fills f1, j1 and y1 with '0'; the places above the
    // leading digit are empty texts.
    QCOMPARE(m.values,
             QStringLiteral("0,'2026-03-05','张三',0,'A栋101',0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                            "0,0,0,0,0,0,0,0,'零元整','0','0','0','','','','','','','',1"));
}

// How cells and boxes become amount columns: a numbered pair such as df_amt1 and df_amt2 is also
// summed into df_amt, here 12.5 + 3 = 15.5, and a text that is no number goes out as 0.
void TestReceiptSave::newMasterAmounts()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    grid.setRowShown(2, false);
    grid.setCell(6, 1, "12.5"); // 电费1
    grid.setCell(6, 2, "3");    // 电费2, hidden: still in its column
    grid.setCell(6, 13, "abc"); // no number: 0
    ReceiptHeader h = plainHeader();
    h.fixedFees[1] = QStringLiteral("500");
    // An emptied box has to arrive as 0. An empty entry between two commas would leave the value
    // list one value short.
    h.fixedFees[0] = QStringLiteral("");
    h.moveOut = true;
    // 500 from the fixed fee plus 15.5 from the two grid rows, the hidden one included.
    h.totalText = QStringLiteral("515.5");
    const MasterTexts m = BuildNewMaster(h, grid, layout, QStringLiteral("张三"));
    // Splitting at commas works here because no value in this receipt contains one. A name or
    // remark with a comma would shift every later index.
    const QStringList f = m.fieldList.split(',');
    const QStringList v = m.values.split(',');
    QCOMPARE(f.size(), v.size());
    // Looks a value up by its column name. A missing column gives index -1, for which value()
    // returns an empty string, so the comparison fails instead of reading outside the list.
    auto value = [&](const char* column) { return v.value(f.indexOf(QString::fromLatin1(column))); };
    QCOMPARE(value("useflag"), QStringLiteral("1"));
    QCOMPARE(value("yj_amt"), QStringLiteral("0"));
    QCOMPARE(value("fz_amt"), QStringLiteral("500"));
    QCOMPARE(value("df_amt"), QStringLiteral("15.5"));
    QCOMPARE(value("df_amt1"), QStringLiteral("12.5"));
    QCOMPARE(value("df_amt2"), QStringLiteral("3"));
    QCOMPARE(value("ljqlf_amt"), QStringLiteral("0"));
    QCOMPARE(value("totalamt"), QStringLiteral("515.5"));
    // The digits of 515.50 from the smallest place: f1 is 0, j1 is 5, y1 is 5, s1 is 1 and b1 is
    // 5.
    QCOMPARE(value("f1"), QStringLiteral("'0'"));
    QCOMPARE(value("j1"), QStringLiteral("'5'"));
    QCOMPARE(value("b1"), QStringLiteral("'5'"));
}

void TestReceiptSave::editMasterUntouchedHeader()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = testsupport::partGrid(layout);
    ReceiptHeader h = plainHeader();
    h.billCode = QStringLiteral("SK-20260305-0001");
    h.acreage = QStringLiteral("35.5");
    // The stored row has no amount columns at all. Against the zeros of the form that counts as no
    // difference, so none of them may appear in the edit.
    const StoredMaster stored{{"billdate", "2026-03-05"}, {"billcode", "SK-20260305-0001"},
                              {"useflag", "0"},           {"adrname", "A栋101"},
                              {"acreage", "35.5"},        {"shareuserqty", "1"}};
    // Nothing differs from what is stored: no column is written again.
    const MasterTexts m = BuildEditMaster(h, grid, layout, stored);
    // An edit leaves the field list empty in any case: its values are "column=value" pairs that
    // carry the column names themselves.
    QVERIFY(m.fieldList.isEmpty());
    QVERIFY2(m.values.isEmpty(), qPrintable(m.values));
}

void TestReceiptSave::editMasterChangedHeader()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = testsupport::partGrid(layout);
    ReceiptHeader h = plainHeader();
    h.billDate = QDate(2026, 3, 6);
    h.moveOut = true;
    // The acreage is compared as text, unlike the amounts: "50.00" differs from the stored "50",
    // so it is written, exactly as typed.
    h.acreage = QStringLiteral("50.00");
    // The stored row has no skrname. A missing text column counts as empty, so a filled one is a
    // change.
    h.skrname = QStringLiteral("李四");
    const StoredMaster stored{{"billdate", "2026-03-05"}, {"billcode", kDefaultCodeText},
                              {"useflag", "0"},           {"adrname", "A栋101"},
                              {"acreage", "50"},          {"shareuserqty", "1"}};
    const MasterTexts m = BuildEditMaster(h, grid, layout, stored);
    // The pairs come in the builder's own column order, not in the order the fields were set.
    // billcode, adrname and shareuserqty equal the stored texts and are absent.
    QCOMPARE(m.values, QStringLiteral("billdate='2026-03-06',useflag=1,acreage=50.00,skrname='李四'"));
}

// Amounts are compared as numbers: "300" equals "300.0000" and "30.00" equals "30", so neither is
// written. The rent went from 500 to 600, which takes the total from 830 to 930, and both of these
// are.
void TestReceiptSave::editMasterWritesChangedAmountsOnly()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    grid.setCell(layout.column(col::Amount), 9, QStringLiteral("30.00")); // 公摊电费(度)
    ReceiptHeader h = plainHeader();
    h.fixedFees[0] = QStringLiteral("300");
    h.fixedFees[1] = QStringLiteral("600");
    h.totalText = QStringLiteral("930");
    h.capitals = QStringLiteral("玖佰叁拾元整");
    // As the database gives them back: in its own number format.
    const StoredMaster stored{{"billdate", "2026-03-05"}, {"billcode", kDefaultCodeText},
                              {"adrname", "A栋101"},      {"acreage", "0"},
                              {"shareuserqty", "1"},      {"useflag", "0"},
                              {"yj_amt", "300.0000"},     {"fz_amt", "500"},
                              {"gtdf_amt", "30"},         {"totalamt", "830"}};
    const MasterTexts m = BuildEditMaster(h, grid, layout, stored);
    // Capitals and digit columns follow the total: once totalamt differs they are written along
    // with it, though the stored row here holds none of them to compare with. The prefix ends at
    // f1 because the remaining digits come after it.
    QVERIFY2(m.values.startsWith(QStringLiteral("fz_amt=600,totalamt=930,cnamt='玖佰叁拾元整',f1='0',")),
             qPrintable(m.values));
    QVERIFY(!m.values.contains(QStringLiteral("yj_amt")));
    QVERIFY(!m.values.contains(QStringLiteral("gtdf_amt")));
}

// The last argument of BuildEditMaster says that the fee lines are sent again as well. It switches
// the amounts from "only what differs" to "all of them", zeros included.
void TestReceiptSave::editMasterWithItsLinesWritesEveryAmount()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    grid.setCell(layout.column(col::Amount), 1, QStringLiteral("60")); // 电费1(度)
    ReceiptHeader h = plainHeader();
    h.fixedFees[1] = QStringLiteral("500");
    h.totalText = QStringLiteral("560");
    h.capitals = QStringLiteral("伍佰陆拾元整");
    // The stored row holds a rent another save wrote since this one read
    // it, and the total this one read.
    const StoredMaster stored{{"billdate", "2026-03-05"}, {"billcode", kDefaultCodeText},
                              {"adrname", "A栋101"},      {"acreage", "0"},
                              {"shareuserqty", "1"},      {"useflag", "0"},
                              {"fz_amt", "600"},          {"df_amt1", "60"},
                              {"df_amt", "60"},           {"totalamt", "560"}};
    // Form and stored total are both 560 (500 + 60), so comparing alone would leave totalamt,
    // capitals and digits out. The flag brings them in.
    const MasterTexts m = BuildEditMaster(h, grid, layout, stored, true);
    // The lines go again, so every amount goes with them: the stored row
    // adds up to its total and its lines whatever it held before.
    const QStringList set = m.values.split(u',');
    // Whole pieces are looked up in the split list. A search in the joined text would also accept
    // "df_amt=60" as the start of a longer value such as "df_amt=600".
    for (const QString& piece : {"yj_amt=0", "fz_amt=500", "df_amt=60", "df_amt1=60", "df_amt2=0",
                                 "ljqlf_amt=0", "totalamt=560", "cnamt='伍佰陆拾元整'", "y1='0'", "b1='5'"})
        QVERIFY2(set.contains(piece), qPrintable(piece + QStringLiteral(" in ") + m.values));
    // Without its lines only what differs is written.
    QCOMPARE(BuildEditMaster(h, grid, layout, stored).values, QStringLiteral("fz_amt=500"));
}

// The snapshot is taken from the grid and the fixed-fee boxes at loading and compared later to
// tell whether the rows were really edited. Amounts count as equal when their numbers are equal;
// remarks have to match letter for letter.
void TestReceiptSave::snapshotOfTheLoadedRows()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    const int amount = layout.column(col::Amount);
    const int remark = layout.column(col::Remark);
    grid.setCell(amount, 9, QStringLiteral("30"));
    grid.setCell(remark, 9, QStringLiteral("1"));
    const QStringList boxes{"500", "0"};
    const EntrySnapshot loaded = TakeEntrySnapshot(grid, boxes);
    // A default-made snapshot, as before anything is loaded, must not match a filled form, or its
    // rows would pass for unchanged.
    QVERIFY(!SameAsSnapshot(EntrySnapshot(), grid, layout, boxes));
    grid.setCell(amount, 9, QStringLiteral("30.00")); // recalculated to the same amount
    QVERIFY(SameAsSnapshot(loaded, grid, layout, boxes));
    QVERIFY(SameAsSnapshot(loaded, grid, layout, {"500.00", "0"}));
    QVERIFY(!SameAsSnapshot(loaded, grid, layout, {"501", "0"}));
    grid.setCell(remark, 9, QStringLiteral("1.0")); // a remark is text, not a number
    QVERIFY(!SameAsSnapshot(loaded, grid, layout, boxes));
    // Puts the remark back, so that the next check can fail for the amount in row 10 alone.
    grid.setCell(remark, 9, QStringLiteral("1"));
    // A "0" entered into a row that was left alone is a change: comparing by number does not make
    // an untouched cell equal to a zero.
    grid.setCell(amount, 10, QStringLiteral("0"));
    QVERIFY(!SameAsSnapshot(loaded, grid, layout, boxes));
}

// Whole numbers above zero pass through; everything else becomes "1". The fraction row shows that
// "2.5" is not cut to 2 but falls back as a whole.
void TestReceiptSave::shareUserCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::newRow("three") << "3"
                           << "3";
    QTest::newRow("nobody counts as one") << "0"
                                          << "1";
    QTest::newRow("empty counts as one") << ""
                                         << "1";
    QTest::newRow("negative counts as one") << "-3"
                                            << "1";
    QTest::newRow("fraction counts as one") << "2.5"
                                            << "1";
    QTest::newRow("letters count as one") << "ab"
                                          << "1";
}

void TestReceiptSave::shareUserCount()
{
    QFETCH(QString, text);
    // QTEST compares with the table column of the given name, so "count" has to match the name in
    // addColumn.
    QTEST(ShareUserCountText(text), "count");
}

// One line per shown grid row, then one per fixed-fee box that holds an amount other than zero.
// Boxes 0 and 9 give lines, while "0.00" and "abc" give none: 2 rows + 2 boxes = 4 lines.
void TestReceiptSave::feeLines()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = twoRowGrid(layout);
    ReceiptHeader h = plainHeader();
    h.fixedFees[0] = QStringLiteral("500"); // 押金
    h.fixedFees[9] = QStringLiteral("20");  // 其它费用
    h.fixedFees[2] = QStringLiteral("0.00");
    h.fixedFees[3] = QStringLiteral("abc");
    const LineParts lines = BuildFeeLines(h, grid, layout);
    QCOMPARE(lines.count, 4);
    // Each line takes five texts in a row: field list, values, key condition, an empty text and
    // the key column. Line n therefore starts at n * 5 and its values are at n * 5 + 1, which
    // gives 20 texts for 4 lines.
    QCOMPARE(lines.parts.size(), 20);
    QCOMPARE(lines.parts[0], kDetailFieldList);
    // In order: item name, caption, the seven cells, ten digits of the amount, flag1 and the print
    // place. For 120.00 the digits from the smallest place are 0, 0, 0, 2, 1, then five empty
    // ones. The amount keeps its text "120.00".
    QCOMPARE(lines.parts[1],
             QStringLiteral("'电费1(度)','电费1(度)',1200,1350,1,150,0.8,120.00,'','0','0','0','2','1',"
                            "'','','','','',1,21"));
    QCOMPARE(lines.parts[2], QStringLiteral("saledetailid=0"));
    QCOMPARE(lines.parts[3], QString());
    QCOMPARE(lines.parts[4], QStringLiteral("saledetailid"));
    // The cells row 3 left untouched go out as 0 in the number columns and as '' in the remark.
    // The print place is 23, although this is the second line: it belongs to the item, not to the
    // line's position.
    QCOMPARE(lines.parts[6],
             QStringLiteral("'水费1(吨)','水费1(吨)',0,0,0,0,0,35.00,'','0','0','5','3','','','','','',"
                            "'',1,23"));
    // A fixed-fee box has no price or quantity of its own. Its amount is sent both as price and as
    // amount, with quantity 0, and flag1 is 0.
    QCOMPARE(lines.parts[11],
             QStringLiteral("'押金','押金',0,0,0,0,500,500,'','0','0','0','0','5','','','','','',0,11"));
    QVERIFY(lines.parts[16].startsWith(QStringLiteral("'其它费用','其它费用',0,0,0,0,20,20,''")));
}

// A line carries the item's name first and the layout's caption second. With two equal captions
// only the name and the print place, 21 against 22, still tell the lines apart, so neither may be
// derived from the caption.
void TestReceiptSave::twoItemsWithOneCaptionKeepTheirNames()
{
    EntryLayout layout = testsupport::factoryEntryLayout();
    layout.itemCaptions[layout.itemIndexOfName("电费2(度)")] = QStringLiteral("电费1(度)");
    TextFeeGrid grid = testsupport::partGrid(layout);
    for (int r = 3; r <= kGridFeeCount; ++r)
        grid.setRowShown(r, false);
    const LineParts lines = BuildFeeLines(plainHeader(), grid, layout);
    QCOMPARE(lines.count, 2);
    QVERIFY(lines.parts[1].startsWith(QStringLiteral("'电费1(度)','电费1(度)'")));
    QVERIFY2(lines.parts[6].startsWith(QStringLiteral("'电费2(度)','电费1(度)'")),
             qPrintable(lines.parts[6]));
    QVERIFY(lines.parts[6].endsWith(QStringLiteral(",1,22")));
}

// Covers both kinds of item in both kinds of grid, because a fixed fee reaches the lines from a
// header box in the part grid and from a row in the all-fees grid.
void TestReceiptSave::itemTheLayoutLacksPrintsLast_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("allFees");
    QTest::newRow("part grid, fixed-fee box") << QStringLiteral("押金") << false;
    QTest::newRow("part grid, grid row") << QStringLiteral("电费1(度)") << false;
    QTest::newRow("all fees, fixed-fee row") << QStringLiteral("押金") << true;
    QTest::newRow("all fees, metered row") << QStringLiteral("电费1(度)") << true;
}

// A custom print layout without one item: the item's line is stored in the
// last place the print templates know, after every item listed, never
// beyond them.
void TestReceiptSave::itemTheLayoutLacksPrintsLast()
{
    QFETCH(QString, item);
    QFETCH(bool, allFees);
    EntryLayout layout = testsupport::factoryEntryLayout();
    // Overwriting the name takes the item out of the layout: a lookup by its own name no longer
    // finds it. The grid is built afterwards, so it works with the changed layout.
    layout.itemNames[layout.itemIndexOfName(item)] = QStringLiteral("自定义项目");
    TextFeeGrid grid = allFees ? testsupport::allFeesGrid(layout) : testsupport::partGrid(layout);
    const int amount = layout.column(col::Amount);
    ReceiptHeader h = plainHeader();
    h.billType = allFees ? kAllFeesBill : kPartGridBill;
    // FeeItemIndex takes the item's own name, which the changed layout does not affect. A fixed
    // fee has no row in the part grid; row is then not positive, the loop below hides every row,
    // and the amount goes into the header box instead.
    const int row = grid.rowOfItem(FeeItemIndex(item));
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setRowShown(r, r == row);
    if (row > 0)
        grid.setCell(amount, row, QStringLiteral("66"));
    else
        h.fixedFees[FeeItemIndex(item)] = QStringLiteral("66");
    const LineParts lines = BuildFeeLines(h, grid, layout);
    QCOMPARE(lines.count, 1);
    // The line keeps the item's own name, not the one the layout now has in its place.
    QVERIFY2(lines.parts[1].startsWith(QStringLiteral("'%1',").arg(item)), qPrintable(lines.parts[1]));
    // Places count from 0, so kItemTableSize - 1 is the last one.
    QVERIFY2(lines.parts[1].endsWith(QStringLiteral(",%1").arg(kItemTableSize - 1)), qPrintable(lines.parts[1]));
}

void TestReceiptSave::allFeesMasterAndLines()
{
    // The all-fees grid: the fixed fees are rows; a line per shown row, with
    // flag1 0 for the fixed fees, and no line from the header.
    EntryLayout layout = testsupport::factoryEntryLayout();
    // Width -1 hides the item. It is set before the grid is built from this layout, and the hidden
    // row is why 22 lines are expected below.
    layout.itemWidths[layout.itemIndexOfName("电视费")] = -1;
    TextFeeGrid grid = testsupport::allFeesGrid(layout);
    const int amount = layout.column(col::Amount);
    grid.setCell(amount, 1, "80.00");
    // Rows 14 and 15 are the first two fixed fees, after the 13 metered rows. Row 15 gets quantity
    // and price as well, row 14 just an amount, to compare the two lines later.
    grid.setCell(layout.column(col::Qty), 15, "1");
    grid.setCell(layout.column(col::Price), 15, "500");
    grid.setCell(amount, 15, "500.00");
    grid.setCell(amount, 14, "300.05");
    ReceiptHeader h = plainHeader();
    h.billType = kAllFeesBill;
    // The header gets the same amounts as the fixed-fee rows. They must not turn into lines a
    // second time: the line count below would then be higher than the number of shown rows.
    for (int i = 0; i < kFixedFeeCount; ++i)
        h.fixedFees[i] = grid.cell(amount, grid.rowOfItem(i));
    h.totalText = QStringLiteral("880.05");
    const MasterTexts master = BuildNewMaster(h, grid, layout, QStringLiteral("张三"));
    QVERIFY2(master.values.startsWith(QStringLiteral("1,'2026-03-05','张三',0,")), qPrintable(master.values));
    const QStringList fields = master.fieldList.split(',');
    const QStringList values = master.values.split(',');
    // A single amount keeps its text, "500.00", whereas df_amt is a computed sum and comes out as
    // "80" from a cell holding "80.00".
    QCOMPARE(values[fields.indexOf("yj_amt")], QStringLiteral("300.05"));
    QCOMPARE(values[fields.indexOf("fz_amt")], QStringLiteral("500.00"));
    QCOMPARE(values[fields.indexOf("ds_amt")], QStringLiteral("0"));
    QCOMPARE(values[fields.indexOf("df_amt")], QStringLiteral("80"));

    const LineParts lines = BuildFeeLines(h, grid, layout);
    QCOMPARE(lines.count, 22); // 23 rows, one hidden
    QVERIFY2(lines.parts[13 * 5 + 1].startsWith(QStringLiteral("'押金','押金',0,0,0,0,0,300.05,''")),
             qPrintable(lines.parts[13 * 5 + 1]));
    QVERIFY(lines.parts[13 * 5 + 1].endsWith(QStringLiteral(",0,11")));
    QVERIFY2(lines.parts[14 * 5 + 1].startsWith(QStringLiteral("'房租费','房租费',0,0,0,1,500,500.00,''")),
             qPrintable(lines.parts[14 * 5 + 1]));
    QVERIFY(lines.parts[1].endsWith(QStringLiteral(",1,21")));
}

// Reads a stored row into a header and feeds that header back into an edit. Both directions have
// to agree on the columns, or opening and saving a receipt would rewrite texts nobody touched.
void TestReceiptSave::headerFromStoredMaster()
{
    // useflag "-1" has to read as moved out just like "1" does, which is why the flag is not
    // compared with the text "1".
    StoredMaster stored{{"billtype", "1"},     {"billdate", "2026-03-05"}, {"billcode", "SK-0007"},
                        {"opname", "张三"},    {"useflag", "-1"},          {"adrname", "A栋101"},
                        {"acreage", "35.5"},   {"companyname", "O'Brien"}, {"linkman", "王五"},
                        {"phone", "138"},      {"skrname", "李四"},        {"skfsname", "现金"},
                        {"shareuserqty", "3"}, {"departmentname", "一部"}, {"remark", "月结"},
                        {"wifi", "ap-1"},      {"yj_amt", "300.05"},       {"qt_amt", "20"}};
    const ReceiptHeader h = HeaderFromStored(stored);
    QCOMPARE(h.billType, kAllFeesBill);
    QCOMPARE(h.billDate, QDate(2026, 3, 5));
    // The outer parentheses are needed: without them the preprocessor would take the commas inside
    // the braces as further arguments of QCOMPARE.
    QCOMPARE((QStringList{h.billCode, h.opname, h.adrname, h.acreage, h.companyname, h.linkman, h.phone,
                          h.skrname, h.skfsname, h.shareuserqty, h.departmentname, h.remark, h.wifi}),
             (QStringList{"SK-0007", "张三", "A栋101", "35.5", "O'Brien", "王五", "138", "李四", "现金", "3",
                          "一部", "月结", "ap-1"}));
    QVERIFY(h.moveOut);
    QCOMPARE(h.fixedFees[0], QStringLiteral("300.05"));
    QCOMPARE(h.fixedFees[9], QStringLiteral("20"));
    // A column the stored row lacks gives an empty text, not "0".
    QCOMPARE(h.fixedFees[1], QString());
    // An unchanged header read back gives an edit that changes no header column.
    const MasterTexts edit = BuildEditMaster(h, testsupport::partGrid(testsupport::factoryEntryLayout()),
                                             testsupport::factoryEntryLayout(), stored);
    QVERIFY2(!edit.values.contains(QStringLiteral("yj_amt=")) &&
                 !edit.values.contains(QStringLiteral("qt_amt=")) &&
                 !edit.values.contains(QStringLiteral("adrname=")),
             qPrintable(edit.values));
    stored.insert("billtype", "0");
    stored.insert("useflag", "0");
    QCOMPARE(HeaderFromStored(stored).billType, kPartGridBill);
    QVERIFY(!HeaderFromStored(stored).moveOut);
}

// Sale id 0 makes the request a new receipt: the third master text is "1" and the fourth "0". The
// master array is read by position, so its texts must keep their places.
void TestReceiptSave::fourNewLinesRequest()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = twoRowGrid(layout);
    ReceiptHeader h = plainHeader();
    h.fixedFees[0] = QStringLiteral("500");
    h.fixedFees[9] = QStringLiteral("20");
    const MasterTexts master = BuildNewMaster(h, grid, layout, QStringLiteral("张三"));
    const LineParts lines = BuildFeeLines(h, grid, layout);
    const EditBillRequest r =
        BuildEditBillRequest(0, master, 7, QString(), lines.parts, lines.count, QStringList(), 0);
    QCOMPARE(r.master.count(), 10);
    QCOMPARE(r.master.text(0), QStringLiteral("0"));
    QCOMPARE(r.master.text(1), QStringLiteral("0"));
    QCOMPARE(r.master.text(2), QStringLiteral("1"));
    QCOMPARE(r.master.text(3), QStringLiteral("0"));
    QCOMPARE(r.master.text(4), QStringLiteral("saleid"));
    QCOMPARE(r.master.text(5), master.fieldList);
    QCOMPARE(r.master.text(6), master.values);
    QCOMPARE(r.master.text(7), QStringLiteral("7"));
    QCOMPARE(r.master.text(8), QString());
    QCOMPARE(r.master.text(9), QStringLiteral("1"));
    // The count arrays hold one entry even when nothing is to be done, as the "0" for updates and
    // deletes shows, while the matching row arrays are then empty.
    QCOMPARE(r.insertCounts.count(), 1);
    QCOMPARE(r.insertCounts.text(0), QStringLiteral("4"));
    QCOMPARE(r.insertRows.count(), 20);
    // Checks the four fixed texts of each group of five. The values at line * 5 + 1 differ per
    // line and are checked in feeLines.
    for (int line = 0; line < 4; ++line) {
        QCOMPARE(r.insertRows.text(line * 5), kDetailFieldList);
        QCOMPARE(r.insertRows.text(line * 5 + 2), QStringLiteral("saledetailid=0"));
        QCOMPARE(r.insertRows.text(line * 5 + 3), QString());
        QCOMPARE(r.insertRows.text(line * 5 + 4), QStringLiteral("saledetailid"));
    }
    QCOMPARE(r.updateCounts.text(0), QStringLiteral("0"));
    QCOMPARE(r.updateRows.count(), 0);
    QCOMPARE(r.deleteCounts.text(0), QStringLiteral("0"));
    QCOMPARE(r.deleteRows.count(), 0);
}

// An edit replaces its lines: the old ones are deleted by their ids and all present ones inserted
// as new. Two grid rows and three fixed fees make 5 lines and 25 texts, against 3 deletes of one
// text each.
void TestReceiptSave::editOfSale57Request()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = twoRowGrid(layout);
    ReceiptHeader h = plainHeader();
    h.fixedFees[0] = QStringLiteral("500");
    h.fixedFees[1] = QStringLiteral("800");
    h.fixedFees[9] = QStringLiteral("20");
    const StoredMaster stored{{"billdate", "2026-03-05"}, {"billcode", kDefaultCodeText},
                              {"adrname", "A栋101"},      {"acreage", "0"},
                              {"shareuserqty", "1"},      {"useflag", "0"}};
    const MasterTexts master = BuildEditMaster(h, grid, layout, stored);
    const LineParts lines = BuildFeeLines(h, grid, layout);
    const QStringList deletes{"saledetailid=301", "saledetailid=302", "saledetailid=305"};
    const EditBillRequest r =
        BuildEditBillRequest(57, master, 7, kDefaultCodeText, lines.parts, lines.count, deletes, 3);
    QCOMPARE(r.master.text(2), QStringLiteral("2"));
    QCOMPARE(r.master.text(3), QStringLiteral("57"));
    // The field list is empty for an edit, but its place is kept so that the values stay the
    // seventh text.
    QCOMPARE(r.master.text(5), QString());
    QCOMPARE(r.master.text(6), master.values);
    QCOMPARE(r.insertCounts.text(0), QStringLiteral("5"));
    QCOMPARE(r.insertRows.count(), 25);
    QCOMPARE(r.deleteCounts.text(0), QStringLiteral("3"));
    QCOMPARE(r.deleteRows.count(), 3);
    QCOMPARE(r.deleteRows.text(0), QStringLiteral("saledetailid=301"));
    QCOMPARE(r.deleteRows.text(2), QStringLiteral("saledetailid=305"));
}

void TestReceiptSave::editRequestCarriesItsBase()
{
    // No lines and no deletes are passed below, so the checks concern the master array alone.
    const MasterTexts master{QString(), QStringLiteral("companyname='x'")};
    // An edit: its base is the master's eleventh text.
    EditBillRequest r = BuildEditBillRequest(57, master, 7, QString(), {}, 0, {}, 0, QStringLiteral("3"));
    QCOMPARE(r.master.count(), 11);
    QCOMPARE(r.master.text(10), QStringLiteral("3"));
    // A receipt loaded without a count, and a new one, send ten.
    r = BuildEditBillRequest(57, master, 7, QString(), {}, 0, {}, 0, QString());
    QCOMPARE(r.master.count(), 10);
    // A base is passed here too, but with sale id 0 it is left out.
    r = BuildEditBillRequest(0, master, 7, QString(), {}, 0, {}, 0, QStringLiteral("3"));
    QCOMPARE(r.master.count(), 10);
}

// An apostrophe inside a text is doubled, as SQL requires, so that it does not end the quoted
// value early. This holds for the payer and the operator name, in a new master and in an edit.
void TestReceiptSave::apostropheInPayer()
{
    const EntryLayout layout = testsupport::factoryEntryLayout();
    const TextFeeGrid grid = testsupport::partGrid(layout);
    ReceiptHeader h = plainHeader();
    h.companyname = QStringLiteral("O'Brien & Co");
    const MasterTexts fresh = BuildNewMaster(h, grid, layout, QStringLiteral("D'Arcy"));
    QVERIFY(fresh.values.contains(QStringLiteral("'O''Brien & Co'")));
    QVERIFY(fresh.values.contains(QStringLiteral("'D''Arcy'")));
    const MasterTexts edited = BuildEditMaster(h, grid, layout, StoredMaster{{"companyname", "x"}});
    QVERIFY(edited.values.contains(QStringLiteral("companyname='O''Brien & Co'")));
    // The quoting is done once, by the master builder. The request has to pass the text on as it
    // is: doubling again would store two apostrophes.
    const EditBillRequest r = BuildEditBillRequest(57, edited, 7, QString(), {}, 0, {}, 0);
    QVERIFY(r.master.text(6).contains(QStringLiteral("'O''Brien & Co'")));
}

void TestReceiptSave::nonNumericCell_data()
{
    QTest::addColumn<int>("badRow1");
    QTest::addColumn<QString>("caption1");
    QTest::addColumn<int>("badRow2");
    QTest::addColumn<QString>("caption2");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    // Row 2 is hidden by the test and is still reported ahead of row 5, so the search covers
    // hidden rows and goes from top to bottom.
    QTest::newRow("first row reported") << 5 << col::Last << 2 << col::Qty << 2 << col::Qty;
    // Both bad cells are in row 4. The leftmost column wins, whichever cell was filled first.
    QTest::newRow("within a row 本月计数 before 单价")
        << 4 << col::Price << 4 << col::Current << 4 << col::Current;
    // Row -1 stands for "nothing found"; the caption is then not looked at.
    QTest::newRow("rate and remark never stop") << 4 << col::Rate << 6 << col::Remark << -1 << QString();
}

void TestReceiptSave::nonNumericCell()
{
    QFETCH(int, badRow1);
    QFETCH(QString, caption1);
    QFETCH(int, badRow2);
    QFETCH(QString, caption2);
    const EntryLayout layout = testsupport::factoryEntryLayout();
    TextFeeGrid grid = testsupport::partGrid(layout);
    grid.setRowShown(2, false);
    grid.setCell(layout.column(caption1), badRow1, "x1");
    grid.setCell(layout.column(caption2), badRow2, "y");
    int foundRow = -1, foundColumn = -1;
    const bool found = FindNonNumericCell(grid, layout, &foundRow, &foundColumn);
    QFETCH(int, row);
    QFETCH(QString, caption);
    // The expected row doubles as the expected result: a positive row means a bad cell must be
    // found.
    QCOMPARE(found, row > 0);
    if (found) {
        QCOMPARE(foundRow, row);
        QCOMPARE(layout.colDefaultCaptions.value(foundColumn), caption);
    }
}

// A reply is message, id, code. A message means Refused whatever the id is; no message and a
// positive id means Stored; no message with id 0 or an unreadable one means ProbablyStored, since
// nothing was refused but no id confirms the new bill.
void TestReceiptSave::reply_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("idReadable");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<EditBillReply::NewBill>("newBill");
    using B = EditBillReply::NewBill;
    QTest::newRow("saved") << QStringList{"", "57", "SK-1"} << "" << true << 57 << "SK-1" << B::Stored;
    QTest::newRow("refused") << QStringList{"单据编号已存在！", "0", ""} << "单据编号已存在！" << true << 0
                             << "" << B::Refused;
    // This reply stops after the id. The missing code has to read as an empty text.
    QTest::newRow("unreadable id") << QStringList{"", "x"} << "" << false << 0 << "" << B::ProbablyStored;
    QTest::newRow("refused with an unreadable id")
        << QStringList{"单据已被删除！", ""} << "单据已被删除！" << false << 0 << "" << B::Refused;
    QTest::newRow("id 0") << QStringList{"", "0", ""} << "" << true << 0 << "" << B::ProbablyStored;
}

void TestReceiptSave::reply()
{
    QFETCH(QStringList, reply);
    const EditBillReply r = ReadEditBillReply(connection::JsonArray(reply));
    QTEST(r.message, "message");
    QTEST(r.idReadable, "idReadable");
    // With an unreadable id the 0 in the table is just a filler, so the id is compared only when
    // it could be read.
    if (r.idReadable)
        QTEST(r.id, "id");
    QTEST(r.billCode, "code");
    QTEST(r.newBill(), "newBill");
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file has to be
// included after it because the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestReceiptSave)
#include "tst_receipt_save.moc"
