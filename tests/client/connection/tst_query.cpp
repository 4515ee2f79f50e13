// The generic reads on a seeded account set: 45 rooms, pages of 20 (the
// account set's "pagesize").
#include "client/common/globals.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "support/closed_port.h"
#include "support/message_recorder.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QtTest>

using connection::JsonArray;

namespace {

// A page count whose read fails answers 0, keeps the record count shown and
// zeroes the page panels.
void verifyFailedPageInfo(const QString& table, const QString& order)
{
    TextStatusPanels bar;
    // The panel is filled beforehand, so the comparison after the call can tell a count that was
    // kept from one that was never written.
    bar.setPanelText(0, "总记录：45");
    QCOMPARE(QueryPageInfo(2, table, "*", order, 1, "", bar), 0);
    QCOMPARE(bar.panelText(0), QString("总记录：45"));
    QCOMPARE(bar.panelText(1), QString("总页数：0"));
    QCOMPARE(bar.panelText(2), QString("当前页：0"));
}

} // namespace

// Qt Test runs the slots in the order declared here: initTestCase once, init before each test,
// cleanupTestCase at the end. The tests share the account set seeded in initTestCase and the
// client's global buffers and proxy, so a test that swaps or fills a global affects those after
// it.
class TestQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void requestLayout();
    void allRowsOfATable();
    void onePage_data();
    void onePage();
    void largeReplyOfEveryColumn();
    void rowsAsTheParsedReply_data();
    void rowsAsTheParsedReply();
    void pageStatus_data();
    void pageStatus();
    void failedQueryClearsResultAndLists();
    void unreachableServer();

private:
    // Members are destroyed in reverse order, so the data module with its connection goes before
    // the server it talks to; cleanupTestCase keeps the same order explicitly.
    std::unique_ptr<testsupport::TestServer> m_server;
    std::unique_ptr<TShareDM1> m_dm;
    QString m_sessionId;
};

void TestQuery::initTestCase()
{
    // A failed check here returns at once, and Qt Test then skips the test functions, so they can
    // rely on a running server, a logged-in proxy and all 45 rooms.
    m_server = std::make_unique<testsupport::TestServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_dm = std::make_unique<TShareDM1>();
    // The global is a plain pointer that owns nothing; m_dm keeps the object alive, which is why
    // cleanupTestCase nulls the global before it resets m_dm.
    ShareDM1 = m_dm.get();
    m_sessionId = testsupport::RpcClient::newSessionId();
    m_dm->ShareConn.setHostName(m_server->host());
    m_dm->ShareConn.setPort(m_server->port());
    m_dm->ShareConn.setPlainHttp(!m_server->usesTls());
    m_dm->ShareConn.setPinnedFingerprint(m_server->certificateFingerprint());
    m_dm->ShareConn.setUserName(m_sessionId);
    m_dm->ShareConn.Open();
    // The proxy is handed the address of the connection inside m_dm, so it has to be released
    // before m_dm is.
    ServerProxy = std::make_shared<TServerMethods1Client>(&m_dm->ShareConn);

    // The login road of the login dialog.
    QCOMPARE(ServerProxy->XT_CheckSrvState(QString())[1], QString("1"));
    // The id is read from the record the returned set stands on; it is kept globally because
    // rowsAsTheParsedReply logs in to the same account set with a client of its own.
    const DataSetPtr sets = ServerProxy->XT_GetAccout();
    AccountSetId = sets->FieldByName("sysinfoid").AsInteger();
    QCOMPARE(ServerProxy->XT_LoginAccout(AccountSetId)[0], QString());
    const QString id = QString::number(m_server->adminStaffId());
    const JsonArray reply = ServerProxy->XT_LoginUser(
        {"1", id, id, m_server->adminPassword(), QString::number(AccountSetId), m_sessionId});
    // Element 0 is a status, with values below 2 taken as a login; element 1 is the text shown on
    // failure, and elements 2 and 3 fill the operator's role and rights.
    QVERIFY2(reply.toInt(0) < 2, qPrintable(reply[1]));
    OperatorId = int(m_server->adminStaffId());
    OperatorRole = reply[2];
    OperatorRights = reply[3];

    // For i = 45 the code is R045, the name "1栋R045" (45 % 3 + 1 = 1), the acreage 30 + 45 * 0.25
    // = 41.25 and useflag 1. The tests below compute their expected values from these formulas, so
    // changing one here means changing them there.
    for (int i = 1; i <= 45; ++i) {
        const QString code = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        const JsonArray inserted = ServerProxy->AA_Insert2(
            {"aa_adr", "tablecode,name,namecode,acreage,useflag,wifi,remark",
             QStringLiteral("'%1','%2栋%1','F%1',%3,%4,'wifi-%1','备注%1'")
                 .arg(code)
                 .arg(i % 3 + 1)
                 .arg(30 + i * 0.25)
                 .arg(i % 2),
             QStringLiteral("tablecode='%1'").arg(code), "编号", "adrid", "0", "1", FormatInt(OperatorId)});
        QVERIFY2(inserted[0].isEmpty(), qPrintable(inserted[0]));
    }
}

void TestQuery::cleanupTestCase()
{
    // Teardown runs from the users to the used: buffers and result first, then the proxy, the
    // global pointer, the data module and last the server.
    ResetRequestBuffers();
    ReplyDataSet.reset();
    ServerProxy.reset();
    ShareDM1 = nullptr;
    m_dm.reset();
    m_server.reset();
}

void TestQuery::init()
{
    // A query clears the SQL lists but leaves their counts alone, so counts set by one test would
    // still stand in the next; failedQueryClearsResultAndLists relies on DeleteSqlCount starting
    // at 0.
    InsertSqlCount = UpdateSqlCount = DeleteSqlCount = 0;
}

void TestQuery::requestLayout()
{
    // The request is six texts in fixed order: mode, table, columns, order, page, condition. The
    // tests use mode 0 for all rows, 1 for one page and 2 for the page count. The inner
    // parentheses keep the commas of the braces from splitting the macro's arguments.
    QCOMPARE(DataSetRequest(0, "aa_staff", "name", "name asc", 1, "loginflag=1"),
             (QStringList{"0", "aa_staff", "name", "name asc", "1", "loginflag=1"}));
    // An empty condition travels as an empty element; it is not left out.
    QCOMPARE(DataSetRequest(2, "aa_adr a", "*", "adrid asc", 3, ""),
             (QStringList{"2", "aa_adr a", "*", "adrid asc", "3", ""}));
}

void TestQuery::allRowsOfATable()
{
    testsupport::MessageRecorder recorder;
    QVERIFY(RunDataSetQuery(0, "aa_staff", "name", "name asc", 1, "loginflag=1"));
    QVERIFY(ReplyDataSet);
    QCOMPARE(ReplyDataSet->FieldByName("name").AsString(), m_server->adminName());
    // Both buffers must be null again after a successful read; only ReplyDataSet carries the
    // result on.
    QVERIFY(ReplyArray.isNull());
    QVERIFY(RequestArray.isNull());
    QCOMPARE(recorder.count(), 0);

    // 23 rows are more than one page of 20, so this also shows that mode 0 does not cut the result
    // to a page although page 1 is passed.
    QVERIFY(RunDataSetQuery(0, "aa_adr a", "adrid,tablecode", "adrid asc", 1, "useflag=1"));
    QCOMPARE(ReplyDataSet->RecordCount(), 23); // the odd ones of 45
}

void TestQuery::onePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstCode");
    // Page 3 starts after 2 * 20 = 40 rows, so it opens with R041 and holds the remaining 45 - 40
    // = 5.
    QTest::newRow("first page") << 1 << 20 << "R001";
    QTest::newRow("third page holds the rest") << 3 << 5 << "R041";
    QTest::newRow("page past the end is empty") << 4 << 0 << "";
}

void TestQuery::onePage()
{
    QFETCH(int, page);
    QFETCH(int, rows);
    QFETCH(QString, firstCode);
    // tablecode is asked for twice on purpose of the check: a repeated column must not disturb
    // reading tablecode or the columns after it by name.
    QVERIFY(RunDataSetQuery(1, "aa_adr a", "adrid,tablecode,useflag,tablecode,name,acreage", "adrid asc",
                            page, ""));
    QCOMPARE(ReplyDataSet->RecordCount(), rows);
    // On the empty page 4 the field must still exist and read as an empty text, as no record
    // stands behind it.
    QCOMPARE(ReplyDataSet->FieldByName("tablecode").AsString(), firstCode);
    if (rows > 0)
        QCOMPARE(ReplyDataSet->FieldByName("name").AsString(),
                 QStringLiteral("%1栋%2").arg(firstCode.mid(1).toInt() % 3 + 1).arg(firstCode));
}

void TestQuery::largeReplyOfEveryColumn()
{
    // Every column of every room: a reply far above the size the server
    // compresses, read back whole.
    QVERIFY(RunDataSetQuery(0, "aa_adr a", "*", "adrid asc", 1, ""));
    QCOMPARE(ReplyDataSet->RecordCount(), 45);
    QVERIFY(ReplyDataSet->FieldCount() > 40);
    // Ordered by adrid, the last record is the room inserted last, R045 with acreage 41.25, so a
    // reply cut short would show here.
    ReplyDataSet->Last();
    QCOMPARE(ReplyDataSet->FieldByName("acreage").AsString(), QString("41.25"));
    QCOMPARE(ReplyDataSet->FieldByName("remark").AsString(), QString("备注R045"));
}

// The proxy reads a data set straight from the reply's bytes: the fields
// and every value, of every column type, must be those of the parsed reply,
// and a refusal must still come out as the server's message.
void TestQuery::rowsAsTheParsedReply_data()
{
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<bool>("refused");
    QTest::newRow("every column of every room")
        << QStringList{"0", "aa_adr a", "*", "adrid asc", "1", ""} << false;
    QTest::newRow("staff") << QStringList{"0", "aa_staff", "*", "staffid asc", "1", ""} << false;
    QTest::newRow("operation log with its times")
        << QStringList{"0", "xt_log", "*", "logid asc", "1", ""} << false;
    // With no rows the value loop has nothing to compare, but the names and types of the fields
    // are still checked.
    QTest::newRow("no row") << QStringList{"0", "aa_adr a", "*", "", "1", "tablecode='无此编号'"} << false;
    QTest::newRow("refused") << QStringList{"0", "no_such_table a", "*", "", "1", ""} << true;
}

void TestQuery::rowsAsTheParsedReply()
{
    QFETCH(QStringList, request);
    QFETCH(bool, refused);
    testsupport::RpcClient rpc(*m_server);
    QCOMPARE(rpc.checkState(), QString());
    QCOMPARE(rpc.login(AccountSetId, m_server->adminStaffId(), m_server->adminPassword()), QString());
    // The same request goes through a second client, whose parsed reply is the reference for what
    // the proxy returns.
    const testsupport::RpcReply reply = rpc.callArray("AA_GetDataSet", request);
    QCOMPARE(reply.isError(), refused);
    if (refused) {
        try {
            ServerProxy->AA_GetDataSet(JsonArray(request));
            // Reached only if the call did not throw; QFAIL then records the failure and leaves
            // the function.
            QFAIL("the refusal came out as rows");
        } catch (const connection::ServerCallError& e) {
            QCOMPARE(e.message(), reply.error());
        }
        return;
    }
    protocol::DataSetPayload parsed;
    QVERIFY2(reply.dataSet(parsed), qPrintable(reply.describe()));
    // An empty log would let the comparison pass without a single time value having been compared.
    if (request[1] == QLatin1String("xt_log"))
        QVERIFY(!parsed.rows.isEmpty());
    // Held by value, because the pointer returned by the call is a temporary that ends with this
    // statement.
    const protocol::DataSetPayload read = ServerProxy->AA_GetDataSet(JsonArray(request))->payload();
    QCOMPARE(read.fields.size(), parsed.fields.size());
    for (int i = 0; i < read.fields.size(); ++i) {
        QCOMPARE(read.fields[i].name, parsed.fields[i].name);
        QCOMPARE(read.fields[i].type, parsed.fields[i].type);
    }
    QCOMPARE(read.rows.size(), parsed.rows.size());
    for (int r = 0; r < read.rows.size(); ++r)
        for (int c = 0; c < read.fields.size(); ++c) {
            const QVariant& a = read.rows[r][c];
            const QVariant& b = parsed.rows[r][c];
            // The type is compared separately because QVariant's == converts between numeric
            // types: an int 1 equals a double 1.0.
            QVERIFY2(a.typeId() == b.typeId() && a == b,
                     qPrintable(QStringLiteral("row %1 %2: %3 against %4")
                                    .arg(r)
                                    .arg(read.fields[c].name, QDebug::toString(a), QDebug::toString(b))));
        }
}

void TestQuery::pageStatus_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("panels");
    // The page count rounds up: 45 rooms give 3 pages of 20, and the 23 with useflag=1 give 2.
    // With no record both the count and the current page show 0, whatever page was asked for.
    QTest::newRow("third of three pages")
        << 3 << "" << 3 << QStringList{"总记录：45", "总页数：3", "当前页：3"};
    QTest::newRow("page beyond the count shown as it is")
        << 7 << "" << 3 << QStringList{"总记录：45", "总页数：3", "当前页：7"};
    QTest::newRow("condition") << 1 << "useflag=1" << 2
                               << QStringList{"总记录：23", "总页数：2", "当前页：1"};
    QTest::newRow("no matching row") << 1 << "tablecode='无此编号'" << 0
                                     << QStringList{"总记录：0", "总页数：0", "当前页：0"};
}

void TestQuery::pageStatus()
{
    QFETCH(int, page);
    QFETCH(QString, where);
    QFETCH(int, pages);
    QFETCH(QStringList, panels);
    TextStatusPanels bar(5);
    bar.setPanelText(3, "当前行：1");
    QVERIFY(RunDataSetQuery(1, "aa_adr a", "adrid,tablecode", "adrid asc", page, where));
    // A second reference to the result, so the check below compares identity: the page count must
    // not replace the data set.
    const DataSetPtr rows = ReplyDataSet;
    QCOMPARE(QueryPageInfo(2, "aa_adr a", "*", "adrid asc", page, where, bar), pages);
    QCOMPARE((QStringList{bar.panelText(0), bar.panelText(1), bar.panelText(2)}), panels);
    QCOMPARE(bar.panelText(3), QString("当前行：1")); // the list's own panels stay
    QCOMPARE(ReplyDataSet, rows);                     // the page just read stays readable
    QVERIFY(ReplyArray.isNull());
}

void TestQuery::failedQueryClearsResultAndLists()
{
    testsupport::MessageRecorder recorder;
    QVERIFY(RunDataSetQuery(0, "aa_staff", "name", "name asc", 1, ""));
    InsertSqlList << "name"
                  << "'x'";
    // The count differs from the two entries in the list, so a count recomputed from the list or
    // set to zero would be noticed.
    InsertSqlCount = 3;
    UpdateSqlCount = 1;
    QVERIFY(!RunDataSetQuery(0, "no_such_table a", "*", "", 1, ""));
    QVERIFY(!ReplyDataSet); // not the earlier result
    QVERIFY(InsertSqlList.isEmpty());
    QCOMPARE(InsertSqlCount, 3);
    QCOMPARE(UpdateSqlCount, 1);
    QCOMPARE(DeleteSqlCount, 0);
    QVERIFY(!RunDataSetQuery(0, "aa_adr a", "*", "", 1, "adrid=1; drop table aa_adr"));
    QCOMPARE(recorder.count(), 0);

    verifyFailedPageInfo("no_such_table", "");
    // A failed check inside the helper returns only from the helper, so the caller has to ask for
    // itself whether to go on.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(recorder.count(), 0);
}

void TestQuery::unreachableServer()
{
    const quint16 closedPort = testsupport::ClosedLoopbackPort();
    QVERIFY(closedPort != 0);
    // The proxy made below refers to this local connection and must not be used once the function
    // has ended.
    connection::ServerConnection lost;
    lost.setHostName("127.0.0.1");
    lost.setPort(closedPort);
    lost.setUserName(m_sessionId);
    lost.Open();
    // Keeps a reference to the working proxy, which the next assignment would otherwise destroy.
    const auto live = ServerProxy;
    ServerProxy = std::make_shared<TServerMethods1Client>(&lost);

    testsupport::MessageRecorder recorder;
    // Even when no server answers, the list must be emptied and its count of 1 must stay.
    DeleteSqlList << "saleid=3";
    DeleteSqlCount = 1;
    QVERIFY(!RunDataSetQuery(0, "aa_staff", "name", "name asc", 1, "loginflag=1"));
    QVERIFY(!ReplyDataSet);
    QVERIFY(DeleteSqlList.isEmpty());
    QCOMPARE(DeleteSqlCount, 1);

    verifyFailedPageInfo("aa_adr a", "adrid asc");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(ReplyArray.isNull());
    QCOMPARE(recorder.count(), 0);

    // With no proxy at all the query must also return false, rather than call through a null
    // pointer.
    ServerProxy.reset();
    QVERIFY(!RunDataSetQuery(0, "aa_staff", "name", "name asc", 1, ""));
    ServerProxy = live;
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
