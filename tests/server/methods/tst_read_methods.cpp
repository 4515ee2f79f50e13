// Reads: pages sized by the account set's "pagesize", the page count, "top N",
// the rows of AA_GetPackData, the rights a read needs, the rows restricted
// operators see, and the secrets nobody but an administrator reads.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// Packs the arguments of the read calls in the order they are sent. Mode is "1" where a test wants
// one page, "2" where it asks AA_GetRowsPages for totals, and "0" for reads not tied to a page;
// the page argument is filled in regardless, as "1" in those last two uses.
QStringList read(const QString& mode, const QString& table, const QString& fields, const QString& order,
                 const QString& page, const QString& where)
{
    return {mode, table, fields, order, page, where};
}

// Collects one field from the rows in the order the server sent them, so comparing the result with
// a list checks the row count, the sorting and the values in one step.
QStringList names(const protocol::DataSetPayload& d, const QString& field)
{
    QStringList out;
    for (int i = 0; i < d.rows.size(); ++i)
        out << cell(d, i, field).toString();
    return out;
}

} // namespace

class TestReadMethods : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Registers global data rows, so Qt runs each test function once per row. That is why the
    // fixtures below are tracked per store rather than inserted once.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void pagesFollowPageSize_data();
    void pagesFollowPageSize();
    void pageSizeSetting();
    void topAndRepeatedFields();
    void packDataCarriesRows();
    void badModeAndPage();
    void billListsNeedTheirRight();
    void ownBillsOnly();
    void ownDepartmentOnly();
    void messagesAndReceiptNumbersOfTheOperator();
    void systemLogAndRights();
    void gatewaySecretsOnlyForAdministrators();
    void listsSurviveRebuiltViews();

private:
    void ensureFixtures();
    // The servers stay up from one test to the next, so a setting changed in one test is still in
    // force in the following ones unless that test puts it back.
    Servers m_servers;
    // Stores that already hold the fixtures. init() runs before every test and every data row, and
    // a second fill would double the rooms and bills that the expected counts rest on.
    QSet<QString> m_filled;
};

void TestReadMethods::init()
{
    ensureFixtures();
}

// 45 rooms, six receipts of three operators, messages and receipt numbers.
void TestReadMethods::ensureFixtures()
{
    const QString store = m_servers.currentStore();
    if (m_filled.contains(store))
        return;
    // Marked before the inserts run, so a fill that stops halfway is not repeated on top of the
    // rows it left behind.
    m_filled.insert(store);
    QList<QPair<QString, QVariantList>> st;
    // Codes are padded to three digits (R001 to R045) so that text order equals insertion order.
    // Room i has acreage 10.5 + i, and the even rooms carry the useflag: 22 of the 45. At 20 per
    // page, 45 rooms make two full pages and one of five.
    for (int i = 1; i <= 45; ++i)
        st.append({"INSERT INTO aa_adr (tablecode, name, acreage, useflag) VALUES (?, ?, ?, ?)",
                   {QStringLiteral("R%1").arg(i, 3, 10, QChar('0')), QStringLiteral("房%1").arg(i), 10.5 + i,
                    i % 2 == 0}});
    // Each row is billcode, issuer, collector, department. The mix separates the restrictions: 甲
    // issued or collected S1, S2 and S3, while 二部 owns S3, S4 and S6. S2 was collected by 乙 but
    // belongs to 一部, so a filter by person and one by department give different answers.
    const QList<QStringList> sales{{"S1", "甲", "甲", "一部"}, {"S2", "甲", "乙", "一部"},
                                   {"S3", "乙", "甲", "二部"}, {"S4", "乙", "乙", "二部"},
                                   {"S5", "丙", "丙", "一部"}, {"S6", "丙", "乙", "二部"}};
    for (const QStringList& s : sales)
        st.append({"INSERT INTO ss_sale (billcode, opname, skrname, departmentname, adrname) VALUES (?, ?, "
                   "?, ?, ?)",
                   {s[0], s[1], s[2], s[3], QStringLiteral("房1")}});
    st.append({"INSERT INTO oa_sms (mobile, content, opname) VALUES ('13800000000', '甲的短信', '甲')",
               QVariantList()});
    st.append({"INSERT INTO oa_sms (mobile, content, opname) VALUES ('13800000001', '乙的短信', '乙')",
               QVariantList()});
    st.append(
        {"INSERT INTO ss_receipt (billcode, opname, skrname, totalqty) VALUES ('LY1', '管理员', '甲', 2)",
         QVariantList()});
    // Both lines hang on receiptid 1, the key expected for the receipt inserted just above into an
    // empty table. That receipt names 甲 as collector while the second line names 乙, so a filter on
    // the parent would return too much.
    st.append({"INSERT INTO ss_receiptdetail (receiptid, billcode, skrname) VALUES (1, '0001', '甲')",
               QVariantList()});
    st.append({"INSERT INTO ss_receiptdetail (receiptid, billcode, skrname) VALUES (1, '0002', '乙')",
               QVariantList()});
    execAll(m_servers.db(), st);
    // The right codes decide what each login may see: P1 has 0101202 (own bills) and P2 has
    // 0101402, with which it gets its department's bills. P3 may enter bills but not list them. P4
    // has the single right 0100502 and can read the rights of P1, while P1 is refused those of P4.
    addStaff(m_servers.db(), "P1", "甲", "收款人", "pw", {"0100702", "0101202", "0101102"}, "一部");
    addStaff(m_servers.db(), "P2", "乙", "收款人", "pw", {"0100702", "0101402"}, "二部");
    addStaff(m_servers.db(), "P3", "丙", "收款人", "pw", {"0100603"}, "一部");
    addStaff(m_servers.db(), "P4", "丁", "会计", "pw", {"0100502"}, "一部");
}

void TestReadMethods::pagesFollowPageSize_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    // Page n starts at row (n - 1) * 20 + 1, so page 2 opens with R021 and page 3 with R041,
    // leaving five rows.
    QTest::newRow("first page") << "1" << 20 << "R001";
    QTest::newRow("middle page") << "2" << 20 << "R021";
    QTest::newRow("last page") << "3" << 5 << "R041";
    QTest::newRow("past the end") << "4" << 0 << "";
    // Page 99999999 means skipping 99999998 * 20 = 1999999960 rows. The answer must still be an
    // empty set, not an error, just as for page 4.
    QTest::newRow("far past the end") << "99999999" << 0 << "";
}

void TestReadMethods::pagesFollowPageSize()
{
    QFETCH(QString, page);
    QFETCH(int, count);
    QFETCH(QString, first);
    RpcClient& a = m_servers.adminClient();
    RpcReply r = a.callArray("AA_GetRowsPages", read("2", "aa_adr a", "*", "adrid asc", "1", " 1=1"));
    // The reply holds the page count first and the row count second: 45 rows at 20 per page round
    // up to 3 pages.
    QCOMPARE(r.strings(), (QStringList{"3", "45"}));
    r = a.callArray("AA_GetDataSet",
                    read("1", "aa_adr a", "adrid,tablecode,name", "adrid asc", page, " 1=1"));
    const protocol::DataSetPayload d = rows(r);
    QCOMPARE(d.rows.size(), count);
    // An empty page has no row 0 to look at, so the first code is compared only when rows are
    // expected.
    if (count)
        QCOMPARE(cell(d, 0, "tablecode").toString(), first);
}

void TestReadMethods::pageSizeSetting()
{
    RpcClient& a = m_servers.adminClient();
    // Changes the stored page size through the server as a client would, and returns the first
    // string of the reply: empty on success, otherwise the refusal text.
    auto setPageSize = [&](const QString& value) {
        return a
            .callArray("AA_Update1", {"xt_accountset", "cfgvalues='" + value + "'", "accountsetid=4",
                                      "accountsetid<0", "accountsetid=4"})
            .at(0);
    };
    QCOMPARE(setPageSize("10"), QString());
    // The condition leaves the 22 even rooms. At 10 per page that is 3 pages, and the third holds
    // the remaining 2, so both the count and the rows must follow the new size.
    QCOMPARE(
        a.callArray("AA_GetRowsPages", read("2", "aa_adr a", "*", "adrid asc", "1", "useflag=1")).strings(),
        (QStringList{"3", "22"}));
    QCOMPARE(rows(a.callArray("AA_GetDataSet", read("1", "aa_adr a", "*", "adrid asc", "3", "useflag=1")))
                 .rows.size(),
             2);
    QCOMPARE(setPageSize("十"), QStringLiteral("参数值必须为整数！"));
    // Outside 1..2000 it is refused, as the settings window refuses it; one
    // stored so all the same (by an older program) pages by 20.
    QCOMPARE(setPageSize("5000"), QStringLiteral("“每页显示记录数”的值只能是1至2000的整数！"));
    // Written straight to the store, because the server has just refused this value.
    execAll(m_servers.db(), {{"UPDATE xt_accountset SET cfgvalues = '5000' WHERE accountsetid = 4", {}}});
    // Three pages show that the fallback of 20 is in use: the stored 5000 would give 1 page, and
    // the earlier 10 would give 5.
    QCOMPARE(a.callArray("AA_GetRowsPages", read("2", "aa_adr a", "*", "adrid asc", "1", "")).strings(),
             (QStringList{"3", "45"}));
    // Puts back the size the other tests expect, since they share this server and store.
    QCOMPARE(setPageSize("20"), QString());
}

void TestReadMethods::topAndRepeatedFields()
{
    RpcClient& a = m_servers.adminClient();
    RpcReply r =
        a.callArray("AA_GetDataSet", read("0", "aa_adr a", "top 3 tablecode", "adrid desc", "1", ""));
    // The descending order is applied before the cut to three, so the last three rooms come back
    // and not the first three reversed.
    QCOMPARE(names(rows(r), "tablecode"), (QStringList{"R045", "R044", "R043"}));
    r = a.callArray("AA_GetDataSet", read("0", "aa_adr a", "adrid,tablecode,useflag,tablecode,name",
                                          "adrid asc", "1", "tablecode='R002'"));
    const protocol::DataSetPayload d = rows(r);
    // Five names were asked for, with tablecode twice; the repeat is dropped and four fields
    // remain. The two checks after this make sure the values still line up with their names once
    // it is gone: room 2 is even, so its useflag is true, and the name after the repeat is 房2.
    QCOMPARE(d.fields.size(), 4);
    QCOMPARE(cell(d, 0, "useflag").toBool(), true);
    QCOMPARE(cell(d, 0, "name").toString(), QStringLiteral("房2"));
}

void TestReadMethods::packDataCarriesRows()
{
    RpcClient& a = m_servers.adminClient();
    const RpcReply r = a.callArray("AA_GetPackData",
                                   read("0", "aa_adr", "*", "tablecode asc", "1", "tablecode like '%R01%'"));
    const protocol::DataSetPayload d = rows(r);
    // The pattern matches R010 to R019, hence ten rows. The first is room 10, whose acreage is
    // 10.5 + 10 = 20.5.
    QCOMPARE(d.rows.size(), 10);
    QCOMPARE(cell(d, 0, "acreage").toDouble(), 20.5);
    // The fixtures never set d_rate, so finding it shows that "*" brings the table's other columns
    // too.
    QVERIFY(d.indexOf("d_rate") >= 0);
}

void TestReadMethods::badModeAndPage()
{
    RpcClient& a = m_servers.adminClient();
    RpcReply r = a.callArray("AA_GetDataSet", read("5", "aa_adr a", "*", "adrid asc", "1", ""));
    QCOMPARE(r.error(), QStringLiteral("请求参数错误！"));
    r = a.callArray("AA_GetDataSet", read("1", "aa_adr a", "*", "adrid asc", "0", ""));
    QCOMPARE(r.error(), QStringLiteral("请求参数错误！"));
    // The page here is a full-width digit one. It counts as a digit in Unicode, so a check that
    // accepts any digit character would let it through; it has to fail like page 0 does.
    r = a.callArray("AA_GetDataSet", read("1", "aa_adr a", "*", "adrid asc", "１", ""));
    QCOMPARE(r.error(), QStringLiteral("请求参数错误！"));
}

void TestReadMethods::billListsNeedTheirRight()
{
    TestServer& s = m_servers.server();
    const qint64 clerk =
        scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'P3'").toLongLong();
    auto c = loggedIn(s, clerk, "pw");
    RpcReply r = c->callArray("AA_GetDataSet",
                              read("1", "v_ss_sale a", "saleid,billcode", "saleid desc", "1", "saleid>0"));
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    QCOMPARE(r.error(), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数"
                                       "据->员工资料->单据查询中添加【浏览】权限！"));
    // The page count is refused along with the list, since it would otherwise tell how many bills
    // exist.
    r = c->callArray("AA_GetRowsPages", read("2", "v_ss_sale a", "*", "saleid asc", "1", "saleid>0"));
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    // With the entry right a single bill may be read by its key.
    r = c->callArray("AA_GetDataSet", read("0", "v_ss_sale a", "*", "saleid desc", "1", " saleid=1"));
    // The difference lies in the condition: "saleid=1" names one bill by key and is allowed, while
    // "saleid>0" above describes a list and is refused.
    QCOMPARE(rows(r).rows.size(), 1);
    // Other lists are gated the same way.
    r = c->callArray("AA_GetDataSet", read("1", "v_ss_receipt a", "*", "receiptid desc", "1", ""));
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    r = c->callArray("AA_GetDataSet", read("1", "v_oa_sms a", "*", "smsid desc", "1", "1=1"));
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    // The tables behind those views too.
    r = c->callArray("AA_GetDataSet", read("0", "oa_sms", "*", "smsid desc", "1", ""));
    // Reading the table directly must not get round the right that its view needs.
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    r = c->callArray("AA_GetDataSet", read("0", "ss_receiptdetail", "*", "receiptdetailid asc", "1", ""));
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
}

void TestReadMethods::ownBillsOnly()
{
    TestServer& s = m_servers.server();
    const qint64 jia =
        scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'P1'").toLongLong();
    auto c = loggedIn(s, jia, "pw");
    // 甲 holds 0101202: bills issued or collected by 甲, whatever the client asks for.
    RpcReply r =
        c->callArray("AA_GetDataSet", read("1", "v_ss_sale a", "billcode", "saleid asc", "1", "saleid>0"));
    // S1 matches on both names, S2 through the issuer and S3 through the collector, so either one
    // is enough.
    QCOMPARE(names(rows(r), "billcode"), (QStringList{"S1", "S2", "S3"}));
    r = c->callArray("AA_GetRowsPages", read("2", "v_ss_sale a", "*", "saleid asc", "1", "1=1"));
    // The totals are restricted as well: three bills on one page, although the condition sent was
    // "1=1".
    QCOMPARE(r.strings(), (QStringList{"1", "3"}));
    r = c->callArray("AA_GetDataSet", read("0", "ss_sale", "billcode", "saleid asc", "1", "saleid=4"));
    // Key 4 is S4, a bill of 乙. Someone else's bill gives an empty set and no error.
    QCOMPARE(rows(r).rows.size(), 0);
    // The administrator sees every bill.
    r = m_servers.adminClient().callArray("AA_GetRowsPages",
                                          read("2", "v_ss_sale a", "*", "saleid asc", "1", ""));
    QCOMPARE(r.strings(), (QStringList{"1", "6"}));
}

void TestReadMethods::ownDepartmentOnly()
{
    TestServer& s = m_servers.server();
    const qint64 yi =
        scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'P2'").toLongLong();
    auto c = loggedIn(s, yi, "pw");
    const RpcReply r =
        c->callArray("AA_GetDataSet", read("0", "v_ss_sale a", "billcode", "saleid asc", "1", ""));
    // S2 is missing although 乙 collected it, and S6 is present although 丙 issued it: the
    // department of the bill decides, not the persons on it.
    QCOMPARE(names(rows(r), "billcode"), (QStringList{"S3", "S4", "S6"}));
}

void TestReadMethods::messagesAndReceiptNumbersOfTheOperator()
{
    TestServer& s = m_servers.server();
    const qint64 jia =
        scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'P1'").toLongLong();
    auto c = loggedIn(s, jia, "pw");
    RpcReply r = c->callArray("AA_GetDataSet", read("1", "v_oa_sms a", "*", "smsid desc", "1", "1=1"));
    QCOMPARE(names(rows(r), "content"), QStringList{"甲的短信"});
    r = c->callArray("AA_GetDataSet", read("0", "oa_sms", "content", "smsid desc", "1", ""));
    QCOMPARE(names(rows(r), "content"), QStringList{"甲的短信"});
    r = c->callArray("AA_GetDataSet", read("0", "v_ss_myreceiptdetail a", "billcode", "receiptdetailid asc",
                                           "1", "receiptdetailid>0"));
    // The filter goes by the collector on the line itself. Both lines belong to a receipt of 甲,
    // yet 0002 stays hidden because that line names 乙.
    QCOMPARE(names(rows(r), "billcode"), QStringList{"0001"});
    r = m_servers.adminClient().callArray(
        "AA_GetDataSet",
        read("0", "v_ss_myreceiptdetail a", "billcode", "receiptdetailid asc", "1", "receiptdetailid>0"));
    QCOMPARE(names(rows(r), "billcode"), (QStringList{"0001", "0002"}));
}

void TestReadMethods::systemLogAndRights()
{
    TestServer& s = m_servers.server();
    store::Store& db = m_servers.db();
    const qint64 jia = scalar(db, "SELECT staffid FROM aa_staff WHERE tablecode = 'P1'").toLongLong();
    const qint64 ding = scalar(db, "SELECT staffid FROM aa_staff WHERE tablecode = 'P4'").toLongLong();
    auto c = loggedIn(s, jia, "pw");
    RpcReply r = c->callArray("AA_GetDataSet", read("1", "xt_log", "opdate,opcontent,billcode,opname,logid",
                                                    "logid desc", "1", ""));
    QCOMPARE(r.error(), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->"
                                       "员工目录->员工资料中增加管理员权限！"));
    // Narrowed to one bill, the log is open to an operator who may not read it as a whole. No such
    // entry need exist, so only the absence of an error is checked.
    r = c->callArray("AA_GetDataSet", read("0", "xt_log", "*", "logid asc", "1", "billid=5 and logflag=1"));
    QVERIFY2(!r.isError(), qPrintable(r.describe()));

    r = c->callArray("AA_GetDataSet", read("0", "xt_authoritydetail", "*", "tablecode asc", "1",
                                           " staffid=" + QString::number(jia)));
    // An operator may read his own rights. They come back sorted by code, which differs from the
    // order in which they were granted.
    QCOMPARE(names(rows(r), "tablecode"), (QStringList{"0100702", "0101102", "0101202"}));
    r = c->callArray("AA_GetDataSet", read("0", "xt_authoritydetail", "*", "tablecode asc", "1",
                                           " staffid=" + QString::number(ding)));
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    auto d = loggedIn(s, ding, "pw");
    r = d->callArray("AA_GetDataSet", read("0", "xt_authoritydetail", "*", "tablecode asc", "1",
                                           " staffid=" + QString::number(jia)));
    QCOMPARE(rows(r).rows.size(), 3);
}

void TestReadMethods::gatewaySecretsOnlyForAdministrators()
{
    TestServer& s = m_servers.server();
    RpcClient& a = m_servers.adminClient();
    // Both values begin with 网关, so a single search of the raw reply further down covers the
    // account name and the password.
    RpcReply r = a.callArray("AA_Update1", {"oa_smsconfig", "webname='网关帐号',webpwd='网关密码'",
                                            "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"});
    QCOMPARE(r.strings(), QStringList{""});
    r = a.callArray("AA_GetDataSet", read("0", "oa_smsconfig a", "*", "smsconfigid asc", "1", ""));
    QCOMPARE(cell(rows(r), 0, "webpwd").toString(), QStringLiteral("网关密码"));

    const qint64 jia =
        scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = 'P1'").toLongLong();
    auto c = loggedIn(s, jia, "pw");
    r = c->callArray("AA_GetDataSet", read("0", "oa_smsconfig a", "*", "smsconfigid asc", "1", ""));
    const protocol::DataSetPayload d = rows(r);
    // The row itself is still delivered to the operator; just the two secret columns are blanked.
    QCOMPARE(d.rows.size(), 1);
    QVERIFY(cell(d, 0, "webname").toString().isEmpty());
    QVERIFY(cell(d, 0, "webpwd").toString().isEmpty());
    // Looks through the whole reply, so a secret carried anywhere outside the two cells checked
    // above would be noticed too.
    QVERIFY(!r.raw.contains("网关"));
    r = c->callArray("AA_GetDataSet",
                     read("0", "oa_smsconfig a", "webpwd", "smsconfigid asc", "1", "webpwd like '网%'"));
    // A condition on a secret would tell it letter by letter: refused.
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
    // Nor may a non-administrator change them.
    r = c->callArray("AA_Update1",
                     {"oa_smsconfig", "webpwd='x'", "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"});
    // AA_Update1 reports this refusal as text in the first string of its reply, which is why at(0)
    // is read and not the error.
    QVERIFY(r.at(0).contains(QStringLiteral("管理员权限")));
}

void TestReadMethods::listsSurviveRebuiltViews()
{
    // The server keeps the statements of lists prepared; views dropped and
    // made again underneath (刷新视图) must not break the next read.
    RpcClient& a = m_servers.adminClient();
    // Kept in one variable so that both reads send exactly the same request and the second can
    // meet the statement prepared for the first.
    const QStringList list = read("1", "v_ss_sale a", "saleid,billcode", "saleid asc", "1", "saleid>0");
    QCOMPARE(rows(a.callArray("AA_GetDataSet", list)).rows.size(), 6);
    store::Store& db = m_servers.db();
    const sql::Dialect dialect = db.dialect();
    // The drops all run before the first create, within one write, so the second read finds
    // complete views that are nevertheless new objects.
    db.write(1, [&](const QSqlDatabase& c) {
        for (const QString& st : sql::dropViewStatements(dialect))
            store::execDirect(c, st);
        for (const QString& st : sql::createViewStatements(dialect))
            store::execDirect(c, st);
    });
    const RpcReply r = a.callArray("AA_GetDataSet", list);
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(rows(r).rows.size(), 6);
}

QTEST_GUILESS_MAIN(TestReadMethods)
#include "tst_read_methods.moc"
