// Several lishu-servers on one PostgreSQL database serve an office as one:
// a client's calls may land on either, a write through one is counted and
// listed through the other at once, numbers stay distinct whichever server
// numbers, and a server may stop without anyone logging in again; the same
// through HAProxy where it is installed. On SQLite a second server on the
// same data folder is refused at start.

#include "server/bill_requests.h"
#include "support/haproxy.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>

using namespace billtest;

namespace {

// A client of `s`, encrypted when `s` is, that goes on with `session`'s
// session when one is given: a call of the same client landing on another
// server (or on another connection through a balancer).
std::unique_ptr<RpcClient> clientOf(const TestServer& s, quint16 port, const RpcClient* session = nullptr)
{
    auto c = s.usesTls() ? std::make_unique<RpcClient>(port, s.host(), s.certificateFingerprint())
                         : std::make_unique<RpcClient>(port);
    if (session) {
        c->setSessionId(session->sessionId());
        c->setToken(session->token());
    }
    return c;
}

const QStringList kRoomsCount{"2", "aa_adr a", "*", "adrid asc", "1", ""};

// The address HAProxy connects to the servers from; they take the client's
// address from the PROXY header it sends.
const char* const kBalancer = "127.0.0.2";

QStringList insertRoom(const QString& code)
{
    return billtest::insertRoom(code, QStringLiteral("房") + code);
}

int countOf(RpcClient& c, const QStringList& list)
{
    return c.callArray("AA_GetRowsPages", list).strings().value(1).toInt();
}

// The codes of the last page of a list.
QStringList lastPage(RpcClient& c, const QStringList& count, const QString& table, const QString& field)
{
    const QString pages = c.callArray("AA_GetRowsPages", count).strings().value(0);
    const protocol::DataSetPayload d =
        rows(c.callArray("AA_GetDataSet", {"1", table, field, count[3], pages, count[5]}));
    QStringList out;
    for (int i = 0; i < d.rows.size(); ++i)
        out << cell(d, i, field).toString();
    return out;
}

QStringList loginRequest(const QString& mode, qint64 current, qint64 selected, const QString& password,
                         const RpcClient& c, int accountSet)
{
    return {mode,     QString::number(current),    QString::number(selected),
            password, QString::number(accountSet), c.sessionId()};
}

const QStringList kSystemLog{"0", "xt_log", "*", "logid asc", "1", ""};

// A change of staff member `id` by `operatorId` that grants `granted`.
QJsonArray grantRights(qint64 operatorId, qint64 id, const QString& setList, const QStringList& granted)
{
    QStringList lines;
    for (const QString& c : granted)
        lines << "tablecode"
              << "'" + c + "'"
              << "authoritydetailid=0"
              << ""
              << "authoritydetailid";
    const QString key = QString::number(id);
    const auto array = [](const QStringList& l) { return QJsonValue(QJsonArray::fromStringList(l)); };
    return QJsonArray{
        array({"1", "1", "1", "1"}),
        array({"0", "3", QString::number(operatorId)}),
        QJsonValue(QJsonValue::Null),
        array({"aa_staff", setList, "staffid=" + key, "staffid<0", "staffid=" + key, "staffid", key}),
        array({"xt_authoritydetail"}),
        array({QString::number(granted.size())}),
        array(lines),
        array({"0"}),
        array({}),
        array({"0"}),
        array({})};
}

// The eleven arrays of a new staff member with a typed code, by `operatorId`.
QJsonArray newStaff(qint64 operatorId, const QString& code)
{
    const auto array = [](const QStringList& l) { return QJsonValue(QJsonArray::fromStringList(l)); };
    return QJsonArray{array({"0", "0", "1", "1"}),
                      array({"0", "3", QString::number(operatorId)}),
                      array({"aa_staff", "tablecode,name", QStringLiteral("'%1','某人'").arg(code),
                             "tablecode='" + code + "'", "编号", "staffid", "0"}),
                      QJsonValue(QJsonValue::Null),
                      array({"xt_authoritydetail"}),
                      array({"0"}),
                      array({}),
                      QJsonValue(QJsonValue::Null),
                      QJsonValue(QJsonValue::Null),
                      QJsonValue(QJsonValue::Null),
                      QJsonValue(QJsonValue::Null)};
}

} // namespace

class TestManyServers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase();

    void secondServerOnOneSqliteFolderIsRefused();
    void writesThroughOneAreSeenThroughTheOther();
    void eightClientsSavingThroughBoth();
    void wrongPasswordsCountOnEveryServer();
    void callsGoOnWhenOneServerStops();
    void logoutThroughOneEndsTheSessionOnEvery();
    void loginThroughTheOtherReplacesAnOpenedSession();
    void sessionExpiredByAnotherServerEnds();
    void operatorChangeThroughOneIsSeenByTheOther();
    void rightsChangedThroughOneHoldOnTheOther();
    void printPreparedThroughOnePrintsThroughTheOther();
    void oneBackupAMinuteOnEveryServer();
    void aRepeatedWriteIsAnsweredAlikeByEither();
    void aCopyBesideTheFirstWaitsForIt();
    void throughHaproxy();

private:
    bool ensurePair();
    // The pair's database, for rows a test puts in directly.
    store::Store& database();
    // A session logged in through A and a client that goes on with it
    // through B.
    std::pair<std::unique_ptr<RpcClient>, std::unique_ptr<RpcClient>> sessionOnBoth(qint64 staffId,
                                                                                    const QString& password);
    std::unique_ptr<TestServer> m_sqlite;
    std::unique_ptr<TestServer> m_a;
    std::unique_ptr<TestServer> m_b;
    std::unique_ptr<store::Store> m_db;
};

void TestManyServers::cleanupTestCase()
{
    m_db.reset();
    m_b.reset();
    m_a.reset();
    m_sqlite.reset();
}

// Server A on its own PostgreSQL database, server B serving the same
// database from a data folder of its own with A's certificate.
bool TestManyServers::ensurePair()
{
    if (qEnvironmentVariableIsEmpty("LISHU_TEST_PG"))
        return false;
    if (!m_a) {
        TestServer::Options a;
        a.store = TestServer::Options::Store::PostgreSQL;
        a.serveArgs = QStringList{"--proxy-protocol-from", kBalancer};
        m_a = std::make_unique<TestServer>(a);
        if (!m_a->isRunning())
            qFatal("server A did not start: %s", qPrintable(m_a->errorString()));
    }
    if (!m_b) {
        TestServer::Options b;
        b.store = TestServer::Options::Store::SQLite; // only its own folder; it serves A's database
        b.serveArgs = QStringList{"--pg", m_a->pgConnInfo(), "--proxy-protocol-from", kBalancer};
        b.tls = m_a->usesTls();
        b.startNow = false;
        m_b = std::make_unique<TestServer>(b);
        QDir().mkpath(m_b->dataDir() + QStringLiteral("/tls"));
        for (const char* file : {"tls/server.crt", "tls/server.key"})
            QFile::copy(m_a->dataDir() + u'/' + QLatin1String(file),
                        m_b->dataDir() + u'/' + QLatin1String(file));
        if (!m_b->start())
            qFatal("server B did not start: %s", qPrintable(m_b->errorString()));
    }
    if (!m_a->isRunning() && !m_a->start())
        qFatal("server A did not start again: %s", qPrintable(m_a->errorString()));
    return true;
}

store::Store& TestManyServers::database()
{
    if (!m_db)
        m_db = std::make_unique<store::Store>(
            store::Store::Options{m_a->dataDir(), store::PgConnInfo::parse(m_a->pgConnInfo()), 10000});
    return *m_db;
}

std::pair<std::unique_ptr<RpcClient>, std::unique_ptr<RpcClient>>
TestManyServers::sessionOnBoth(qint64 staffId, const QString& password)
{
    auto throughA = clientOf(*m_a, m_a->port());
    const QString why = throughA->login(m_a->accountSetId(), staffId, password);
    if (!why.isEmpty())
        qFatal("login through A: %s", qPrintable(why));
    auto throughB = clientOf(*m_a, m_b->port(), throughA.get());
    return {std::move(throughA), std::move(throughB)};
}

void TestManyServers::secondServerOnOneSqliteFolderIsRefused()
{
    TestServer::Options o;
    o.store = TestServer::Options::Store::SQLite;
    m_sqlite = std::make_unique<TestServer>(o);
    QVERIFY2(m_sqlite->isRunning(), qPrintable(m_sqlite->errorString()));

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(TestServer::serverBinary(), {"serve", "--data", m_sqlite->dataDir(), "--tls", "off",
                                              "--port", QString::number(testsupport::freeLoopbackPort())});
    QVERIFY(second.waitForFinished(60000));
    const QByteArray output = second.readAll();
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(output.contains("already serves the data folder"), output.constData());

    // The first one serves on, and once it has stopped the folder may be
    // served again.
    auto c = admin(*m_sqlite);
    QCOMPARE(c->call("EchoString", QJsonArray{"还在"}).result().toString(), QStringLiteral("还在"));
    QVERIFY(m_sqlite->restart());
    QCOMPARE(admin(*m_sqlite)->call("EchoString", QJsonArray{"又在"}).result().toString(),
             QStringLiteral("又在"));
}

void TestManyServers::writesThroughOneAreSeenThroughTheOther()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto throughA = clientOf(a, a.port());
    QCOMPARE(throughA->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
    auto throughB = clientOf(a, m_b->port(), throughA.get());

    // Both servers count the rooms and remember the count and the last page.
    QCOMPARE(throughA->callArray("AA_Insert2", insertRoom("MS-A")).at(0), QString());
    const int rooms = countOf(*throughA, kRoomsCount);
    QCOMPARE(countOf(*throughB, kRoomsCount), rooms);
    QCOMPARE(countOf(*throughB, kRoomsCount), rooms);
    lastPage(*throughB, kRoomsCount, "aa_adr a", "tablecode");

    // A room written through A: B counts it and lists it on the last page
    // at once, and the other way round.
    for (int round = 0; round < 3; ++round) {
        RpcClient& writer = round % 2 ? *throughB : *throughA;
        RpcClient& reader = round % 2 ? *throughA : *throughB;
        const QString code = QStringLiteral("MS%1").arg(round);
        QCOMPARE(writer.callArray("AA_Insert2", insertRoom(code)).at(0), QString());
        QCOMPARE(countOf(reader, kRoomsCount), rooms + round + 1);
        QCOMPARE(lastPage(reader, kRoomsCount, "aa_adr a", "tablecode").last(), code);
    }

    // A receipt saved through B is on A's first page of the newest
    // receipts and in A's count.
    const QStringList receipts{"2", "v_ss_sale a", "*", "saleid desc", "1", ""};
    const int before = countOf(*throughA, receipts);
    rows(throughA->callArray("AA_GetDataSet", {"1", "v_ss_sale a", "billcode", "saleid desc", "1", ""}));
    EditBill b = newReceipt(fourLineReceipt("2024-05-01", "双机服务器"), a.adminStaffId());
    addFourLines(b);
    const QStringList saved = b.send(*throughB).strings();
    QCOMPARE(saved.value(0), QString());
    const protocol::DataSetPayload first =
        rows(throughA->callArray("AA_GetDataSet", {"1", "v_ss_sale a", "billcode", "saleid desc", "1", ""}));
    QVERIFY(!first.rows.isEmpty());
    QCOMPARE(cell(first, 0, "billcode").toString(), saved.value(2));
    QCOMPARE(countOf(*throughA, receipts), before + 1);
}

void TestManyServers::eightClientsSavingThroughBoth()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    constexpr int kClients = 8;
    constexpr int kSaves = 40;
    const QStringList lines{"2", "ss_saledetail a", "*", "saledetailid asc", "1", ""};
    auto counter = clientOf(a, m_b->port());
    QCOMPARE(counter->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
    const int linesBefore = countOf(*counter, lines);
    QMutex lock;
    QStringList failures, codes;
    const quint16 ports[2] = {a.port(), m_b->port()};
    runTogether(kClients, [&](int c) {
        auto first = clientOf(a, ports[c % 2]);
        QString failure = first->login(a.accountSetId(), a.adminStaffId(), a.adminPassword());
        auto second = clientOf(a, ports[(c + 1) % 2], first.get());
        QStringList mine;
        for (int i = 0; failure.isEmpty() && i < kSaves; ++i) {
            EditBill b = newReceipt(fourLineReceipt("2024-05-02", QStringLiteral("两台%1-%2").arg(c).arg(i)),
                                    a.adminStaffId());
            addFourLines(b);
            const RpcReply r = b.send(i % 2 ? *second : *first);
            if (r.isError() || r.at(0) != QString() || r.at(2).isEmpty())
                failure = QStringLiteral("client %1 save %2: %3").arg(c).arg(i).arg(r.describe());
            mine << r.at(2);
        }
        QMutexLocker guard(&lock);
        if (!failure.isEmpty())
            failures << failure;
        codes += mine;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), kClients * kSaves);
    for (const quint16 port : ports) {
        auto c = clientOf(a, port);
        QCOMPARE(c->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
        QCOMPARE(countOf(*c, {"2", "v_ss_sale a", "*", "saleid asc", "1", "adrname like '两台%'"}),
                 kClients * kSaves);
        QCOMPARE(countOf(*c, lines), linesBefore + kClients * kSaves * 4);
    }
}

// A client that lands on the other server after wrong passwords still
// waits: the failures are counted in the database, not per server.
void TestManyServers::wrongPasswordsCountOnEveryServer()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    store::Store& db = database();
    const qint64 staff = servertest::addStaff(db, "PW1", "试密码", "收款人", "对的");
    const quint16 ports[2] = {a.port(), m_b->port()};
    // Three free failures, the fourth starts the wait; two on each server.
    const auto tryLogin = [&](quint16 port, const QString& password) {
        return clientOf(a, port)->login(a.accountSetId(), staff, password);
    };
    for (int i = 0; i < 4; ++i) {
        const QString why = tryLogin(ports[i % 2], "错的");
        QVERIFY2(why.contains(QStringLiteral("密码错误，请重新输入！")), qPrintable(why));
    }
    for (const quint16 port : ports) {
        const QString why = tryLogin(port, "对的");
        QVERIFY2(why.contains(QStringLiteral("密码错误次数过多")), qPrintable(why));
    }
    // The administrator at the same address is not delayed.
    QCOMPARE(clientOf(a, ports[1])->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
}

void TestManyServers::callsGoOnWhenOneServerStops()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto throughA = clientOf(a, a.port());
    QCOMPARE(throughA->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
    QCOMPARE(throughA->callArray("AA_Insert2", insertRoom("STOP1")).at(0), QString());
    const int rooms = countOf(*throughA, kRoomsCount);
    a.stop();
    // B goes on with the session A logged in: no new login.
    auto throughB = clientOf(a, m_b->port(), throughA.get());
    QCOMPARE(countOf(*throughB, kRoomsCount), rooms);
    QCOMPARE(throughB->callArray("AA_Insert2", insertRoom("STOP2")).at(0), QString());
    QCOMPARE(countOf(*throughB, kRoomsCount), rooms + 1);
    QVERIFY(a.start());
}

// A logout through one server ends the operator's session on every server
// at once: the other one answers the next call as a logged-out session.
void TestManyServers::logoutThroughOneEndsTheSessionOnEvery()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto [throughA, throughB] = sessionOnBoth(a.adminStaffId(), a.adminPassword());
    // Both servers hold the session now.
    QVERIFY(!throughA->callArray("AA_GetRowsPages", kRoomsCount).isError());
    QVERIFY(!throughB->callArray("AA_GetRowsPages", kRoomsCount).isError());

    const RpcReply out =
        throughB->callArray("XT_LoginUser", loginRequest("-1", a.adminStaffId(), a.adminStaffId(), "",
                                                         *throughB, a.accountSetId()));
    QCOMPARE(out.at(0), QStringLiteral("0"));
    for (RpcClient* c : {throughA.get(), throughB.get()}) {
        const RpcReply r = c->callArray("AA_GetRowsPages", kRoomsCount);
        QVERIFY2(r.isError(), qPrintable(r.describe()));
        QCOMPARE(r.errorKind(), QStringLiteral("not_logged_in"));
    }
    // Logging in again through A serves through B as well.
    QCOMPARE(throughA
                 ->callArray("XT_LoginUser", loginRequest("1", a.adminStaffId(), a.adminStaffId(),
                                                          a.adminPassword(), *throughA, a.accountSetId()))
                 .at(0),
             QStringLiteral("0"));
    QVERIFY(!throughB->callArray("AA_GetRowsPages", kRoomsCount).isError());
}

// A client opens its session through A, its connection goes to B after a
// reconnect, which gives it a token of its own, and it logs in there: A
// then serves it with B's token instead of refusing it for A's old one.
void TestManyServers::loginThroughTheOtherReplacesAnOpenedSession()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto opened = clientOf(a, a.port());
    QCOMPARE(opened->checkState(), QString());
    QCOMPARE(opened->call("XT_LoginAccout", QJsonArray{a.accountSetId()}).at(0), QString());
    auto throughB = clientOf(a, m_b->port());
    throughB->setSessionId(opened->sessionId());
    QCOMPARE(throughB->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
    QVERIFY(throughB->token() != opened->token());

    auto throughA = clientOf(a, a.port(), throughB.get());
    const RpcReply r = throughA->callArray("AA_GetRowsPages", kRoomsCount);
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    // The token A handed out first opens nothing any more.
    QCOMPARE(opened->callArray("AA_GetRowsPages", kRoomsCount).errorKind(),
             QStringLiteral("unknown_session"));
}

// Another server drops the row of a session idle past its time-out (as B's
// sweep does): the server that still holds it ends it at its next call.
void TestManyServers::sessionExpiredByAnotherServerEnds()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto [throughA, throughB] = sessionOnBoth(a.adminStaffId(), a.adminPassword());
    QVERIFY(!throughA->callArray("AA_GetRowsPages", kRoomsCount).isError());
    database().write(a.accountSetId(), [&](const QSqlDatabase& db) {
        store::exec(db, "DELETE FROM sys_session WHERE sessionid = ?", {throughA->sessionId()});
    });
    const RpcReply r = throughA->callArray("AA_GetRowsPages", kRoomsCount);
    QVERIFY2(r.isError(), qPrintable(r.describe()));
    QCOMPARE(r.errorKind(), QStringLiteral("not_logged_in"));
}

// A change of operator through B: A serves the session as the new operator,
// within his rights, at its next call.
void TestManyServers::operatorChangeThroughOneIsSeenByTheOther()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    const qint64 clerk = servertest::addStaff(database(), "OC1", "换班员", "会计", "换班", {"0100802"});
    auto [throughA, throughB] = sessionOnBoth(a.adminStaffId(), a.adminPassword());
    QVERIFY(!throughA->callArray("AA_GetDataSet", kSystemLog).isError());
    QVERIFY(!throughB->callArray("AA_GetDataSet", kSystemLog).isError());

    const RpcReply changed = throughB->callArray(
        "XT_LoginUser", loginRequest("2", a.adminStaffId(), clerk, "换班", *throughB, a.accountSetId()));
    QCOMPARE(changed.strings(), (QStringList{"0", "", "会计", "0100802", "0", ""}));
    for (RpcClient* c : {throughA.get(), throughB.get()}) {
        const RpcReply r = c->callArray("AA_GetDataSet", kSystemLog);
        QCOMPARE(r.errorKind(), QStringLiteral("refused"));
    }
    // The operator-identity rule follows the new operator on A too.
    const RpcReply back =
        throughA->callArray("XT_LoginUser", loginRequest("2", clerk, a.adminStaffId(), a.adminPassword(),
                                                         *throughA, a.accountSetId()));
    QCOMPARE(back.at(0), QStringLiteral("0"));
    QVERIFY(!throughB->callArray("AA_GetDataSet", kSystemLog).isError());
}

// Rights the administrator grants through A hold for the clerk's session at
// its next call through B, which held the session before.
void TestManyServers::rightsChangedThroughOneHoldOnTheOther()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    const qint64 clerk =
        servertest::addStaff(database(), "RC1", "人事丙", "会计", "人事", {"0100502", "0100504"});
    auto [clerkThroughA, clerkThroughB] = sessionOnBoth(clerk, "人事");
    RpcReply r = clerkThroughB->call("AA_MutliTB", newStaff(clerk, "RC2"));
    QVERIFY2(r.at(0).contains(QStringLiteral("【新增】")), qPrintable(r.describe()));

    auto adminThroughA = clientOf(a, a.port());
    QCOMPARE(adminThroughA->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
    r = adminThroughA->call("AA_MutliTB", grantRights(a.adminStaffId(), clerk, "name='人事丙'", {"0100503"}));
    QCOMPARE(r.at(0), QString());

    r = clerkThroughB->call("AA_MutliTB", newStaff(clerk, "RC2"));
    QCOMPARE(r.at(0), QString());
    QCOMPARE(adminThroughA->callArray("AA_Delete1", {"aa_staff", "staffid=" + r.at(1)}).at(0), QString());
}

// A print reads its two parts with two calls: the second may land on the
// other server, which needs nothing the first one kept.
void TestManyServers::printPreparedThroughOnePrintsThroughTheOther()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto [throughA, throughB] = sessionOnBoth(a.adminStaffId(), a.adminPassword());
    EditBill b = newReceipt(fourLineReceipt("2024-05-02", "打印双机"), a.adminStaffId());
    addFourLines(b);
    const QStringList saved = b.send(*throughA).strings();
    QCOMPARE(saved.value(0), QString());
    const QString id = saved.value(1);
    const QString me = QString::number(a.adminStaffId());

    const protocol::DataSetPayload pack =
        rows(throughA->callArray("AA_GetPackData", {"0", "ss_sale", "*", "saleid asc", "1", "saleid=" + id}));
    QCOMPARE(pack.rows.size(), 1);
    const protocol::DataSetPayload master =
        rows(throughA->callArray("PR_Print", {"0", "0", "0", id, "", me}));
    QCOMPARE(master.rows.size(), 1);
    QCOMPARE(cell(master, 0, "billcode").toString(), saved.value(2));
    const protocol::DataSetPayload lines = rows(throughB->callArray("PR_Print", {"0", "0", "1", id, "", me}));
    QCOMPARE(lines.rows.size(), 4);
    QCOMPARE(cell(lines, 0, "saleid").toString(), id);
}

// A write sent again under its key (its reply was lost and the client's
// next try landed on the other server) is answered from the one record in
// the shared database, by either server, and stored once.
void TestManyServers::aRepeatedWriteIsAnsweredAlikeByEither()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set");
    TestServer& a = *m_a;
    auto [throughA, throughB] = sessionOnBoth(a.adminStaffId(), a.adminPassword());
    const QJsonArray args{
        protocol::stringArray({"aa_adr", "name,namecode,acreage,useflag,tablecode", "'两处重发房','',20,0",
                               "", "编号", "adrid", "1", "1", QString::number(a.adminStaffId())})};
    const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);
    const QList<QPair<QByteArray, QByteArray>> key{
        {protocol::HeaderRequestKey, "\"9d8c7b6a5f4e3d2c1b0a99887766554\""}};
    const RpcReply first = throughA->post("AA_Insert2", body, key);
    QCOMPARE(first.at(0), QString());
    QCOMPARE(throughB->post("AA_Insert2", body, key).raw, first.raw);
    QCOMPARE(throughA->post("AA_Insert2", body, key).raw, first.raw);
    QCOMPARE(scalar(database(), "SELECT COUNT(*) FROM aa_adr WHERE name = '两处重发房'").toLongLong(), 1);
}

// A copy of a password change sent through B while the first, through A,
// is held at a row lock: the copy finds no record yet and passes the old
// password check the first has not changed yet, then waits for the first
// at the write and is answered from its record; the password is changed
// once.
void TestManyServers::aCopyBesideTheFirstWaitsForIt()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set");
    const qint64 id = addStaff(database(), "C91", "并发员", "收款人", "旧密码");
    const QString me = QString::number(id);
    auto [throughA, throughB] = sessionOnBoth(id, "旧密码");
    const QByteArray body =
        QJsonDocument(QJsonArray{protocol::stringArray({"2", "旧密码", "新密码", me, me, "并发员"})})
            .toJson(QJsonDocument::Compact);
    const QList<QPair<QByteArray, QByteArray>> key{
        {protocol::HeaderRequestKey, "\"0a1b2c3d4e5f60718293a4b5c6d7e8f9\""}};
    const auto lockWaits = [&] {
        return scalar(database(), "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND wait_event_type = 'Lock'")
            .toInt();
    };

    // The row lock on a connection of its own, beside the one that counts the waits.
    store::Store holder({m_a->dataDir(), store::PgConnInfo::parse(m_a->pgConnInfo()), 10000});
    QSqlDatabase held = holder.connectionForThisThread(1);
    QVERIFY(held.transaction());
    store::exec(held, "SELECT staffid FROM aa_staff WHERE staffid = ? FOR UPDATE", {id});
    RpcReply replies[2];
    QSemaphore sent[2];
    const auto send = [&](int i, quint16 port) {
        auto c = clientOf(*m_a, port, throughA.get());
        sent[i].release();
        replies[i] = c->post("XT_LoginPWD", body, key);
    };
    std::unique_ptr<QThread> first(QThread::create(send, 0, m_a->port()));
    first->start();
    QVERIFY(sent[0].tryAcquire(1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(lockWaits(), 1, 30000);
    std::unique_ptr<QThread> copy(QThread::create(send, 1, m_b->port()));
    copy->start();
    QVERIFY(sent[1].tryAcquire(1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(lockWaits(), 2, 30000);
    QVERIFY(held.commit());
    QVERIFY(first->wait(60000));
    QVERIFY(copy->wait(60000));

    QCOMPARE(replies[0].strings(), QStringList{""});
    QCOMPARE(replies[1].raw, replies[0].raw);
    QCOMPARE(
        scalar(database(), "SELECT COUNT(*) FROM xt_log WHERE opcontent = '修改密码' AND opname = '并发员'")
            .toInt(),
        1);
    QCOMPARE(clientOf(*m_a, m_a->port())->login(m_a->accountSetId(), id, "新密码"), QString());
}

// Backups within a minute of the last one are answered with its file,
// whichever server made it: a second server makes no copy of its own.
void TestManyServers::oneBackupAMinuteOnEveryServer()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    TestServer& a = *m_a;
    auto [throughA, throughB] = sessionOnBoth(a.adminStaffId(), a.adminPassword());
    const QStringList request{QString::number(a.accountSetId()), "管理员"};
    const RpcReply first = throughA->callArray("XT_BakMyData", request);
    QCOMPARE(first.at(0), QString());
    const QString made = QDir(a.dataDir()).filePath("backups/" + QFileInfo(first.at(1)).fileName());
    QVERIFY2(QFileInfo(made).size() > 0, qPrintable(made));

    const RpcReply second = throughB->callArray("XT_BakMyData", request);
    QCOMPARE(second.at(0), QString());
    QCOMPARE(second.at(1), first.at(1));
    QCOMPARE(QDir(m_b->dataDir() + QStringLiteral("/backups")).entryList(QDir::Files), QStringList());
}

void TestManyServers::throughHaproxy()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    if (testsupport::Haproxy::binary().isEmpty())
        QSKIP("haproxy is not installed (scripts/setup-deps installs it)");
    TestServer& a = *m_a;

    // The example configuration of the package, connecting to the servers
    // from the balancer address they name, checked often so that a stopped
    // server is out within a second.
    testsupport::Haproxy proxy({a.port(), m_b->port()}, a.usesTls(), [](QString& config) {
        config.replace(QStringLiteral("    balance roundrobin\n"),
                       QStringLiteral("    balance roundrobin\n    source %1\n").arg(kBalancer));
        config.replace(QStringLiteral("inter 3s"), QStringLiteral("inter 200ms"));
    });
    QVERIFY2(proxy.isRunning(), qPrintable(proxy.errorString()));
    const quint16 port = proxy.port();

    // One client: every call on a new connection, so that round robin
    // sends them to A and B in turn.
    auto login = clientOf(a, port);
    QCOMPARE(login->login(a.accountSetId(), a.adminStaffId(), a.adminPassword()), QString());
    const int rooms = countOf(*clientOf(a, port, login.get()), kRoomsCount);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(clientOf(a, port, login.get())
                     ->callArray("AA_Insert2", insertRoom(QStringLiteral("HA%1").arg(i)))
                     .at(0),
                 QString());
        QCOMPARE(countOf(*clientOf(a, port, login.get()), kRoomsCount), rooms + i + 1);
        QCOMPARE(lastPage(*clientOf(a, port, login.get()), kRoomsCount, "aa_adr a", "tablecode").last(),
                 QStringLiteral("HA%1").arg(i));
    }

    // Eight clients saving through the balancer: distinct numbers, none lost.
    constexpr int kClients = 8;
    constexpr int kSaves = 20;
    QMutex lock;
    QStringList failures, codes;
    runTogether(kClients, [&](int c) {
        auto client = clientOf(a, port);
        QString failure = client->login(a.accountSetId(), a.adminStaffId(), a.adminPassword());
        for (int i = 0; failure.isEmpty() && i < kSaves; ++i) {
            EditBill b = newReceipt(fourLineReceipt("2024-05-03", QStringLiteral("负载%1-%2").arg(c).arg(i)),
                                    a.adminStaffId());
            addFourLines(b);
            const RpcReply r = b.send(*clientOf(a, port, client.get()));
            if (r.isError() || r.at(0) != QString() || r.at(2).isEmpty())
                failure = QStringLiteral("client %1 save %2: %3").arg(c).arg(i).arg(r.describe());
            QMutexLocker guard(&lock);
            codes << r.at(2);
        }
        QMutexLocker guard(&lock);
        if (!failure.isEmpty())
            failures << failure;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), kClients * kSaves);
    QCOMPARE(countOf(*clientOf(a, port, login.get()),
                     {"2", "v_ss_sale a", "*", "saleid asc", "1", "adrname like '负载%'"}),
             kClients * kSaves);

    // A stops: the same session goes on through the balancer, every call.
    a.stop();
    for (int i = 0; i < 6; ++i) {
        const RpcReply r = clientOf(a, port, login.get())
                               ->callArray("AA_Insert2", insertRoom(QStringLiteral("HB%1").arg(i)));
        QVERIFY2(!r.isError() && r.at(0).isEmpty(), qPrintable(r.describe()));
    }
    QCOMPARE(countOf(*clientOf(a, port, login.get()), kRoomsCount), rooms + 4 + 6);
    QVERIFY(a.start());
}

QTEST_GUILESS_MAIN(TestManyServers)
#include "tst_many_servers.moc"
