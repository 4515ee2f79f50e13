// The proxy against a real lishu-server: the login road, the round trip of
// every server method, the "MyDSP" rows, a lost server and a reconnect that
// resumes its session.
#include "client/connection/server_methods_client.h"
#include "client/connection/session_relogin.h"
#include "client/connection/share_dm.h"
#include "support/closed_port.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QtTest>

using connection::JsonArray;
using connection::ServerCallError;
using Kind = connection::ServerCallError::Kind;

namespace {

// Used only to make assertion messages readable. The empty string after the switch covers a value
// that matches no enumerator.
QString kindName(Kind k)
{
    switch (k) {
    case Kind::LostConnection:
        return "LostConnection";
    case Kind::UnknownSession:
        return "UnknownSession";
    case Kind::NotLoggedIn:
        return "NotLoggedIn";
    case Kind::BadRequest:
        return "BadRequest";
    case Kind::Refused:
        return "Refused";
    case Kind::Server:
        return "Server";
    }
    return QString();
}

// Runs a call and returns the kind of the ServerCallError it raises.
template <class F> std::optional<Kind> failureKind(F&& call, QString* message = nullptr)
{
    try {
        call();
    } catch (const ServerCallError& e) {
        // The text is copied out only when the call raises; otherwise the caller's string stays as
        // it was.
        if (message)
            *message = e.message();
        // Only ServerCallError is turned into a result. An exception of another type passes
        // through and fails the running case.
        return e.kind();
    }
    // An empty optional means the call went through. It never equals a Kind, so comparing the
    // result with an expected kind also fails when nothing was raised.
    return std::nullopt;
}
} // namespace

// Qt Test runs the private slots in declaration order, and these cases build on one another: they
// share one server, one session and its data. accountSetsAndLogin leaves the session logged in,
// and insertWithDuplicateCheck leaves the department 财务部 that the paging, pack data, relogin,
// reconnect and restart cases read. Moving a case, or running one alone by name, can therefore
// break it.
class TestServerProxy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void nullConnectionRefused();
    void stateCheckHandsOutToken();
    void callsBeforeLoginNeedLogin();
    void accountSetsAndLogin();
    void wrongPasswordIsRefused();
    void echo();
    void numberedInsertReadUpdateDelete();
    void insertWithDuplicateCheck();
    void pageInformation();
    void packDataGoesToTheNextClientDataSet();
    void userInfoAndPassword();
    void methodsWithSeveralArrays();
    void methodsWithRowsOrReports();
    void wrongTokenIsUnknownSession();
    void reloginKeepsTheCallsProxy();
    void tokenStaysWithItsServer();
    void reconnectResumesSession();
    void unreachableServerIsLostConnection();
    void stoppedServerIsLostConnectionAndRestartResumes();

private:
    void openConnection();
    void login();

    std::unique_ptr<testsupport::TestServer> m_server;
    // Owns the data module and with it ShareConn, the connection nearly all cases use. The global
    // ShareDM1 is just a plain pointer to the same object.
    std::unique_ptr<TShareDM1> m_dm;
    // Made once in initTestCase and used at each openConnection and login, so a reconnect presents
    // itself as the same session.
    QString m_sessionId;
    // Stays 0 until a login succeeds; later requests send it as the acting operator.
    int m_operatorId = 0;
    qint64 m_roomId = 0;
};

void TestServerProxy::initTestCase()
{
    m_server = std::make_unique<testsupport::TestServer>();
    // A failed check here makes Qt Test skip all the cases, so none of them has to test whether
    // the server came up.
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString() + m_server->serverOutput()));
    m_dm = std::make_unique<TShareDM1>();
    ShareDM1 = m_dm.get();
    m_sessionId = testsupport::RpcClient::newSessionId();
    // Leaves a usable ServerProxy but no login and no session token; the first cases depend on
    // that state.
    openConnection();
}

void TestServerProxy::cleanupTestCase()
{
    // The proxy goes first because it works on a connection that lives inside m_dm. The global
    // pointer is cleared before its object is destroyed, and the server ends last, when no client
    // connection is left open.
    ServerProxy.reset();
    ShareDM1 = nullptr;
    m_dm.reset();
    m_server.reset();
}

// What the connect procedure does: set the connection's parameters, open
// it, make a proxy on it.
void TestServerProxy::openConnection()
{
    // The connection object itself is kept across reconnects; only its parameters and the proxy on
    // it are renewed. Host and port are read from the server each time because a restart can
    // change the port.
    connection::ServerConnection& conn = m_dm->ShareConn;
    conn.Close();
    conn.setHostName(m_server->host());
    conn.setPort(m_server->port());
    conn.setPlainHttp(!m_server->usesTls());
    conn.setPinnedFingerprint(m_server->certificateFingerprint());
    conn.setUserName(m_sessionId);
    // Chinese text and a line break inside the password: the calls of all later cases run with it,
    // so a request spoiled by these characters would show up as failures throughout the class.
    conn.setPassword(QStringLiteral("PC测试机\r\nX-Injected: 1"));
    conn.Open();
    // Assigning drops the previous proxy unless somebody else still holds it, which is what
    // reloginKeepsTheCallsProxy checks.
    ServerProxy = std::make_shared<TServerMethods1Client>(&conn, true);
}

// The order is fixed: state check, account set, then operator. A failed check returns from this
// helper only, not from the case that called it, and leaves m_operatorId unchanged.
void TestServerProxy::login()
{
    JsonArray state = ServerProxy->XT_CheckSrvState(QString());
    QCOMPARE(state.toInt(0), 1);
    QCOMPARE(state.toInt(1), 1);
    // An empty first element means the account set is open; a refusal puts its text there, as
    // accountSetsAndLogin shows with the number 999.
    JsonArray opened = ServerProxy->XT_LoginAccout(m_server->accountSetId());
    QCOMPARE(opened[0], QString());
    const QString id = QString::number(m_server->adminStaffId());
    JsonArray reply = ServerProxy->XT_LoginUser(
        {"1", id, id, m_server->adminPassword(), QString::number(m_server->accountSetId()), m_sessionId});
    // The first element is a result code: below 2 the operator is logged in, from 2 on the login
    // was refused and element 1 holds the reason.
    QVERIFY2(reply.toInt(0) < 2, qPrintable(reply[1]));
    m_operatorId = int(m_server->adminStaffId());
}

void TestServerProxy::nullConnectionRefused()
{
    QString message;
    // The constructor itself raises, before a call is made, and uses the same kind as a connection
    // that broke.
    QCOMPARE(failureKind([] { TServerMethods1Client proxy(nullptr); }, &message), Kind::LostConnection);
    QCOMPARE(message, QString("Connection cannot be nil.  Make sure the connection has been opened."));
    // Without the second argument the proxy is an instance owner. Its destruction at the end of
    // the case must leave ShareConn usable, since the following cases go on with it.
    TServerMethods1Client owner(&m_dm->ShareConn);
    QVERIFY(owner.instanceOwner());
}

void TestServerProxy::stateCheckHandsOutToken()
{
    // Holds only while no earlier case has called the server successfully, so this case must stay
    // ahead of the others that do.
    QVERIFY(m_dm->ShareConn.sessionToken().isEmpty());
    const JsonArray state = ServerProxy->XT_CheckSrvState(QString());
    QCOMPARE(state.size(), 3);
    QCOMPARE(state[0], QString("1"));
    QCOMPARE(state[1], QString("1"));
    QCOMPARE(state.toInt64(2), qint64(LISHU_BUILD_CODE));
    // The token is not among the three elements of the reply; the connection picks it up as a side
    // effect of the call.
    QVERIFY(!m_dm->ShareConn.sessionToken().isEmpty());

    // A wrong verification code: element 1 is 0.
    const JsonArray refused = ServerProxy->XT_CheckSrvState(QStringLiteral("错误的验证码"));
    // A wrong code is answered in the array and raises nothing, so callers have to look at element
    // 1 themselves.
    QCOMPARE(refused[1], QString("0"));
}

void TestServerProxy::callsBeforeLoginNeedLogin()
{
    // After the state check the server knows the session, so the refusal expected below is
    // NotLoggedIn and not UnknownSession.
    ServerProxy->XT_CheckSrvState(QString());
    QString message;
    const auto kind = failureKind(
        [] {
            ServerProxy->AA_GetDataSet({"0", "aa_staff", "name", "name asc", "1", ""});
        },
        &message);
    QVERIFY(kind.has_value());
    QVERIFY2(*kind == Kind::NotLoggedIn, qPrintable(kindName(*kind) + message));
    QVERIFY(!message.isEmpty());
    // Written out instead of using failureKind, which hands back only the kind and the text, while
    // needsLogin() and method() have to be read from the exception itself.
    try {
        ServerProxy->AA_Update1({"aa_adr", "useflag=0", "adrid=1", "adrid=0", "adrid=1"});
        QFAIL("no exception");
    } catch (const ServerCallError& e) {
        QVERIFY(e.needsLogin());
        QCOMPARE(e.method(), QString("AA_Update1"));
    }
}

void TestServerProxy::accountSetsAndLogin()
{
    ServerProxy->XT_CheckSrvState(QString());
    const DataSetPtr sets = ServerProxy->XT_GetAccout();
    QVERIFY(sets);
    QVERIFY(!sets->IsEmpty());
    QCOMPARE(sets->FieldByName("accountname").AsString(), m_server->accountSetName());
    QCOMPARE(sets->FieldByName("sysinfoid").AsInteger(), m_server->accountSetId());

    // Opening the account set comes before the staff list. The same table was refused in
    // callsBeforeLoginNeedLogin, where no account set had been opened and the request lacked the
    // loginflag=1 condition.
    QCOMPARE(ServerProxy->XT_LoginAccout(m_server->accountSetId())[0], QString());
    // The login dialog lists the operators before anyone is logged in.
    const DataSetPtr staff =
        ServerProxy->AA_GetDataSet({"0", "aa_staff", "staffid,name", "name asc", "1", "loginflag=1"});
    QCOMPARE(staff->FieldByName("name").AsString(), m_server->adminName());

    const QString id = QString::number(m_server->adminStaffId());
    const JsonArray reply = ServerProxy->XT_LoginUser(
        {"1", id, id, m_server->adminPassword(), QString::number(m_server->accountSetId()), m_sessionId});
    QCOMPARE(reply.size(), 6);
    QVERIFY2(reply.toInt(0) < 2, qPrintable(reply[1]));
    QVERIFY2(reply[2].contains("管理员"), qPrintable(reply[2]));
    reply.toInt(4); // idle minutes: always an integer text
    m_operatorId = int(m_server->adminStaffId());

    QCOMPARE(ServerProxy->XT_LoginAccout(999)[0], QString("帐套不存在！"));
    // The full login runs again after the attempt with account set 999, so that the following
    // cases start with a valid account set and a logged-in operator.
    login();
}

void TestServerProxy::wrongPasswordIsRefused()
{
    const QString id = QString::number(m_server->adminStaffId());
    const JsonArray reply = ServerProxy->XT_LoginUser(
        {"3", id, id, "不是这个密码", QString::number(m_server->accountSetId()), m_sessionId});
    QVERIFY2(reply.toInt(0) >= 2, qPrintable(reply.values().join('|')));
    QVERIFY(!reply[1].isEmpty());
    // A failed unlock keeps the session logged in.
    QCOMPARE(ServerProxy->EchoString(QString()), QString());
    // The reply is not looked at: had the login been lost, the call would raise and fail the case.
    ServerProxy->AA_GetRowsPages({"2", "aa_adr a", "*", "adrid asc", "1", ""});
}

void TestServerProxy::echo()
{
    QCOMPARE(ServerProxy->EchoString(QString()), QString());
    QCOMPARE(ServerProxy->EchoString(QStringLiteral("你好")), QString("你好"));
}

void TestServerProxy::numberedInsertReadUpdateDelete()
{
    // Seven columns but six values: tablecode, the last column, has no value because the server
    // generates it from the numbering arguments. The reply holds an error text or an empty string,
    // the new id, and the generated code.
    const JsonArray inserted =
        ServerProxy->AA_Insert2({"aa_adr", "name,namecode,acreage,fz_amt,useflag,remark,tablecode",
                                 "'A栋101','ADL101',35.50,1200,0,'南向'", "tablecode=''", "编号", "adrid",
                                 "1", "1", QString::number(m_operatorId)});
    QCOMPARE(inserted.size(), 3);
    QVERIFY2(inserted[0].isEmpty(), qPrintable(inserted[0]));
    m_roomId = inserted.toInt64(1);
    QVERIFY(m_roomId > 0);
    QVERIFY(!inserted[2].isEmpty()); // the code the server generated

    const QString key = QStringLiteral("adrid=%1").arg(m_roomId);
    DataSetPtr rows = ServerProxy->AA_GetDataSet(
        {"0", "aa_adr a", "adrid,tablecode,name,acreage,useflag", "adrid asc", "1", key});
    QCOMPARE(rows->RecordCount(), 1);
    QCOMPARE(rows->FieldByName("name").AsString(), QString("A栋101"));
    // Inserted as 35.50 and read back as 35.5: the trailing zero does not survive, so texts of
    // decimals can't be compared with what was sent.
    QCOMPARE(rows->FieldByName("acreage").AsString(), QString("35.5"));
    QCOMPARE(rows->FieldByName("useflag").AsString(), QString("0"));
    QCOMPARE(rows->FieldByName("tablecode").AsString(), inserted[2]);

    // The third element picks the row to change. The fourth is a condition no row meets here
    // (adrid<0), and the update goes through; success is an array with one empty string.
    const JsonArray updated =
        ServerProxy->AA_Update1({"aa_adr", "name='A栋101号',useflag=-1", key, "adrid<0", key});
    QCOMPARE(updated.values(), QStringList{""});
    DataSetPtr again = ServerProxy->AA_GetDataSet({"0", "aa_adr", "name,useflag", "", "1", key});
    QCOMPARE(again->FieldByName("name").AsString(), QString("A栋101号"));
    QCOMPARE(again->FieldByName("useflag").AsString(), QString("-1"));
    // The earlier reply is a value of its own and still reads as it was.
    QCOMPARE(rows->FieldByName("name").AsString(), QString("A栋101"));

    // No row has the id 999999. The server reports this as text in element 0 and not as an
    // exception, so a caller that ignores the reply would miss it.
    const JsonArray missing =
        ServerProxy->AA_Update1({"aa_adr", "name='无'", "adrid=999999", "adrid<0", "adrid=999999"});
    QVERIFY(!missing[0].isEmpty());

    // Brings useflag from -1 back to 0, the value the row was inserted with, so the delete below
    // is shown to work for that state only.
    ServerProxy->AA_Update1({"aa_adr", "useflag=0", key, "adrid=0", key});
    QCOMPARE(ServerProxy->AA_Delete1({"aa_adr", key})[0], QString());
    QVERIFY(ServerProxy->AA_GetDataSet({"0", "aa_adr", "adrid", "", "1", key})->IsEmpty());
}

void TestServerProxy::insertWithDuplicateCheck()
{
    const JsonArray request{"aa_department",
                            "name,namecode,controller,remark,billmark",
                            "'财务部','CWB','张三','','CW'",
                            "name='财务部'",
                            "部门",
                            "departmentid"};
    // The same request is sent twice. The first adds the row, which later cases rely on; the
    // second meets the condition name='财务部' and is turned down.
    const JsonArray first = ServerProxy->AA_Insert1(request);
    QCOMPARE(first[0], QString());
    QVERIFY(first.toInt(1) > 0);
    const JsonArray second = ServerProxy->AA_Insert1(request);
    // The text starts with the fifth element of the request, here 部门. The id beside it is 0, so no
    // valid row id comes back with a refusal.
    QCOMPARE(second[0], QString("部门已存在，请重新输入！"));
    QCOMPARE(second[1], QString("0"));
}

void TestServerProxy::pageInformation()
{
    const JsonArray pages =
        ServerProxy->AA_GetRowsPages({"2", "aa_department a", "*", "departmentid asc", "1", ""});
    QCOMPARE(pages.size(), 2);
    // One department exists at this point, giving one row on one page. A second row from the
    // duplicate insert, or another department added by an earlier case, would upset these checks.
    QCOMPARE(pages.toInt(0), 1);
    QCOMPARE(pages.toInt(1), 1);
}

void TestServerProxy::packDataGoesToTheNextClientDataSet()
{
    // Close, prepare, open: each client data set gets the rows of its own call.
    m_dm->Clt_SmsTemplet1.Close();
    // The rows do not come back to the caller: the connection keeps them as prepared rows until a
    // client data set opens. Another AA_GetPackData in between would change what that data set
    // gets.
    const JsonArray prepared =
        ServerProxy->AA_GetPackData({"0", "aa_department", "*", "departmentid asc", "1", "name='财务部'"});
    QVERIFY(!prepared.isNull());
    m_dm->Clt_SmsTemplet1.Open();
    QCOMPARE(m_dm->Clt_SmsTemplet1.RecordCount(), 1);
    QCOMPARE(m_dm->Clt_SmsTemplet1.FieldByName("billmark").AsString(), QString("CW"));

    m_dm->CltCDSAnalysis.Close();
    ServerProxy->AA_GetPackData({"0", "aa_staff", "staffid,name,type", "staffid asc", "1", "loginflag=1"});
    m_dm->CltCDSAnalysis.Open();
    QCOMPARE(m_dm->CltCDSAnalysis.FieldByName("name").AsString(), m_server->adminName());
    // billmark belongs to the department rows, so its absence proves that this set took the staff
    // rows and not those of the first call.
    QVERIFY(!m_dm->CltCDSAnalysis.HasField("billmark"));
    // The first set keeps what it was opened with.
    QCOMPARE(m_dm->Clt_SmsTemplet1.FieldByName("name").AsString(), QString("财务部"));

    // A read the server refuses raises, and the rows prepared before stay.
    QVERIFY(failureKind([] {
                // Only the fact that it raises is checked, not which kind.
                ServerProxy->AA_GetPackData({"0", "no_such_table", "*", "", "1", ""});
            }).has_value());
}

void TestServerProxy::userInfoAndPassword()
{
    const JsonArray info = ServerProxy->XT_GetUserInfo();
    QVERIFY(!info[0].isEmpty());

    const QString id = QString::number(m_operatorId);
    const QString name = m_server->adminName();
    const QString newPassword = QStringLiteral("新密码-2");
    // A wrong old password is answered with a text in element 0 and changes nothing: the next call
    // still succeeds with the original one.
    QCOMPARE(ServerProxy->XT_LoginPWD({"2", "错的旧密码", newPassword, id, id, name})[0].isEmpty(), false);
    QCOMPARE(ServerProxy->XT_LoginPWD({"2", m_server->adminPassword(), newPassword, id, id, name})[0],
             QString());
    // Changes the password back, so that adminPassword() of the test server stays true after this
    // case.
    QCOMPARE(ServerProxy->XT_LoginPWD({"2", newPassword, m_server->adminPassword(), id, id, name})[0],
             QString());
}

// The methods that take several arrays or plain numbers: the server accepts
// the form (a refused form reads "请求格式错误！") and answers every element.
void TestServerProxy::methodsWithSeveralArrays()
{
    const QString op = QString::number(m_operatorId);
    auto accepted = [](const JsonArray& reply, int elements) {
        return reply.size() >= elements && reply[0] != QLatin1String("请求格式错误！");
    };

    // The arrays are told apart by position alone, so slots without data must still be passed. As
    // in AA_Insert2, the columns outnumber the values by one: three values for four columns, with
    // tablecode left to the server.
    const JsonArray staff =
        ServerProxy->AA_MutliTB({"0", "0", "1", "1"}, {"1", "3", op},
                                {"aa_staff", "name,namecode,type,tablecode", "'测试员','CSY','收款人'",
                                 "tablecode=''", "编号", "staffid", "0"},
                                JsonArray(), {"xt_authoritydetail"}, {"1"},
                                {"tablecode", "'0100202'", "authoritydetailid=0", "", "authoritydetailid"},
                                JsonArray(), JsonArray(), JsonArray(), JsonArray());
    QVERIFY2(accepted(staff, 3), qPrintable(staff.values().join('|')));
    QVERIFY2(staff[0].isEmpty(), qPrintable(staff[0]));

    // A head of ten elements followed by three pairs, each a short array and its rows. The row
    // arrays are empty, so this is a bill without detail lines.
    const JsonArray bill = ServerProxy->AA_EditBill({"100", "0", "0", "0", "", "", "", op, "", "2"},
                                                    {"0", "0"}, JsonArray::empty(), {"0", "0"},
                                                    JsonArray::empty(), {"0", "0"}, JsonArray::empty());
    QVERIFY2(accepted(bill, 3), qPrintable(bill.values().join('|')));
    QVERIFY2(bill[0].isEmpty(), qPrintable(bill[0]));

    // Unlike the staff and bill replies above, this one is not required to have an empty element
    // 0.
    const JsonArray refresh = ServerProxy->XT_Refresh(2, m_operatorId);
    QVERIFY2(accepted(refresh, 1), qPrintable(refresh.values().join('|')));

    const JsonArray imported =
        ServerProxy->AA_InputData({"0", "2", "2", op}, {"*房间编号", "*房间地址"}, {"B201", "B栋201"});
    QVERIFY2(accepted(imported, 1), qPrintable(imported.values().join('|')));

    const JsonArray audit = ServerProxy->AA_NoPassDelBill({"0", "1", "0", "999999", op});
    QVERIFY2(accepted(audit, 1), qPrintable(audit.values().join('|')));
    QVERIFY(!audit[0].isEmpty()); // no such bill

    const JsonArray sms =
        ServerProxy->OA_Mysms({"0", "0", "1", op, "1", "5"}, {"0", "13800138000", "张三", "测试"});
    QVERIFY2(accepted(sms, 1), qPrintable(sms.values().join('|')));

    const JsonArray warn = ServerProxy->XT_Warndata();
    QVERIFY2(accepted(warn, 4), qPrintable(warn.values().join('|')));

    // Eight columns and eight values in the same order; the two lists are matched by position, so
    // a column added to one needs its value in the other.
    const JsonArray notice = ServerProxy->AA_BigFld(
        {"0", "2", "title,content,opdate,opname,startdate,enddate,updatetime,updateopname",
         "'通知','内容','2024-05-01','管理员','2024-05-01','2099-12-31','2024-05-01','管理员'", "0"});
    QVERIFY2(accepted(notice, 2), qPrintable(notice.values().join('|')));

    const JsonArray tree = ServerProxy->AA_Tree1(
        0, {"aa_goodstype", "'维修','WX',-1", "tablecode='zvk2016'", "goodstypeid", "-1", ""});
    QVERIFY2(accepted(tree, 1), qPrintable(tree.values().join('|')));

    const JsonArray backup =
        ServerProxy->XT_BakMyData({QString::number(m_server->accountSetId()), m_server->adminName()});
    QVERIFY2(accepted(backup, 2), qPrintable(backup.values().join('|')));
}

void TestServerProxy::methodsWithRowsOrReports()
{
    const QString op = QString::number(m_operatorId);
    // The print-style designer's request: bill id 0, no rows but the columns.
    m_dm->CltPrint1.Close();
    // The reply is ignored because the result travels as with AA_GetPackData: CltPrint1 takes it
    // up when it opens next.
    ServerProxy->PR_Print({"0", "0", "0", "0", "", op});
    m_dm->CltPrint1.Open();
    QVERIFY(m_dm->CltPrint1.IsEmpty());
    QVERIFY(m_dm->CltPrint1.FieldCount() > 0);

    // The third element is a piece of SQL that begins with "and", so it continues a condition and
    // cannot stand alone.
    const DataSetPtr report = ServerProxy->RE_AllReport({"0", "1", " and (a.billstate=1)", ""});
    QVERIFY(report);
}

void TestServerProxy::tokenStaysWithItsServer()
{
    // Reopening the same server resumes the session; another server never
    // receives the first one's secret.
    connection::ServerConnection conn;
    conn.setHostName(QStringLiteral("127.0.0.1"));
    conn.setPort(8016);
    conn.Open();
    // Set by hand, so the case needs no server: opening a connection raises nothing even if nobody
    // listens, as unreachableServerIsLostConnection shows.
    conn.setSessionToken(QStringLiteral("secret-of-a"));
    conn.Close();
    conn.Open();
    QCOMPARE(conn.sessionToken(), QStringLiteral("secret-of-a"));

    // Host unchanged, port different: that already counts as another server. There is no Close in
    // between, so Open alone has to drop the token.
    conn.setPort(8017);
    conn.Open();
    QVERIFY(conn.sessionToken().isEmpty());
}

void TestServerProxy::wrongTokenIsUnknownSession()
{
    const QString token = m_dm->ShareConn.sessionToken();
    m_dm->ShareConn.setSessionToken(QStringLiteral("not-the-token"));
    QString message;
    QCOMPARE(failureKind([] { ServerProxy->EchoString(QString()); }, &message), Kind::UnknownSession);
    QCOMPARE(message, QString("会话已失效，请重新登录！"));
    m_dm->ShareConn.setSessionToken(token);
    // One call with a wrong token must not end the session for the holder of the right one.
    QCOMPARE(ServerProxy->EchoString(QString()), QString()); // the real token still holds the session
}

// A call whose session the server lost runs the login dialog, whose
// connect puts a new proxy in ServerProxy, the only other holder of the
// proxy the call runs on: the call must keep its own proxy to the end.
void TestServerProxy::reloginKeepsTheCallsProxy()
{
    const QString token = m_dm->ShareConn.sessionToken();
    // A weak pointer, because a shared one held here would itself keep the proxy alive and the
    // check would prove nothing.
    const std::weak_ptr<TServerMethods1Client> calling = ServerProxy;
    bool aliveDuringLogin = false;
    connection::SetReloginHandler([&] {
        openConnection();
        // Put back after openConnection, since reopening the same server keeps the token it had,
        // here the wrong one. Without this the call could not succeed after the handler returns.
        m_dm->ShareConn.setSessionToken(token);
        aliveDuringLogin = !calling.expired();
        return true;
    });
    m_dm->ShareConn.setSessionToken(QStringLiteral("not-the-token"));
    const JsonArray reply = ServerProxy->AA_GetPackData({"0", "aa_department", "name", "name asc", "1", ""});
    // Removed before the checks, because a failing check leaves the function while the handler
    // still refers to its local variables.
    connection::SetReloginHandler({});
    QVERIFY(aliveDuringLogin);
    // Once the call is over nothing may hold the old proxy any longer; the global already points
    // to the new one.
    QVERIFY(calling.expired());
    QVERIFY(m_dm->ShareConn.hasPreparedRows());
    QCOMPARE(m_dm->ShareConn.preparedRows().rows.size(), 1);
}

void TestServerProxy::reconnectResumesSession()
{
    const QString token = m_dm->ShareConn.sessionToken();
    QVERIFY(!token.isEmpty());
    // What the reconnect procedure does: reopen the connection, a new proxy,
    // the state check and the account set again, no new login.
    openConnection();
    const JsonArray state = ServerProxy->XT_CheckSrvState(QString());
    QCOMPARE(state[0], QString("1"));
    // The state check of a resumed session keeps the token and does not hand out a new one.
    QCOMPARE(m_dm->ShareConn.sessionToken(), token);
    ServerProxy->XT_LoginAccout(m_server->accountSetId());
    const DataSetPtr rows = ServerProxy->AA_GetDataSet({"0", "aa_department", "name", "name asc", "1", ""});
    QCOMPARE(rows->FieldByName("name").AsString(), QString("财务部"));
    // A write as well as a read, to show that the operator's login came back and not merely the
    // account set. The department inserted earlier has the id 1.
    QCOMPARE(ServerProxy->AA_Update1({"aa_department", "remark='已恢复'", "departmentid=1", "departmentid<0",
                                      "departmentid=1"})[0],
             QString());
}

void TestServerProxy::unreachableServerIsLostConnection()
{
    const quint16 closedPort = testsupport::ClosedLoopbackPort();
    QVERIFY(closedPort != 0);
    connection::ServerConnection conn;
    conn.setHostName("127.0.0.1");
    conn.setPort(closedPort);
    conn.setUserName(testsupport::RpcClient::newSessionId());
    // Opening raises nothing although the port is closed; the failure appears at the first call.
    conn.Open();
    TServerMethods1Client proxy(&conn);
    QString message;
    QCOMPARE(failureKind([&] { proxy.XT_CheckSrvState(QString()); }, &message), Kind::LostConnection);
    QVERIFY(!message.isEmpty());

    // The proxy outlives the closing of its connection, and a call on it raises the same kind as
    // an unreachable server.
    conn.Close();
    QCOMPARE(failureKind([&] { proxy.EchoString(QString()); }), Kind::LostConnection);
}

void TestServerProxy::stoppedServerIsLostConnectionAndRestartResumes()
{
    // Our idle keep-alive connection is let go first: the server's shutdown
    // waits out the keep-alive time of open connections, which only makes
    // the test slower.
    m_dm->ShareConn.Close();
    m_server->stop();
    // Opened again so that the failure below comes from the stopped server and not from a closed
    // connection, which the case before covers.
    m_dm->ShareConn.Open();
    QCOMPARE(failureKind([] { ServerProxy->EchoString(QString()); }), Kind::LostConnection);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));

    // The restarted server (on a new port) finds the logged-in session in
    // the account set's database: after the reconnect the operator carries
    // on without a login.
    openConnection();
    // No state check and no XT_LoginAccout here, unlike reconnectResumesSession: the first call
    // after the reconnect is already a data read.
    QCOMPARE(ServerProxy->AA_GetDataSet({"0", "aa_department", "name", "", "1", ""})->RecordCount(), 1);
}

// Gives the test a QCoreApplication, so it runs without a display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerProxy)
#include "tst_server_proxy.moc"
