// The condition texts and the total row of the report windows, without
// widgets: what "查询" makes of the panel, what every fill adds for the
// operator's rights and the bill state, the fee-item condition and the
// sums of the total row.
#include "client/common/globals.h"
#include "client/receipts/reports/report_conditions.h"

#include <QtTest>

using namespace reports;

// Pins the exact SQL text and total figures that the report functions produce, with no server
// behind them. A slot ending in _data registers named rows, and the slot of the same name runs
// once per row, fetches the columns and compares whole strings, so clause order, blanks and
// doubled quotes all count. The text grows in steps: the panel gives the first conditions, the
// fill appends rights and bill state, and the fee-line report adds rooms, items and a zero filter.
// The two registrations let the kind and the panel travel as test columns.
Q_DECLARE_METATYPE(reports::ReportKind)
Q_DECLARE_METATYPE(reports::ReportPanel)

class TestReportConditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panelCondition_data()
    {
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<ReportPanel>("panel");
        QTest::addColumn<QString>("condition");

        // Both ends belong to the range: 1 March gives >= and 31 March gives <=, each compared as
        // yyyy-MM-dd text, so a time of day stored on the last date cannot push a receipt out.
        const QDate from(2024, 3, 1), to(2024, 3, 31);
        ReportPanel dates;
        dates.billDate = {true, from, to};
        dates.voidDate = {true, from, to};
        QTest::newRow("issue and void dates of the receipt under b")
            << ReportKind::FeeLines << dates
            << " and convert(nvarchar,b.billdate,23)>='2024-03-01' and "
               "convert(nvarchar,b.billdate,23)<='2024-03-31'"
               " and convert(nvarchar,b.zfdate,23)>='2024-03-01' and "
               "convert(nvarchar,b.zfdate,23)<='2024-03-31'";
        // The alias depends on the report: line reports reach the receipt as b, summaries as a.
        // The same panel therefore has to give two different texts.
        QTest::newRow("the same under a in the summaries")
            << ReportKind::ReceiptTotals << dates
            << " and convert(nvarchar,a.billdate,23)>='2024-03-01' and "
               "convert(nvarchar,a.billdate,23)<='2024-03-31'"
               " and convert(nvarchar,a.zfdate,23)>='2024-03-01' and "
               "convert(nvarchar,a.zfdate,23)<='2024-03-31'";

        ReportPanel texts;
        texts.payer = {true, "5'A"};
        texts.billCode = {true, QString()}; // ticked, nothing typed
        texts.collector = {false, "李四"};  // typed, not ticked
        texts.issuer = {true, " 张 "};
        // The payer is sought in two columns, and the brackets around that "or" matter: without
        // them the second half would bypass the conditions joined before it.
        QTest::newRow("quote doubled in both payer columns, blanks kept, empty and unticked rows left out")
            << ReportKind::ServiceTotals << texts
            << " and a.opname like '% 张 %' and (a.companyname like '%5''A%' or a.linkman like '%5''A%')";

        // The fields are filled in another order than the text lists them. The expected order is
        // auditor, voider, department, charge type, service person, whatever order the panel was
        // set in.
        ReportPanel order;
        order.chargeType = {true, "现金"};
        order.department = {true, "财务部"};
        order.voider = {true, "王"};
        order.auditor = {true, "赵"};
        order.servicePerson = {true, "吴"};
        QTest::newRow("rows in the report's order, service person last")
            << ReportKind::ServiceTotals << order
            << " and a.empname like '%赵%' and a.zfname like '%王%' and a.departmentname like '%财务部%'"
               " and a.skfsname like '%现金%' and a.fwrname like '%吴%'";
        QTest::newRow("no service person in a receipt report")
            << ReportKind::ReceiptTotals << order
            << " and a.empname like '%赵%' and a.zfname like "
               "'%王%' and a.departmentname like '%财务部%'"
               " and a.skfsname like '%现金%'";

        // Index 0 adds nothing for either box. For the deposit, 1 leaves it out and 2 keeps
        // nothing else; for the move-out, 1 asks for useflag=0 and 2 for useflag=1. A line report
        // tests the item name, a receipt summary the deposit amount.
        ReportPanel deposit;
        deposit.depositOn = true;
        deposit.depositIndex = 1;
        deposit.moveOutOn = true;
        deposit.moveOutIndex = 2;
        QTest::newRow("lines without deposit, move-out receipts only")
            << ReportKind::FeeLines << deposit << " and a.defaultname<>'押金' and b.useflag=1";
        QTest::newRow("receipts without deposit, move-out only")
            << ReportKind::ReceiptTotals << deposit << " and a.yj_amt=0 and a.useflag=1";
        // Each row took its own copy of the panel when it was added, so changing the same variable
        // here leaves the earlier rows as they were.
        deposit.depositIndex = 2;
        deposit.moveOutIndex = 1;
        QTest::newRow("deposit lines only, no move-out")
            << ReportKind::FeeLines << deposit << " and a.defaultname='押金' and b.useflag=0";
        deposit.depositIndex = 0;
        deposit.moveOutIndex = 0;
        QTest::newRow("包含 adds nothing") << ReportKind::FeeLines << deposit << "";
        deposit.depositOn = false;
        deposit.depositIndex = 2;
        QTest::newRow("unticked deposit adds nothing") << ReportKind::ReceiptTotals << deposit << "";

        // The item condition is an exists over the bill's lines, not a test of the listed line, so
        // a bill with one matching line brings all its lines into the report.
        ReportPanel item;
        item.itemCode = {true, "S0"};
        QTest::newRow("item code alone") << ReportKind::ServiceLines << item
                                         << " and exists(select 1 from ss_servicedetail y where "
                                            "a.serviceid=y.serviceid and ( y.tablecode like "
                                            "'%S0%' ))";
        // Code and name share one subquery, so a single line must match both. Two separate
        // subqueries would also accept a bill whose code and name match on different lines.
        item.itemName = {true, "洗'衣"};
        QTest::newRow("item code and name on one line")
            << ReportKind::ServiceLines << item
            << " and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and ( y.tablecode "
               "like "
               "'%S0%' and y.name like '%洗''衣%' ))";
        // A ticked but empty code must vanish together with its " and ", or the bracket would open
        // with a dangling operator.
        item.itemCode = {true, QString()};
        QTest::newRow("empty item code, name alone")
            << ReportKind::ServiceLines << item
            << " and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and ( y.name like "
               "'%洗''衣%' ))";
    }

    void panelCondition()
    {
        QFETCH(ReportKind, kind);
        QFETCH(ReportPanel, panel);
        QFETCH(QString, condition);
        QCOMPARE(PanelConditionText(kind, panel), condition);
    }

    void fillCondition_data()
    {
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("voided");
        QTest::addColumn<QString>("condition");

        // The same two rights serve three rows. The administrator's row shows that the role
        // overrides them; the others show the restriction they bring for a collector.
        const QString own = "0100902,0101202";
        QTest::newRow("administrator: state alone")
            << ReportKind::FeeLines << "管理员" << own << false << "W and (b.billstate=1)";
        QTest::newRow("own receipts under b, voided")
            << ReportKind::FeeLines << "收款人" << own << true
            << "W and (b.opname='O''Neil' or b.skrname='O''Neil') and (b.billstate=2)";
        QTest::newRow("own service bills with the service person")
            << ReportKind::ServiceTotals << "收款人" << own << false
            << "W and (a.opname='O''Neil' or a.skrname='O''Neil' or a.fwrname='O''Neil') and (a.billstate=1)";
        QTest::newRow("own department under a")
            << ReportKind::ReceiptTotals << "会计"
            << "0101402" << false << "W and (a.departmentname='财''务') and (a.billstate=1)";
        // 0101202 is contained in 01012021, so this row fails if rights are looked up as a plain
        // substring instead of as whole codes between commas.
        QTest::newRow("a code that only contains the right is no right")
            << ReportKind::ServiceLines << "会计"
            << "01012021" << false << "W and (a.billstate=1)";
    }

    void fillCondition()
    {
        QFETCH(ReportKind, kind);
        QFETCH(QString, role);
        QFETCH(QString, rights);
        QFETCH(bool, voided);
        QFETCH(QString, condition);
        // FillConditionText takes the operator from these globals, not from its arguments. All
        // four are set for every row so that nothing is left over from the row before; the quotes
        // in name and department check the doubling.
        OperatorRole = role;
        OperatorRights = rights;
        OperatorName = "O'Neil";
        OperatorDept = "财'务";
        QCOMPARE(FillConditionText(kind, "W", voided), condition);
    }

    void feeItems_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("condition");
        // Nothing ticked and everything ticked mean the same: no restriction, hence an empty text.
        // Only a partial choice yields an "or" list, bracketed to stand beside other conditions.
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("all") << FeeItemNames() << "";
        QTest::newRow("two") << QStringList{"押金", "房租费"}
                             << " and (defaultname='押金' or defaultname='房租费')";
    }

    void feeItems()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, condition);
        // The count is checked first because 23 is passed on below as the number that means "all
        // ticked".
        QCOMPARE(FeeItemNames().size(), 23);
        // FeeLinesWhereText puts a blank after each part even where the next part brings its own,
        // hence two blanks after F. The closing a.amt<>0 is what keeps zero lines out of the
        // report.
        QCOMPARE(FeeItemConditionText(ticked, 23), condition);
        QCOMPARE(FeeLinesWhereText("F", " and (adrname='A')", condition),
                 "F  and (adrname='A') " + condition + " and a.amt<>0");
    }

    void totals_data()
    {
        QTest::addColumn<bool>("lineReport");
        QTest::addColumn<QStringList>("total");
        // In a line report a unit price or an area would add up to a meaningless figure, so both
        // show "-" although they are not left-aligned. Amount and bill count are still summed.
        QTest::newRow("line report: price and area not summed")
            << true << QStringList{"-", "-", "-", "0.3", "3"};
        // Price gives 3 x 1.1 = 3.3 and area 30.1 + 30.1 + 30 = 90.2. The amount, 0.1 + 0.2 + 0,
        // must read 0.3 and not show the binary rounding tail.
        QTest::newRow("summary: every right-aligned column summed")
            << false << QStringList{"-", "3.3", "90.2", "0.3", "3"};
    }

    void totals()
    {
        QFETCH(bool, lineReport);
        QFETCH(QStringList, total);
        const QVector<TListColumnCfg> columns{{"adrname", "房间地址", 100, 0},
                                              {"price", "单价", 60, 1},
                                              {"acreage", "面积", 60, 2},
                                              {"amt", "金额", 80, 1},
                                              {"billqty", "单据数", 60, 1}};
        ReportTotals t;
        t.reset(columns, lineReport);
        // Each row holds the values of columns 1 to 4. Column 0 is the address and is never added,
        // hence the k - 1 below.
        const double rows[3][4] = {{1.1, 30.1, 0.1, 1}, {1.1, 30.1, 0.2, 1}, {1.1, 30, 0, 1}};
        for (const auto& row : rows)
            for (int k = 1; k < 5; ++k)
                t.add(k, row[k - 1]);
        QCOMPARE(t.texts(), total);
    }

    void totalHoldsItsCents()
    {
        // 100,000 lines of 0.01 to 999.99: the total is exact to the cent.
        ReportTotals t;
        t.reset({{"amt", "金额", 80, 1}}, false);
        qint64 cents = 0;
        for (int i = 0; i < 100000; ++i) {
            // The product stays below 792 million, so it fits an int. 7919 shares no factor with
            // 99999, so every value from 1 to 99999 comes up once, and the last i repeats the
            // first value, 1.
            const int c = 1 + (i * 7919) % 99999;
            cents += c;
            t.add(0, c / 100.0);
        }
        // The sum is 4,999,950,001 cents, too large for a 32-bit int, and must read 49999500.01.
        // The cents are padded to two digits before trailing zeros go, so that 1 cent becomes 01
        // and not 1.
        QCOMPARE(
            t.texts().at(0),
            QString::number(cents / 100) + "." +
                QStringLiteral("%1").arg(cents % 100, 2, 10, QChar('0')).remove(QRegularExpression("0+$")));
    }
};

// Runs under a QCoreApplication, so code under test that tried to create a widget would abort the
// run.
QTEST_GUILESS_MAIN(TestReportConditions)
#include "tst_report_conditions.moc"
