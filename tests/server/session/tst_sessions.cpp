// Sessions on the wire: the phases before login and what each allows, the
// verification code, resuming after a reconnect, tokens that open only
// their own session, and the logged-in sessions a server restart keeps.

#include "server/server_fixture.h"
#include "server/store/pg_conninfo.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

using namespace servertest;

namespace {

const QString kCode = QStringLiteral("门牌-2024");

QString writeCodeFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("verify-code");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(kCode.toUtf8() + "\n");
    return path;
}

} // namespace

class TestSessions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void verificationCode_data();
    void verificationCode();
    void phases_data();
    void phases();
    void reconnectResumes();
    void tokenOpensOnlyItsSession();
    void logoutKeepsAccountSet();
    void restartKeepsSessions_data();
    void restartKeepsSessions();
    void restartForgets_data();
    void restartForgets();
    void restartWithAnAccountSetAway();
    void loginWhoseRowWasNotWritten();

private:
    // A client brought to a phase: "new" (wrong code), "verified",
    // "accountset", "loggedin".
    std::unique_ptr<RpcClient> clientIn(const QString& phase);
    // A second account set, made once per store, whose 管理员 (staff 1) has
    // the first one's password.
    int secondAccountSet();
    // Moves account set `id`'s database aside (true) and back (false), as a
    // database busy for longer than the store waits, or away.
    std::function<void(bool)> mover(int id);

    QTemporaryDir m_dir;
    Servers m_servers{{"--verify-code-file", writeCodeFile(m_dir)}};
    std::map<QString, int> m_secondSets;
};

std::unique_ptr<RpcClient> TestSessions::clientIn(const QString& phase)
{
    TestServer& s = m_servers.server();
    auto c = std::make_unique<RpcClient>(s);
    c->call("XT_CheckSrvState", QJsonArray{phase == QLatin1String("new") ? QStringLiteral("wrong") : kCode});
    if (phase == QLatin1String("new") || phase == QLatin1String("verified"))
        return c;
    c->call("XT_LoginAccout", QJsonArray{1});
    if (phase == QLatin1String("accountset"))
        return c;
    c->callArray("XT_LoginUser", {"1", "1", "1", s.adminPassword(), "1", c->sessionId()});
    return c;
}

int TestSessions::secondAccountSet()
{
    int& id = m_secondSets[m_servers.currentStore()];
    if (id == 0) {
        const store::AccountSet other = m_servers.db().createAccountSet(QStringLiteral("第二帐套"));
        const QVariant hash = server::passwords::hashForStorage(m_servers.server().adminPassword());
        m_servers.db().write(other.id, [&](const QSqlDatabase& db) {
            store::exec(db,
                        "INSERT INTO aa_staff (staffid, tablecode, name, namecode, departmentname, type, "
                        "loginflag, loginflag_mobile, idlemin, pwdhash) VALUES (1, '001', '管理员', '', '', "
                        "'管理员', ?, ?, 0, ?)",
                        {true, true, hash});
        });
        id = other.id;
    }
    return id;
}

std::function<void(bool)> TestSessions::mover(int id)
{
    TestServer& s = m_servers.server();
    const std::optional<store::AccountSet> set = m_servers.db().accountSet(id);
    if (!set)
        return {};
    if (s.usesPostgres()) {
        const QString name = QStringLiteral("schema-mover-%1").arg(id);
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase made = QSqlDatabase::addDatabase("QPSQL", name);
            store::PgConnInfo::parse(s.pgConnInfo())->applyTo(made);
        }
        QSqlDatabase pg = QSqlDatabase::database(name);
        if (!pg.isOpen() && !pg.open())
            return {};
        return [pg, schema = set->dbPath](bool away) {
            QSqlQuery q(pg);
            const QString from = away ? schema : schema + QStringLiteral("_away");
            const QString to = away ? schema + QStringLiteral("_away") : schema;
            QVERIFY2(q.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(from, to)),
                     qPrintable(q.lastError().text()));
        };
    }
    const QString path = QDir(s.dataDir()).filePath(set->dbPath);
    return [path](bool away) {
        for (const QString suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QString here = path + suffix;
            const QString aside = here + QStringLiteral(".away");
            if (QFile::exists(away ? here : aside))
                QVERIFY(QFile::rename(away ? here : aside, away ? aside : here));
        }
    };
}

void TestSessions::verificationCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("accepted");
    QTest::newRow("the configured code") << kCode << "1";
    QTest::newRow("empty") << QString() << "0";
    QTest::newRow("another code") << QStringLiteral("门牌-2025") << "0";
    QTest::newRow("with a trailing blank") << kCode + u' ' << "0";
}

void TestSessions::verificationCode()
{
    QFETCH(QString, code);
    QFETCH(QString, accepted);
    RpcClient c(m_servers.server());
    const RpcReply r = c.call("XT_CheckSrvState", QJsonArray{code});
    QCOMPARE(r.strings(), (QStringList{"1", accepted, QString::number(LISHU_BUILD_CODE)}));
    QVERIFY(!r.token.isEmpty());
    // A refused code leaves the session in its first phase.
    const RpcReply list = c.call("XT_GetAccout");
    QCOMPARE(list.isError(), accepted == QLatin1String("0"));
}

void TestSessions::phases_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("allowed");

    const QByteArray staffList = R"([["0","aa_staff","staffid,name","tablecode asc","1","loginflag=1"]])";
    const QByteArray staffByName = R"([["0","aa_staff","name","name asc","1","loginflag=1"]])";
    const QByteArray staffAll = R"([["0","aa_staff","*","tablecode asc","1","loginflag=1"]])";
    const QByteArray staffPaged = R"([["1","aa_staff","staffid,name","tablecode asc","1","loginflag=1"]])";
    const QByteArray staffOther = R"([["0","aa_staff","staffid,name","tablecode asc","1","1=1"]])";
    // The condition and columns are read as the gateway reads them.
    const QByteArray staffSpelled =
        R"x([["0","AA_Staff","StaffId , Name","tablecode asc","1","( loginflag = 1 )"]])x";
    const QByteArray staffTwoTerms =
        R"([["0","aa_staff","staffid,name","tablecode asc","1","loginflag=1 and staffid=1"]])";
    const QByteArray staffOr =
        R"([["0","aa_staff","staffid,name","tablecode asc","1","loginflag=1 or 1=1"]])";
    const QByteArray staffAliased =
        R"([["0","aa_staff a","staffid,name","tablecode asc","1","loginflag=1"]])";
    const QByteArray staffNoColumns = R"([["0","aa_staff","","tablecode asc","1","loginflag=1"]])";
    const QByteArray rooms = R"([["0","aa_adr a","*","adrid asc","1",""]])";
    const QByteArray roomPages = R"([["2","aa_adr a","*","adrid asc","1",""]])";
    const QByteArray insert = R"([["aa_unit","name","'次'","name='次'","单位","unitid"]])";

    QTest::newRow("new: echo") << "new"
                               << "EchoString" << QByteArray(R"([""])") << true;
    QTest::newRow("new: state check") << "new"
                                      << "XT_CheckSrvState" << QByteArray(R"([""])") << true;
    QTest::newRow("new: account sets") << "new"
                                       << "XT_GetAccout" << QByteArray("[]") << false;
    QTest::newRow("new: open account set") << "new"
                                           << "XT_LoginAccout" << QByteArray("[1]") << false;
    QTest::newRow("new: operator list") << "new"
                                        << "AA_GetDataSet" << staffList << false;
    QTest::newRow("verified: account sets") << "verified"
                                            << "XT_GetAccout" << QByteArray("[]") << true;
    QTest::newRow("verified: open account set") << "verified"
                                                << "XT_LoginAccout" << QByteArray("[1]") << true;
    // A login names its account set and binds it, so a client that
    // reconnected to a restarted server can log in again at once.
    QTest::newRow("verified: login") << "verified"
                                     << "XT_LoginUser" << QByteArray(R"([["1","1","1","","1","x"]])") << true;
    QTest::newRow("verified: operator list") << "verified"
                                             << "AA_GetDataSet" << staffList << false;
    QTest::newRow("verified: rooms") << "verified"
                                     << "AA_GetDataSet" << rooms << false;
    QTest::newRow("account set: operator list") << "accountset"
                                                << "AA_GetDataSet" << staffList << true;
    QTest::newRow("account set: operator names") << "accountset"
                                                 << "AA_GetDataSet" << staffByName << true;
    QTest::newRow("account set: operator list, other spelling") << "accountset"
                                                                << "AA_GetDataSet" << staffSpelled << true;
    QTest::newRow("account set: a second staff condition") << "accountset"
                                                           << "AA_GetDataSet" << staffTwoTerms << false;
    QTest::newRow("account set: staff condition or anything") << "accountset"
                                                              << "AA_GetDataSet" << staffOr << false;
    QTest::newRow("account set: staff with an alias") << "accountset"
                                                      << "AA_GetDataSet" << staffAliased << false;
    QTest::newRow("account set: staff without columns") << "accountset"
                                                        << "AA_GetDataSet" << staffNoColumns << false;
    QTest::newRow("account set: every staff column") << "accountset"
                                                     << "AA_GetDataSet" << staffAll << false;
    QTest::newRow("account set: staff page") << "accountset"
                                             << "AA_GetDataSet" << staffPaged << false;
    QTest::newRow("account set: other staff condition") << "accountset"
                                                        << "AA_GetDataSet" << staffOther << false;
    QTest::newRow("account set: rooms") << "accountset"
                                        << "AA_GetDataSet" << rooms << false;
    QTest::newRow("account set: page count") << "accountset"
                                             << "AA_GetRowsPages" << roomPages << false;
    QTest::newRow("account set: prepared rows") << "accountset"
                                                << "AA_GetPackData" << staffList << false;
    QTest::newRow("account set: insert") << "accountset"
                                         << "AA_Insert1" << insert << false;
    QTest::newRow("account set: user info") << "accountset"
                                            << "XT_GetUserInfo" << QByteArray("[]") << false;
    QTest::newRow("account set: a bill method") << "accountset"
                                                << "XT_Warndata" << QByteArray("[]") << false;
    QTest::newRow("logged in: rooms") << "loggedin"
                                      << "AA_GetDataSet" << rooms << true;
    QTest::newRow("logged in: page count") << "loggedin"
                                           << "AA_GetRowsPages" << roomPages << true;
    QTest::newRow("logged in: user info") << "loggedin"
                                          << "XT_GetUserInfo" << QByteArray("[]") << true;
}

void TestSessions::phases()
{
    QFETCH(QString, phase);
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, allowed);
    auto c = clientIn(phase);
    const RpcReply r = c->post(method, body);
    if (allowed) {
        QVERIFY2(!r.isError(), qPrintable(r.describe()));
    } else {
        QVERIFY2(r.isError(), qPrintable(r.describe()));
        QCOMPARE(r.errorKind(), QStringLiteral("not_logged_in"));
    }
}

void TestSessions::reconnectResumes()
{
    TestServer& s = m_servers.server();
    auto first = clientIn("loggedin");
    const QByteArray token = first->token();

    // A new connection (a new client object) with the same id and token, as
    // the reconnect procedure sends: XT_CheckSrvState, XT_LoginAccout, then work.
    RpcClient again(s);
    again.setSessionId(first->sessionId());
    again.setToken(token);
    RpcReply r = again.call("XT_CheckSrvState", QJsonArray{kCode});
    QCOMPARE(r.at(1), QStringLiteral("1"));
    QCOMPARE(again.token(), token);
    QCOMPARE(again.call("XT_LoginAccout", QJsonArray{1}).strings(), QStringList{""});
    r = again.callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(again.call("XT_GetUserInfo").at(0), s.accountSetName());
}

void TestSessions::tokenOpensOnlyItsSession()
{
    TestServer& s = m_servers.server();
    auto a = clientIn("loggedin");
    auto b = clientIn("loggedin");

    RpcClient thief(s);
    thief.setSessionId(b->sessionId());
    thief.setToken(a->token());
    QCOMPARE(thief.callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).errorKind(),
             QStringLiteral("unknown_session"));
    thief.setToken(QByteArray());
    QCOMPARE(thief.call("EchoString", QJsonArray{""}).errorKind(), QStringLiteral("unknown_session"));
    // A state check cannot take over a live session id either.
    const RpcReply r = thief.call("XT_CheckSrvState", QJsonArray{kCode});
    QCOMPARE(r.errorKind(), QStringLiteral("unknown_session"));
    QVERIFY(r.token.isEmpty());
    thief.setToken(b->token() + "0");
    QCOMPARE(thief.call("EchoString", QJsonArray{""}).errorKind(), QStringLiteral("unknown_session"));

    // Both sessions are untouched.
    QVERIFY(!a->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).isError());
    QVERIFY(!b->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).isError());
}

void TestSessions::logoutKeepsAccountSet()
{
    TestServer& s = m_servers.server();
    auto c = clientIn("loggedin");
    RpcReply r = c->callArray("XT_LoginUser", {"-1", "1", "1", "", "1", c->sessionId()});
    QCOMPARE(r.strings().size(), 6);
    r = c->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    QCOMPARE(r.errorKind(), QStringLiteral("not_logged_in"));
    // The account set is still bound: the login dialog's list and a new login work at once.
    r = c->callArray("AA_GetDataSet", {"0", "aa_staff", "staffid,name", "tablecode asc", "1", "loginflag=1"});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    r = c->callArray("XT_LoginUser", {"1", "1", "1", s.adminPassword(), "1", c->sessionId()});
    QCOMPARE(r.at(0), QStringLiteral("0"));
    QVERIFY(!c->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).isError());
}

void TestSessions::restartKeepsSessions_data()
{
    // What the client does after a restart: carry on at once, or run the
    // reconnect procedure (state check with its token, account set again).
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("carries on") << false;
    QTest::newRow("reconnects") << true;
}

void TestSessions::restartKeepsSessions()
{
    QFETCH(bool, reconnect);
    TestServer& s = m_servers.server();
    auto c = clientIn("loggedin");
    const QByteArray token = c->token();
    QVERIFY(s.restart());

    if (reconnect) {
        const RpcReply r = c->call("XT_CheckSrvState", QJsonArray{kCode});
        QCOMPARE(r.at(1), QStringLiteral("1"));
        QCOMPARE(c->token(), token);
        QCOMPARE(c->call("XT_LoginAccout", QJsonArray{1}).strings(), QStringList{""});
    }
    const RpcReply r = c->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(c->call("XT_GetUserInfo").at(0), s.accountSetName());

    // The row holds a hash of the token, never the token itself.
    const QString stored =
        scalar(m_servers.db(), "SELECT tokenhash FROM sys_session WHERE sessionid = ?", {c->sessionId()})
            .toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(QString::fromLatin1(token)));
    // Another token still opens nothing, also after the restart.
    RpcClient thief(s);
    thief.setSessionId(c->sessionId());
    thief.setToken(token + "0");
    QCOMPARE(thief.call("EchoString", QJsonArray{""}).errorKind(), QStringLiteral("unknown_session"));
}

void TestSessions::restartForgets_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("logged out before") << "logout";
    QTest::newRow("never logged in") << "accountset";
    QTest::newRow("staff member may no longer log in") << "barred";
}

void TestSessions::restartForgets()
{
    QFETCH(QString, how);
    TestServer& s = m_servers.server();
    auto c = clientIn(how == QLatin1String("accountset") ? how : QStringLiteral("loggedin"));
    qint64 barred = 0;
    if (how == QLatin1String("logout")) {
        c->callArray("XT_LoginUser", {"-1", "1", "1", "", "1", c->sessionId()});
    } else if (how == QLatin1String("barred")) {
        // A second staff member logged in, then barred while the server is down.
        barred = addStaff(m_servers.db(), QStringLiteral("R01"), QStringLiteral("临时员工"),
                          QStringLiteral("收款员"), QStringLiteral("临时密码"));
        c = std::make_unique<RpcClient>(s);
        QCOMPARE(c->login(1, barred, QStringLiteral("临时密码"), kCode), QString());
    }
    s.stop();
    if (barred)
        execAll(m_servers.db(), {{"UPDATE aa_staff SET loginflag = ? WHERE staffid = ?", {false, barred}}});
    QVERIFY(s.start());

    const RpcReply r = c->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    QCOMPARE(r.errorKind(), QStringLiteral("unknown_session"));
    // The reconnect procedure starts a new session, and the first data call
    // sends the operator to the login dialog.
    QCOMPARE(c->call("XT_CheckSrvState", QJsonArray{kCode}).at(1), QStringLiteral("1"));
    QCOMPARE(c->call("XT_LoginAccout", QJsonArray{1}).strings(), QStringList{""});
    QCOMPARE(c->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""}).errorKind(),
             QStringLiteral("not_logged_in"));
}

// A restarted server whose first account set's database is away (moved
// aside once the server serves, as a database busy past the store's wait
// or unreachable) when its clients come back. The sessions of the other
// account set are restored from their own; one of the set away is kept
// and answered as busy, never "会话已失效" (the client would drop its
// token and the operator log in again), nor replaced by a new session on
// the reconnect's state check; a client that never had a session logs in
// all the same; once the database is back, the kept session goes on.
void TestSessions::restartWithAnAccountSetAway()
{
    TestServer& s = m_servers.server();
    const int other = secondAccountSet();
    auto kept = clientIn("loggedin");
    auto second = std::make_unique<RpcClient>(s);
    QCOMPARE(second->login(other, 1, s.adminPassword(), kCode), QString());
    const QByteArray keptToken = kept->token();
    const QByteArray secondToken = second->token();
    s.stop();
    // A server does not start without its databases: the first goes once it serves.
    QVERIFY(s.start());
    const std::function<void(bool)> moveAway = mover(1);
    QVERIFY(moveAway);
    moveAway(true);
    if (QTest::currentTestFailed())
        return;
    auto back = qScopeGuard([&] { moveAway(false); });

    const auto rooms = [](RpcClient& c) {
        return c.callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    };
    RpcReply r = rooms(*second);
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(second->token(), secondToken);
    QCOMPARE(second->call("XT_GetUserInfo").at(0), QStringLiteral("第二帐套"));

    r = rooms(*kept);
    QCOMPARE(r.errorKind(), QStringLiteral("server"));
    QCOMPARE(r.error(), QStringLiteral("数据库忙，请稍后重试！"));
    // A keyed write is told as one whose earlier try may have been stored.
    const RpcReply write = kept->post(
        "AA_Insert1",
        QJsonDocument(
            QJsonArray{protocol::stringArray({"aa_unit", "name", "'次'", "name='次'", "单位", "unitid"})})
            .toJson(QJsonDocument::Compact),
        {{protocol::HeaderRequestKey, QByteArray("kept-session-write-0001")}});
    QCOMPARE(write.httpStatus, 503);
    r = kept->call("XT_CheckSrvState", QJsonArray{kCode});
    QCOMPARE(r.errorKind(), QStringLiteral("server"));
    QCOMPARE(kept->token(), keptToken);

    RpcClient fresh(s);
    QCOMPARE(fresh.login(other, 1, s.adminPassword(), kCode), QString());

    back.dismiss();
    moveAway(false);
    r = rooms(*kept);
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(kept->token(), keptToken);
    QCOMPARE(kept->call("XT_GetUserInfo").at(0), s.accountSetName());
}

// A login whose session row cannot be written at that moment is answered
// (the operator is not refused just after the database came back), and the
// row is written at one of the session's next calls: the next restart
// keeps the session.
void TestSessions::loginWhoseRowWasNotWritten()
{
    TestServer& s = m_servers.server();
    clientIn("loggedin"); // the server has made its session table by now
    const auto rename = [&](const char* from, const char* to) {
        execAll(m_servers.db(), {{QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to), {}}});
    };
    rename("sys_session", "sys_session_away");
    auto back = qScopeGuard([&] { rename("sys_session_away", "sys_session"); });
    auto c = clientIn("loggedin");
    QVERIFY2(!c->call("XT_GetUserInfo").isError(), "the login was not answered");
    back.dismiss();
    rename("sys_session_away", "sys_session");

    const auto rowWritten = [&] {
        return scalar(m_servers.db(), "SELECT COUNT(*) FROM sys_session WHERE sessionid = ?",
                      {c->sessionId()})
                   .toInt() == 1;
    };
    QVERIFY(!rowWritten());
    // The session's calls, as the client's keep-alive makes them.
    QTRY_VERIFY_WITH_TIMEOUT((c->call("EchoString", QJsonArray{""}), rowWritten()), 60000);
    const QByteArray token = c->token();
    QVERIFY(s.restart());
    const RpcReply r = c->callArray("AA_GetRowsPages", {"2", "aa_adr a", "*", "adrid asc", "1", ""});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    QCOMPARE(c->token(), token);
}

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
