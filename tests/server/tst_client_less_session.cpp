// A session without the desktop client, only the wire: check the state,
// list the account sets, log in, read a page of rooms, insert, update and
// delete a room; every hostile fragment is refused and changes nothing.

#include "server/server_fixture.h"

using namespace servertest;

class TestClientLessSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void wholeRound();
    void hostileFragmentsRefused_data();
    void hostileFragmentsRefused();

private:
    Servers m_servers;
};

void TestClientLessSession::wholeRound()
{
    TestServer& s = m_servers.server();
    RpcClient c(s);

    RpcReply r = c.call("XT_CheckSrvState", QJsonArray{""});
    QCOMPARE(r.strings(), (QStringList{"1", "1", QString::number(LISHU_BUILD_CODE)}));
    QVERIFY(!c.token().isEmpty());

    r = c.call("XT_GetAccout");
    protocol::DataSetPayload sets = rows(r);
    QCOMPARE(sets.rows.size(), 1);
    QCOMPARE(cell(sets, 0, "accountname").toString(), s.accountSetName());
    QCOMPARE(cell(sets, 0, "sysinfoid").toLongLong(), 1);

    QCOMPARE(c.call("XT_LoginAccout", QJsonArray{1}).strings(), QStringList{""});
    r = c.callArray("AA_GetDataSet", {"0", "aa_staff", "staffid,name", "tablecode asc", "1", "loginflag=1"});
    QCOMPARE(cell(rows(r), 0, "name").toString(), s.adminName());

    r = c.callArray("XT_LoginUser", {"1", "1", "1", s.adminPassword(), "1", c.sessionId()});
    QCOMPARE(r.strings().size(), 6);
    QCOMPARE(r.at(0), QStringLiteral("0"));
    QCOMPARE(r.at(2), QStringLiteral("管理员"));

    // Insert a room with a generated code, read it back on a page.
    r = c.callArray("AA_Insert2",
                    {"aa_adr", "name,namecode,acreage,useflag,remark,tablecode",
                     "'A栋101','ADL',35.50,-1,'南向'", "tablecode=''", "编号", "adrid", "1", "1", "1"});
    QCOMPARE(r.at(0), QString());
    const QString id = r.at(1);
    QVERIFY(id.toLongLong() > 0);
    QCOMPARE(r.at(2), QStringLiteral("0001"));

    r = c.callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", " 1=1"});
    QCOMPARE(r.strings(), (QStringList{"1", "1"}));
    r = c.callArray("AA_GetDataSet", {"1", "aa_adr a", "adrid,tablecode,useflag,name,acreage", "adrid asc",
                                      "1", " 1=1 and useflag=1"});
    protocol::DataSetPayload page = rows(r);
    QCOMPARE(page.rows.size(), 1);
    QCOMPARE(cell(page, 0, "name").toString(), QStringLiteral("A栋101"));
    QCOMPARE(cell(page, 0, "acreage").toDouble(), 35.5);
    QCOMPARE(cell(page, 0, "useflag").toBool(), true);

    // Update, then delete (a rented room is refused first).
    r = c.callArray("AA_Update1",
                    {"aa_adr", "name='A栋102',useflag=0", "adrid=" + id, "adrid<0", "adrid=" + id});
    QCOMPARE(r.strings(), QStringList{""});
    r = c.callArray("AA_GetDataSet", {"0", "aa_adr a", "*", "adrid asc", "1", "adrid=" + id});
    QCOMPARE(cell(rows(r), 0, "name").toString(), QStringLiteral("A栋102"));
    r = c.callArray("AA_Delete1", {"aa_adr", "adrid=" + id});
    QCOMPARE(r.strings(), QStringList{""});
    r = c.callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    QCOMPARE(r.strings(), (QStringList{"0", "0"}));
}

void TestClientLessSession::hostileFragmentsRefused_data()
{
    QTest::addColumn<QStringList>("request");
    const QString t = "aa_adr a";
    auto read = [&](const QString& table, const QString& fields, const QString& order, const QString& where) {
        return QStringList{"0", table, fields, order, "1", where};
    };
    QTest::newRow("stacked statement") << read(t, "*", "adrid asc", "1=1; delete from aa_adr");
    QTest::newRow("line comment") << read(t, "*", "adrid asc", "1=1 --");
    QTest::newRow("block comment") << read(t, "*", "adrid asc", "1=1 /* x */");
    QTest::newRow("union") << read(t, "*", "adrid asc", "1=1 union select * from aa_staff");
    QTest::newRow("sub-select of a secret table")
        << read(t, "*", "adrid asc", "exists(select 1 from aa_staff y where y.pwdhash like '%')");
    QTest::newRow("unknown table") << read("sqlite_master", "*", "name asc", "");
    QTest::newRow("unknown column") << read(t, "*", "adrid asc", "password='x'");
    QTest::newRow("secret column in fields") << read("aa_staff", "staffid,pwdhash", "staffid asc", "");
    QTest::newRow("secret column in where")
        << read("aa_staff", "staffid", "staffid asc", "pwdhash like '$%'");
    QTest::newRow("function outside the list") << read(t, "*", "adrid asc", "load_extension('x')=1");
    QTest::newRow("quote trick") << read(t, "*", "adrid asc", "name='x'' or ''1''=''1");
    QTest::newRow("bracketed identifier") << read(t, "*", "adrid asc", "[name]='x'");
    QTest::newRow("double-quoted identifier") << read(t, "*", "adrid asc", "\"name\"='x'");
    QTest::newRow("expression in fields") << read(t, "adrid,(select 1)", "adrid asc", "");
    QTest::newRow("order by expression") << read(t, "*", "(select 1) asc", "");
    QTest::newRow("server-internal table") << read("sys_schema", "*", "version asc", "");
    QTest::newRow("overlong where") << read(t, "*", "adrid asc", "name='" + QString(2100000, 'x') + "'");
}

void TestClientLessSession::hostileFragmentsRefused()
{
    QFETCH(QStringList, request);
    TestServer& s = m_servers.server();
    auto c = admin(s);
    // A room that must survive every attempt.
    RpcReply r = c->callArray("AA_Insert2", {"aa_adr", "tablecode,name,acreage", "'H1','防护房',10",
                                             "tablecode='H1'", "编号", "adrid", "0", "1", "1"});
    QVERIFY2(r.at(0).isEmpty() || r.at(0) == QStringLiteral("编号已存在，请重新输入！"),
             qPrintable(r.describe()));

    r = c->callArray("AA_GetDataSet", request);
    QVERIFY2(r.isError(), qPrintable(r.describe()));
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
    QVERIFY(!r.error().isEmpty());

    // A hostile condition is refused by the page count and by a delete as
    // well (the page count reads neither fields nor order).
    if (!request[5].isEmpty()) {
        r = c->callArray("AA_GetRowsPages", request);
        QVERIFY2(r.isError(), qPrintable(r.describe()));
        r = c->callArray("AA_Delete1", {"aa_adr", request[5]});
        QVERIFY2(!r.at(0).isEmpty(), qPrintable(r.describe()));
    }

    r = c->callArray("AA_GetDataSet",
                     {"0", "aa_adr a", "tablecode,name", "adrid asc", "1", "tablecode='H1'"});
    QCOMPARE(cell(rows(r), 0, "name").toString(), QStringLiteral("防护房"));
    QCOMPARE(c->call("EchoString", QJsonArray{"still here"}).result().toString(),
             QStringLiteral("still here"));
}

QTEST_GUILESS_MAIN(TestClientLessSession)
#include "tst_client_less_session.moc"
