// A service bill without its widgets: line amounts through the amount
// formula, the total and its capital figures, the checks of a save in their
// order, and the texts and arrays that a new and an edited bill send.

#include "client/receipts/service/service_bill.h"

#include <QtTest>

using service::ServiceHeader;
using service::ServiceLine;

// Exact texts are what these tests pin: each builds its own input with line() and header(), calls
// one or a few plain functions and compares the result literally, so quoting, column order and
// trailing zeros all count. The functions follow a save: line amounts, the total over the lines,
// the checks, then the master and line texts that go into one request. The tests share no changing
// state and can run in any order. The vector of lines is registered with the meta-type system
// because QTest carries it as a typed data column.
Q_DECLARE_METATYPE(ServiceLine)
Q_DECLARE_METATYPE(QVector<ServiceLine>)

namespace {

// Fills just the four fields the amount, total and checks depend on; the rest keep their defaults.
// Without the last argument the amount is a null string, which suits tests that compute it.
ServiceLine line(const QString& code, const QString& qty, const QString& price,
                 const QString& amount = QString())
{
    ServiceLine l;
    l[service::Code] = code;
    l[service::Qty] = qty;
    l[service::Price] = price;
    l[service::Amount] = amount;
    return l;
}

// A baseline whose parts agree: a total of 15 with its capitals, and an area that is a number. A
// test overwrites the fields it is about, so a failure points at those.
ServiceHeader header()
{
    ServiceHeader h;
    h.billDate = QDate(2026, 3, 5);
    // newMaster expects neither this text nor a billcode column in what a new bill sends.
    h.billCode = QStringLiteral("系统默认编号");
    h.adrname = QStringLiteral("A栋101");
    h.acreage = QStringLiteral("35.5");
    h.totalText = QStringLiteral("15");
    h.capitals = QStringLiteral("壹拾伍元整");
    return h;
}

// Quantity times unit price, the formula text that LineAmount evaluates with the field captions as
// its variables.
const QString kFormula = QStringLiteral("数量*单价");

} // namespace

// QtTest runs a slot ending in _data first and then the slot of the same name once for each row.
// QTEST compares a result with the column named in its second argument, so column names and types
// must match between the two slots.
class TestServiceBill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineAmounts_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("amtPoint");
        QTest::addColumn<QString>("amount");
        // 3 * 2.5 = 7.5, padded to the three decimals asked for.
        QTest::newRow("3 x 2.5, three decimals") << "3"
                                                 << "2.5" << 3 << "7.500";
        // With 5 as the decimals setting nothing is padded: the same product stays 7.5, not
        // 7.50000.
        QTest::newRow("3 x 2.5, general format") << "3"
                                                 << "2.5" << 5 << "7.5";
        // Text that is no number does not make the formula fail: 0 * 5 is written as 0.00 and the
        // call still returns true. Refusing such text is left to CheckBill.
        QTest::newRow("quantity that is no number counts 0") << "abc"
                                                             << "5" << 2 << "0.00";
        QTest::newRow("empty price counts 0") << "2"
                                              << "" << 2 << "0.00";
        QTest::newRow("negative price") << "2"
                                        << "-5" << 2 << "-10.00";
        // The double nearest to 1.005 lies slightly below it, so formatting it directly with two
        // decimals would give 1.00. The expected 1.01 holds the rounding to the decimal value as
        // typed.
        QTest::newRow("half a cent rounds away from zero") << "1"
                                                           << "1.005" << 2 << "1.01";
    }

    void lineAmounts()
    {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(int, amtPoint);
        // A starting text no row expects, so a call that returned true without writing would fail
        // the comparison.
        QString amount = QStringLiteral("untouched");
        QVERIFY(service::LineAmount(line("S1", qty, price), kFormula, amtPoint, &amount));
        QTEST(amount, "amount");
    }

    void aFormulaWithoutValueLeavesTheAmount()
    {
        QString amount = QStringLiteral("9");
        // Two operators in a row cannot be evaluated: the call returns false and the 9 already
        // there must survive.
        QVERIFY(!service::LineAmount(line("S1", "2", "3"), QStringLiteral("数量*/单价"), 2, &amount));
        QCOMPARE(amount, QStringLiteral("9"));
        // A new line starts with quantity 1 where the formula uses the quantity, and with 0 where
        // it has the price alone.
        QCOMPARE(service::DefaultQuantity(kFormula), QStringLiteral("1"));
        QCOMPARE(service::DefaultQuantity(QStringLiteral("单价")), QStringLiteral("0"));
    }

    void itemSearch()
    {
        // No typed text gives no condition at all, rather than a pattern that matches everything.
        QCOMPARE(service::GoodsSearchCondition(QString()), QString());
        // The quote is doubled in all four patterns; a single one would end the SQL string early.
        QCOMPARE(service::GoodsSearchCondition(QStringLiteral("O'1")),
                 QStringLiteral("(tablecode like '%O''1%' or name like '%O''1%' or namecode like '%O''1%' or "
                                "goodsmodal like '%O''1%')"));
    }

    void totals_data()
    {
        QTest::addColumn<QVector<ServiceLine>>("lines");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("capitals");
        QTest::newRow("empty grid") << QVector<ServiceLine>{} << "0"
                                    << "零元整";
        // The 5 on the line without a code is not added, and 10.50 loses its trailing zero in the
        // total text.
        QTest::newRow("lines without 编号 are left out")
            << QVector<ServiceLine>{line("S1", "1", "10", "10.50"), line("", "1", "5", "5")} << "10.5"
            << "壹拾元伍角";
        QTest::newRow("negative line")
            << QVector<ServiceLine>{line("S1", "1", "20", "20"), line("S2", "-1", "7.9", "-7.9")} << "12.1"
            << "壹拾贰元壹角";
        // The run of zeros between the thousands and the fen is spoken as a single 零, and the
        // empty jiao place adds no second one.
        QTest::newRow("capital figures with zeros")
            << QVector<ServiceLine>{line("S1", "1", "12000.07", "12000.07")} << "12000.07"
            << "壹万贰仟元零柒分";
        // Only an empty code takes a line out of the sum. A single blank is not trimmed away, so
        // its 1.05 counts.
        QTest::newRow("a blank code is in use")
            << QVector<ServiceLine>{line(" ", "1", "1.05", "1.05")} << "1.05"
            << "壹元零伍分";
        // 1.001 + 1.001 = 2.002, held to 2.00 and shown as 2, so digits and capitals state the
        // same sum.
        QTest::newRow("three decimals held to the fen")
            << QVector<ServiceLine>{line("S1", "1", "1.001", "1.001"), line("S2", "1", "1.001", "1.001")}
            << "2"
            << "贰元整";
        // The sum is rounded, not the lines: 1.003 + 1.003 = 2.006 gives 2.01, while rounding each
        // line first would give 2.00.
        QTest::newRow("four decimals rounded to the fen")
            << QVector<ServiceLine>{line("S1", "1", "1.003", "1.0030"), line("S2", "1", "1.003", "1.0030")}
            << "2.01"
            << "贰元零壹分";
    }

    void totals()
    {
        QFETCH(QVector<ServiceLine>, lines);
        const service::BillTotal t = service::CalcBillTotal(lines);
        QTEST(t.totalText, "totalText");
        QTEST(t.capitals, "capitals");
    }

    // An empty message means the bill passes. Where a line is at fault, the line column counts
    // from 0 while the message counts from 1; both line and field are -1 when the fault is not in
    // a line. The focus column holds the numeric value of BillCheck's focus: 1 goes with the code,
    // 2 with the room, 3 with the grid and 0 with no place to go.
    void checks_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("allowNegative");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("billCode");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QVector<ServiceLine>>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("field");

        const QVector<ServiceLine> good{line("S1", "1", "15", "15")};
        // The room is empty and the total negative as well, so this row fails if any of those
        // checks moves ahead of the right.
        QTest::newRow("no right, before anything else")
            << false << false << false << ""
            << ""
            << "-1" << good
            << "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
               "服务开单中添加【新增】权限！"
            << 0 << -1 << -1;
        QTest::newRow("an edit needs its code") << true << false << true << ""
                                                << "A"
                                                << "15" << good << "单据编号不能为空！" << 1 << -1 << -1;
        // Same empty code as the row above, but not editing: the check passes.
        QTest::newRow("a new bill may leave it to the server") << false << false << true << ""
                                                               << "A"
                                                               << "15" << good << "" << 0 << -1 << -1;
        QTest::newRow("room") << false << false << true << "x"
                              << ""
                              << "15" << good << "房间地址不能为空！" << 2 << -1 << -1;
        QTest::newRow("negative total") << false << false << true << "x"
                                        << "A"
                                        << "-5" << good << "总金额不能为负！" << 0 << -1 << -1;
        QTest::newRow("negative total allowed") << false << true << true << "x"
                                                << "A"
                                                << "-5" << good << "" << 0 << -1 << -1;
        // The first line has no code, so its letters are not looked at. In the second, at index 1,
        // the missing price is reported even though an amount of 30 is filled in.
        QTest::newRow("empty price before a filled amount")
            << false << false << true << "x"
            << "A"
            << "15" << QVector<ServiceLine>{line("", "x", "x"), line("S1", "2", "", "30")}
            << "第2行，单价不能为空！" << 3 << 1 << int(service::Price);
        // A blank is not treated as empty: it gets the "should be a number" message, not the "must
        // not be empty" one.
        QTest::newRow("a blank is no number") << false << false << true << "x"
                                              << "A"
                                              << "15" << QVector<ServiceLine>{line("S1", " ", "1", "1")}
                                              << "第1行，份数应为数字！" << 3 << 0 << int(service::Qty);
        QTest::newRow("group separator") << false << false << true << "x"
                                         << "A"
                                         << "15" << QVector<ServiceLine>{line("S1", "1", "1,000", "1")}
                                         << "第1行，单价应为数字！" << 3 << 0 << int(service::Price);
        QTest::newRow("negative quantity") << false << false << true << "x"
                                           << "A"
                                           << "15" << QVector<ServiceLine>{line("S1", "-1", "1", "-1")}
                                           << "第1行，份数不能为负！" << 3 << 0 << int(service::Qty);
        // Allowing negatives lifts only the sign check: -1 passes in the first line, and abc in
        // the second is still refused.
        QTest::newRow("negative quantity allowed, letters not")
            << false << true << true << "x"
            << "A"
            << "15" << QVector<ServiceLine>{line("S1", "-1", "1", "-1"), line("S2", "abc", "1", "1")}
            << "第2行，份数应为数字！" << 3 << 1 << int(service::Qty);
        QTest::newRow("only the first bad row")
            << false << false << true << "x"
            << "A"
            << "15" << QVector<ServiceLine>{line("S1", "1", "", "1"), line("S2", "", "1", "1")}
            << "第1行，单价不能为空！" << 3 << 0 << int(service::Price);
        // Each line stands exactly at the largest value the message names; only their sum,
        // 19999999999999.98, goes over it.
        QTest::newRow("a total beyond what the database holds")
            << false << false << true << "x"
            << "A"
            << "19999999999999.98"
            << QVector<ServiceLine>{line("S1", "1", "9999999999999.99", "9999999999999.99"),
                                    line("S2", "1", "9999999999999.99", "9999999999999.99")}
            << "总金额超出范围，不能大于9999999999999.99！" << 0 << -1 << -1;
        // 1e20 reads as a valid number, so it is refused for its size and not as text.
        QTest::newRow("a price beyond what the database holds")
            << false << false << true << "x"
            << "A"
            << "15" << QVector<ServiceLine>{line("S1", "1", "1e20", "1e20")}
            << "第1行，单价超出范围，不能大于9999999999999.99！" << 3 << 0 << int(service::Price);
        // The limit applies to the magnitude: -20000000000000 is refused even with negatives
        // allowed, with the same wording as a value too large.
        QTest::newRow("a negative quantity beyond, negatives allowed")
            << false << true << true << "x"
            << "A"
            << "15" << QVector<ServiceLine>{line("S1", "-20000000000000", "1", "1")}
            << "第1行，份数超出范围，不能大于9999999999999.99！" << 3 << 0 << int(service::Qty);
        // Lines without a code do not count as details, so a grid holding only such a line is told
        // as empty.
        QTest::newRow("no line in use")
            << false << false << true << "x"
            << "A"
            << "0" << QVector<ServiceLine>{line("", "1", "1", "1")} << "服务明细不能为空！" << 0 << -1 << -1;
    }

    // An area beyond what the database holds is refused naming 房间面积.
    void areaBeyondTheDatabase()
    {
        ServiceHeader h = header();
        h.acreage = QStringLiteral("1e20");
        // The last three arguments are editing, negatives allowed and the right to save;
        // everything but the area is valid.
        const service::BillCheck c = service::CheckBill(h, {line("S1", "1", "15", "15")},
                                                        service::LineDefaultCaptions(), false, false, true);
        QCOMPARE(c.message, QStringLiteral("房间面积超出范围，不能大于9999999999999.99！"));
        QCOMPARE(c.focus, service::BillCheck::Area);
    }

    void checks()
    {
        QFETCH(bool, editing);
        QFETCH(bool, allowNegative);
        QFETCH(bool, right);
        QFETCH(QVector<ServiceLine>, lines);
        QFETCH(QString, billCode);
        QFETCH(QString, room);
        QFETCH(QString, total);
        ServiceHeader h = header();
        h.billCode = billCode;
        h.adrname = room;
        // The total comes from the row and is not summed from its lines, which lets a row pair a
        // total of -5 with a good line of 15.
        h.totalText = total;
        // The grid's own caption of 数量 is quoted.
        QStringList captions = service::LineDefaultCaptions();
        captions[service::Qty] = QStringLiteral("份数");
        const service::BillCheck c = service::CheckBill(h, lines, captions, editing, allowNegative, right);
        QTEST(c.message, "message");
        QTEST(int(c.focus), "focus");
        QTEST(c.line, "line");
        QTEST(c.field, "field");
    }

    void newMaster()
    {
        ServiceHeader h = header();
        h.linkman = QStringLiteral("O'Hara");
        h.departmentname = QStringLiteral("物业部");
        // A decimal comma is no number here, so the area is sent as 0.
        h.acreage = QStringLiteral("12,5");
        const receipts::MasterTexts m = service::BuildNewMaster(h, QStringLiteral("张三"));
        // Columns for fields left empty, such as the remark, are expected to be absent, so names
        // and values must be built in step.
        QCOMPARE(m.fieldList,
                 QStringLiteral("billtype,billdate,opname,adrname,acreage,linkman,departmentname,"
                                "totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1"));
        // Amounts and area go unquoted, texts quoted with inner quotes doubled. The ten closing
        // values are the digits of 15.00 from the lowest place up, 0, 0, 5, 1, and empty text for
        // the places above.
        QCOMPARE(m.values,
                 QStringLiteral("0,'2026-03-05','张三','A栋101',0,'O''Hara','物业部',15,'壹拾伍元整',"
                                "'0','0','5','1','','','','','',''"));
    }

    void editMaster_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("setStart");
        // Expected at the end of every row: the total, its capitals and its digits are written
        // whether or not they changed.
        const QString tail = QStringLiteral("totalamt=15,cnamt='壹拾伍元整',f1='0',j1='0',y1='5',s1='1',b1=''"
                                            ",q1='',w1='',sw1='',bw1='',qw1=''");
        QTest::newRow("nothing changed still writes the amounts") << "" << tail;
        // Changes are found by comparing text, so 35.50 differs from 35.5 although the numbers are
        // equal.
        QTest::newRow("area 35.50 over 35.5 is a change") << "acreage"
                                                          << "acreage=35.50," + tail;
        // Three changes at once fix the order of the assignments, which does not depend on the
        // order the test sets them in.
        QTest::newRow("department between fwrname and remark")
            << "department"
            << "fwrname='李四',departmentname='工程部',remark='r''1'," + tail;
        QTest::newRow("date and code") << "date"
                                       << "billdate='2026-03-06',billcode='FW0002'," + tail;
    }

    void editMaster()
    {
        QFETCH(QString, change);
        service::StoredMaster stored{{"billdate", "2026-03-05 00:00:00"},
                                     {"billcode", "FW0001"},
                                     {"adrname", "A栋101"},
                                     {"acreage", "35.5"},
                                     {"fwrname", ""},
                                     {"departmentname", "物业部"},
                                     {"remark", ""}};
        // Starting from the stored values makes every untouched field compare equal, so only what
        // is changed below may appear in the result.
        ServiceHeader h = service::HeaderFromStored(stored);
        // The stored text carries a time of day; the header keeps the date alone.
        QCOMPARE(h.billDate, QDate(2026, 3, 5));
        h.totalText = QStringLiteral("15");
        h.capitals = QStringLiteral("壹拾伍元整");
        if (change == QLatin1String("acreage"))
            h.acreage = QStringLiteral("35.50");
        if (change == QLatin1String("department")) {
            h.fwrname = QStringLiteral("李四");
            h.departmentname = QStringLiteral("工程部");
            h.remark = QStringLiteral("r'1");
        }
        if (change == QLatin1String("date")) {
            h.billDate = QDate(2026, 3, 6);
            h.billCode = QStringLiteral("FW0002");
        }
        const receipts::MasterTexts m = service::BuildEditMaster(h, stored);
        // An edit sends its assignments in values, so there is no separate list of columns as for
        // a new bill.
        QVERIFY(m.fieldList.isEmpty());
        QTEST(m.values, "setStart");
    }

    void newBillRequest()
    {
        ServiceLine a = line("S01", "2", "50", "100");
        a[service::Name] = QStringLiteral("保洁");
        a[service::Unit] = QStringLiteral("次");
        // The digits of 100.00 run from the lowest place: four zeros, then 1, then five empty
        // places.
        QCOMPARE(service::LineValueList(a),
                 QStringLiteral("'S01','保洁','','','次',2,50,100,'','0','0','0','0','1','','','','',''"));
        // The middle line has no code and is dropped: two lines remain, each adding five strings,
        // hence a count of 2 and ten parts.
        const receipts::LineParts parts =
            service::BuildLineParts({a, line("", "1", "1"), line("S02", "1", "3", "3")});
        QCOMPARE(parts.count, 2);
        QCOMPARE(parts.parts.size(), 10);
        QCOMPARE(parts.parts.mid(0, 5), (QStringList{service::kLineFieldList, service::LineValueList(a),
                                                     "servicedetailid=0", "", "servicedetailid"}));
        // Stored line ids 5 and 6 are passed on purpose with bill id 0: a new bill has nothing to
        // replace, so the delete count must stay 0.
        const receipts::EditBillRequest r = service::BuildServiceEditBill(
            0, {QStringLiteral("f"), QStringLiteral("v")}, 7, QString(), parts, {5, 6});
        // The third value is 1 for a new bill and 2 for an edit, and the fourth is the bill id.
        QCOMPARE(r.master.values(), (QStringList{"0", "2", "1", "0", "serviceid", "f", "v", "7", "", "1"}));
        QCOMPARE(r.insertCounts.values(), QStringList{"2"});
        QCOMPARE(r.updateCounts.values(), QStringList{"0"});
        QCOMPARE(r.deleteCounts.values(), QStringList{"0"});
        // Null, not merely empty: a new bill carries no update or delete rows at all, unlike the
        // edited bill in the next test.
        QVERIFY(r.updateRows.isNull());
        QVERIFY(r.deleteRows.isNull());
    }

    // Lines are never matched up one by one: the two current lines are inserted and all three
    // stored ones deleted by id, with an update count of 0. A caller must therefore pass the ids
    // of all the stored lines, or the ones left out would stay beside the new lines.
    void editedBillReplacesItsLines()
    {
        const receipts::LineParts parts =
            service::BuildLineParts({line("S01", "1", "1", "1"), line("S02", "1", "2", "2")});
        const receipts::EditBillRequest r = service::BuildServiceEditBill(
            41, {QString(), QStringLiteral("totalamt=3")}, 7, "FW1", parts, {11, 12, 13});
        QCOMPARE(r.master.values(),
                 (QStringList{"0", "2", "2", "41", "serviceid", "", "totalamt=3", "7", "FW1", "1"}));
        QCOMPARE(r.insertCounts.values(), QStringList{"2"});
        QCOMPARE(r.deleteCounts.values(), QStringList{"3"});
        // Present but empty, which differs from the null array of a new bill; a check of the
        // contents alone would miss the difference.
        QVERIFY(!r.updateRows.isNull());
        QVERIFY(r.updateRows.values().isEmpty());
        QCOMPARE(r.deleteRows.values(),
                 (QStringList{"servicedetailid=11", "servicedetailid=12", "servicedetailid=13"}));
    }
};

// Runs without an application object, so a test added here must not need widgets or an event loop.
QTEST_APPLESS_MAIN(TestServiceBill)
#include "tst_service_bill.moc"
