// The report rows (RE_AllReport): the columns and rows of every report
// number over a few audited, unaudited receipts and service bills, the
// windows' filters, the own-bills restriction that no client text widens,
// hostile where fragments, and the rights of each report.

#include "server/bill_requests.h"

using namespace billtest;

namespace {

// Starts with " and" because the server appends the client's text to a condition of its own. The
// alias fits the reports that call the bill "a"; report 20 calls it "b" and spells out its own
// version.
const QString kAudited = QStringLiteral(" and (a.billstate=1)");

// Builds the refusal a user gets for a report he has no right to; the module name is the one part
// that changes from report to report.
QString missing(const QString& module)
{
    return QStringLiteral(
               "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") +
           module + QStringLiteral("中添加【浏览】权限！");
}

// Shared by reports 0 and 1, which must return the same columns. The order counts, because the
// test compares the lists position by position.
const QStringList kReceiptTotals{"adrname",  "billqty",   "yj_amt",    "fz_amt",  "gl_amt",   "ws_amt",
                                 "wl_amt",   "ds_amt",    "nq_amt",    "tc_amt",  "cf_amt",   "qt_amt",
                                 "df_amt",   "sf_amt",    "rf_amt",    "rq_amt",  "gtdf_amt", "gtsf_amt",
                                 "gtdt_amt", "wsclf_amt", "ljqlf_amt", "totalamt"};

} // namespace

// init() fills each store once through the administrator's client, and the tests after it just run
// reports. The sums and counts expected below hold in any order of the tests as long as none of
// them changes a bill or a room.
class TestReportRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void columns_data();
    void columns();
    void filters_data();
    void filters();
    void ownBillsOnly();
    void hostile_data();
    void hostile();
    void rights_data();
    void rights();

private:
    // The rooms text is a second condition, used by the reports over chosen rooms (0, 30, 31 and
    // 32); the other reports are called with it empty.
    RpcReply report(RpcClient& c, const QString& number, const QString& where, const QString& rooms = "")
    {
        return c.callArray("RE_AllReport", {"0", number, where, rooms});
    }
    // Gives 0 when no staff member has the code, which init() uses to tell an empty store from a
    // filled one.
    qint64 staffId(const QString& code)
    {
        return scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = ?", {code})
            .toLongLong();
    }
    RpcClient& user(const QString& code);

    Servers m_servers;
    // Logged-in clients, kept for reuse and keyed by store and staff code, because the same code
    // is a different account in each store. A std::map is used since QMap cannot hold move-only
    // values such as unique_ptr.
    std::map<QString, std::unique_ptr<RpcClient>> m_users;
};

void TestReportRows::init()
{
    // P1 is the first record inserted below, so its presence marks the store as filled.
    if (staffId("P1") != 0)
        return;
    // P1 can run the receipt reports but sees only his own bills, and has no right to the service
    // reports. P2 has no rights at all.
    addStaff(m_servers.db(), "P1", "收款员", "收款人", "pw", {"0100802", "0100902", "0101202"});
    addStaff(m_servers.db(), "P2", "无权者", "会计", "pw");
    RpcClient& a = m_servers.adminClient();
    const qint64 me = a.operatorId();
    // A栋103 never gets a bill; it is there to show how the reports treat a room with nothing to
    // add up.
    for (const auto& [code, name] :
         QList<QPair<QString, QString>>{{"R1", "A栋101"}, {"R2", "A栋102"}, {"R3", "A栋103"}})
        QCOMPARE(a.callArray("AA_Insert2",
                             {"aa_adr", "tablecode,name", q(code) + u',' + q(name), "tablecode=" + q(code),
                              "编号", "adrid", "0", "1", QString::number(me)})
                     .at(0),
                 QString());
    // Audits one bill by the key its save returned. Target "0" stands for receipts and "2" for
    // service bills.
    const auto audit = [&](const QString& target, const QString& id) {
        QCOMPARE(a.callArray("AA_NoPassDelBill", {"0", "1", target, id, QString::number(me)}).at(0),
                 QString());
    };

    // Receipts: A栋101 audited (990, collected by 收款员), A栋102 audited
    // (rent 700), A栋101 again but never audited.
    Receipt first = fourLineReceipt("2024-03-05", "A栋101");
    // Of the three receipts, this is the one that names P1 as collector, so the own-bills
    // restriction must single it out.
    first.collector = QStringLiteral("收款员");
    EditBill b = newReceipt(first, me);
    addFourLines(b);
    RpcReply r = b.send(a);
    QCOMPARE(r.at(0), QString());
    audit("0", r.at(1));
    Receipt second;
    second.date = "2024-03-06";
    second.room = "A栋102";
    second.amounts = {{"fz_amt", 700}};
    second.total = 700;
    b = newReceipt(second, me);
    // The single line repeats the 700 of the header: report 1 is checked against the header's
    // fz_amt, while report 20 adds up the lines.
    b.addInsert("saledetailid", kLineFields, feeLine("房租费", 0, 0, 0, 0, 700, 0, 1));
    r = b.send(a);
    QCOMPARE(r.at(0), QString());
    audit("0", r.at(1));
    b = newReceipt(fourLineReceipt("2024-03-07", "A栋101"), me);
    addFourLines(b);
    // Saved but not audited, for the same room and amount as the first receipt. A report that
    // forgets the state filter shows 1980 for A栋101 instead of 990.
    QCOMPARE(b.send(a).at(0), QString());

    // Service bills, both by 王师傅: A栋101 (保洁 2 × 50, 维修 1 × 30),
    // A栋102 (保洁 1 × 50).
    b = newServiceBill("A栋101", 130, me);
    // 2 × 50 and 1 × 30 make the 130 given in the header. Two items on one bill let the tests tell
    // bills from lines.
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("S01", "保洁", 2, 50));
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("S02", "维修", 1, 30));
    r = b.send(a);
    QCOMPARE(r.at(0), QString());
    audit("2", r.at(1));
    b = newServiceBill("A栋102", 50, me);
    b.addInsert("servicedetailid", kServiceLineFields, serviceLine("S01", "保洁", 1, 50));
    r = b.send(a);
    QCOMPARE(r.at(0), QString());
    audit("2", r.at(1));
}

RpcClient& TestReportRows::user(const QString& code)
{
    // The lookup creates an empty slot the first time a user is asked for in a store; later calls
    // find the client and skip the login.
    auto& slot = m_users[m_servers.currentStore() + code];
    if (!slot)
        slot = loggedIn(m_servers.server(), staffId(code), "pw");
    return *slot;
}

void TestReportRows::columns_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("rooms");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("keys");  // first column of each row, in order
    QTest::addColumn<QString>("sumColumn"); // a numeric column and its total over the rows
    QTest::addColumn<double>("sum");

    // The lines of the two audited receipts add up to 990 + 700 = 1690. The keys stay empty here,
    // which leaves the row order unchecked.
    QTest::newRow("20 receipt lines")
        << "20"
        << " and (b.billstate=1)  and a.amt<>0"
        << "" << QStringList{"saleid", "billcode", "billdate", "opname",         "empname",     "empdate",
                             "zfname", "zfdate",   "adrname",  "acreage",        "companyname", "linkman",
                             "phone",  "skrname",  "skfsname", "departmentname", "billremark",  "defaultname",
                             "name",   "lastqty",  "curqty",   "rate",           "qty",         "price",
                             "amt",    "remark"}
        << QStringList{} << "amt" << 1690.0;
    // A栋103 has no receipts and still gets a row, with nothing added to the 990. Asking by room
    // lists each chosen room, whereas report 1 below lists just those with bills.
    QTest::newRow("0 receipt totals of chosen rooms")
        << "0" << kAudited << " and (name='A栋101' or name='A栋103')" << kReceiptTotals
        << QStringList{"A栋101", "A栋103"} << "totalamt" << 990.0;
    // The 1500 is made of 800 from the first receipt and 700 from the second.
    QTest::newRow("1 receipt totals")
        << "1" << kAudited << "" << kReceiptTotals << QStringList{"A栋101", "A栋102"} << "fz_amt" << 1500.0;
    QTest::newRow("30 service totals of chosen rooms")
        << "30" << kAudited << " and (name='A栋102')" << QStringList{"adrname", "billqty", "totalamt"}
        << QStringList{"A栋102"} << "totalamt" << 50.0;
    QTest::newRow("40 service totals per room")
        << "40" << kAudited << "" << QStringList{"adrname", "billqty", "totalamt"}
        << QStringList{"A栋101", "A栋102"} << "totalamt" << 180.0;
    QTest::newRow("31 items of chosen rooms")
        << "31" << kAudited << " and (name='A栋101')"
        << QStringList{"tablecode", "name", "unit_name", "billqty", "qty", "amt"} << QStringList{"S01", "S02"}
        << "amt" << 130.0;
    // Grouped by item over both bills: S01 counts 2 + 1 and S02 counts 1, so the quantity is 4 in
    // two rows.
    QTest::newRow("41 items") << "41" << kAudited << ""
                              << QStringList{"tablecode", "name", "unit_name", "billqty", "qty", "amt"}
                              << QStringList{"S01", "S02"} << "qty" << 4.0;
    QTest::newRow("32 service persons of chosen rooms")
        << "32" << kAudited << " and (name='A栋101')" << QStringList{"fwrname", "billqty", "totalamt"}
        << QStringList{"王师傅"} << "totalamt" << 130.0;
    // Two bills, although they hold three lines: billqty must not grow with the number of items on
    // a bill.
    QTest::newRow("42 service persons")
        << "42" << kAudited << "" << QStringList{"fwrname", "billqty", "totalamt"} << QStringList{"王师傅"}
        << "billqty" << 2.0;
    QTest::newRow("50 service lines")
        << "50" << kAudited + " "
        << "" << QStringList{"serviceid",  "billcode", "billdate",       "opname",    "empname",
                             "zfname",     "adrname",  "companyname",    "linkman",   "skrname",
                             "fwrname",    "skfsname", "departmentname", "tablecode", "name",
                             "goodsmodal", "barcode",  "unit_name",      "qty",       "price",
                             "amt",        "remark"}
        << QStringList{} << "amt" << 180.0;
}

void TestReportRows::columns()
{
    QFETCH(QString, number);
    QFETCH(QString, where);
    QFETCH(QString, rooms);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, keys);
    QFETCH(QString, sumColumn);
    QFETCH(double, sum);
    const RpcReply r = report(m_servers.adminClient(), number, where, rooms);
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    const protocol::DataSetPayload d = rows(r);
    QStringList names;
    for (const protocol::Field& f : d.fields)
        names << f.name;
    QCOMPARE(names, columns);
    const int at = d.indexOf(sumColumn);
    QVERIFY(d.fields[at].type == protocol::FieldType::Decimal ||
            d.fields[at].type == protocol::FieldType::Integer);
    double total = 0;
    QStringList firsts;
    for (int i = 0; i < d.rows.size(); ++i) {
        total += d.rows[i][at].toDouble();
        firsts << d.rows[i][0].toString();
    }
    QCOMPARE(total, sum);
    if (!keys.isEmpty())
        QCOMPARE(firsts, keys);
}

void TestReportRows::filters_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("count");
    QTest::newRow("20 fee items") << "20"
                                  << " and (b.billstate=1)  and (defaultname='房租费') and a.amt<>0" << 2;
    QTest::newRow("20 one room") << "20"
                                 << " and (b.billstate=1) and (adrname='A栋102')  and a.amt<>0" << 1;
    // Style 23 writes a date as yyyy-mm-dd, so comparing the texts compares the dates. The receipt
    // of 5 March falls outside the range and that of 7 March is inside but unaudited, which leaves
    // the single line of 6 March.
    QTest::newRow("20 issue dates") << "20"
                                    << " and convert(nvarchar,b.billdate,23)>='2024-03-06' and "
                                       "convert(nvarchar,b.billdate,23)<='2024-03-31'"
                                       " and (b.billstate=1)  and a.amt<>0"
                                    << 1;
    QTest::newRow("20 voided") << "20"
                               << " and (b.billstate=2)  and a.amt<>0" << 0;
    QTest::newRow("20 deposit lines only")
        << "20"
        << " and a.defaultname='押金' and (b.billstate=1)  and a.amt<>0" << 0;
    QTest::newRow("1 collector") << "1"
                                 << " and a.skrname like '%收款%'" + kAudited << 1;
    // The result is one row per room, and both audited receipts pass, hence 2.
    QTest::newRow("1 no deposit, no move-out") << "1"
                                               << " and a.yj_amt=0 and a.useflag=0" + kAudited << 2;
    // The condition picks whole bills that contain a matching item, not the matching lines. The
    // bill of A栋101 has a 维修 line, so its 保洁 line is listed as well: 2 rows.
    QTest::newRow("50 item condition") << "50"
                                       << " and exists(select 1 from ss_servicedetail y where "
                                          "a.serviceid=y.serviceid and ( y.name like '%维修%' ))" +
                                              kAudited
                                       << 2;
    QTest::newRow("50 room") << "50" << kAudited + " and (adrname='A栋102')" << 1;
}

void TestReportRows::filters()
{
    QFETCH(QString, number);
    QFETCH(QString, where);
    QFETCH(int, count);
    const RpcReply r = report(m_servers.adminClient(), number, where);
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(rows(r).rows.size(), count);
}

void TestReportRows::ownBillsOnly()
{
    // The collector of the first receipt sees it alone, whatever the client
    // sends: an "or" of its own cannot reach past the server's condition.
    RpcClient& c = user("P1");
    // "and" binds tighter than "or", so text appended without brackets would turn the whole
    // condition true for every bill. The two passes must give the same result.
    for (const QString& where : {kAudited, kAudited + " or 1=1"}) {
        RpcReply r = report(c, "1", where);
        QVERIFY2(!r.isError(), qPrintable(r.describe()));
        const protocol::DataSetPayload d = rows(r);
        QCOMPARE(d.rows.size(), 1);
        QCOMPARE(cell(d, 0, "adrname").toString(), QStringLiteral("A栋101"));
        // 990 and not 1980: the unaudited receipt for the same room has another collector and
        // stays out even when "or 1=1" lifts the state filter.
        QCOMPARE(cell(d, 0, "totalamt").toDouble(), 990.0);
        r = report(c, "20", " and (b.billstate=1) or 1=1");
        // These are the four lines of his own receipt; the three receipts together hold nine.
        QCOMPARE(rows(r).rows.size(), 4);
    }
    // The same "or" lets the administrator see the unaudited receipt too.
    const protocol::DataSetPayload d = rows(report(m_servers.adminClient(), "1", kAudited + " or 1=1"));
    // Without an own-bills restriction the "or" takes effect: 990 audited plus 990 unaudited for
    // A栋101.
    QCOMPARE(cell(d, 0, "totalamt").toDouble(), 1980.0);
}

void TestReportRows::hostile_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("rooms");
    QTest::newRow("second statement") << "1"
                                      << " and 1=1; delete from ss_sale"
                                      << "";
    QTest::newRow("comment") << "1"
                             << " and 1=1 --"
                             << "";
    QTest::newRow("union") << "1"
                           << " and 1=1 union select 1"
                           << "";
    QTest::newRow("in with a sub-query") << "20"
                                         << " and b.opname in (select name from aa_staff)"
                                         << "";
    // The text is harmless in form, but no table of the report goes by the alias x.
    QTest::newRow("unknown alias") << "20"
                                   << " and x.amt<>0"
                                   << "";
    QTest::newRow("ambiguous bare column") << "20"
                                           << " and remark=''"
                                           << "";
    // Here the first condition is valid and the bad text sits in the rooms argument, so both
    // arguments have to be checked.
    QTest::newRow("room condition") << "0" << kAudited << " and (name='A' or 1=1); delete from aa_adr";
    QTest::newRow("sub-query in a room condition")
        << "30" << kAudited << " and name in (select pwdhash from aa_staff)";
}

void TestReportRows::hostile()
{
    QFETCH(QString, number);
    QFETCH(QString, where);
    QFETCH(QString, rooms);
    const qint64 sales = scalar(m_servers.db(), "SELECT COUNT(*) FROM ss_sale").toLongLong();
    // Sent as the administrator, so that a refusal can only come from the text and not from a
    // missing right.
    const RpcReply r = report(m_servers.adminClient(), number, where, rooms);
    QVERIFY(r.isError());
    // One message for all the cases, whatever the reason, so the client is not told which part was
    // rejected.
    QCOMPARE(r.error(), QStringLiteral("查询条件不合法！"));
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM ss_sale").toLongLong(), sales);
    // Three is the number of rooms init() creates; a delete carried in the rooms text would lower
    // it.
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM aa_adr").toLongLong(), 3);
}

void TestReportRows::rights_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    // Reports 0 and 1 name the same module in their refusal and report 20 another, so totals and
    // lines need separate rights.
    QTest::newRow("receipt totals") << "P2"
                                    << "1" << missing("单据汇总");
    QTest::newRow("receipt totals of rooms") << "P2"
                                             << "0" << missing("单据汇总");
    QTest::newRow("receipt lines") << "P2"
                                   << "20" << missing("单据明细");
    // P1 may run the receipt reports, which shows that those rights do not open the service
    // reports.
    QTest::newRow("service totals") << "P1"
                                    << "41" << missing("服务汇总");
    QTest::newRow("service lines") << "P1"
                                   << "50" << missing("服务明细");
    // A number that belongs to no report is answered as a bad parameter, not as a missing right.
    QTest::newRow("unknown report") << "P1"
                                    << "7"
                                    << "请求参数错误！";
}

void TestReportRows::rights()
{
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(QString, message);
    const RpcReply r = report(user(code), number, kAudited);
    QVERIFY(r.isError());
    QCOMPARE(r.error(), message);
}

QTEST_GUILESS_MAIN(TestReportRows)
#include "tst_report_rows.moc"
