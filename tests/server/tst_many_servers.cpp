// Several lishu-servers on one PostgreSQL database serve an office as one:
// a client's calls may land on either, a write through one is counted and
// listed through the other at once, numbers stay distinct whichever server
// numbers, and a server may stop without anyone logging in again; the same
// through HAProxy where it is installed. On SQLite a second server on the
// same data folder is refused at start.

#include "server/bill_requests.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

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

QStringList insertRoom(const QString& code)
{
    return {"aa_adr",
            "tablecode,name,namecode,acreage,useflag",
            QStringLiteral("'%1','房%1','',20,0").arg(code),
            QStringLiteral("tablecode='%1'").arg(code),
            "编号",
            "adrid",
            "0",
            "1",
            "1"};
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
    void throughHaproxy();

private:
    bool ensurePair();
    std::unique_ptr<TestServer> m_sqlite;
    std::unique_ptr<TestServer> m_a;
    std::unique_ptr<TestServer> m_b;
};

void TestManyServers::cleanupTestCase()
{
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
        m_a = std::make_unique<TestServer>(a);
        if (!m_a->isRunning())
            qFatal("server A did not start: %s", qPrintable(m_a->errorString()));
    }
    if (!m_b) {
        TestServer::Options b;
        b.store = TestServer::Options::Store::SQLite; // only its own folder; it serves A's database
        b.serveArgs = QStringList{"--pg", m_a->pgConnInfo()};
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
    store::Store db({a.dataDir(), store::PgConnInfo::parse(a.pgConnInfo()), 10000});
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

void TestManyServers::throughHaproxy()
{
    if (!ensurePair())
        QSKIP("LISHU_TEST_PG is not set: several servers need PostgreSQL");
    const QString haproxy = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
    if (haproxy.isEmpty())
        QSKIP("haproxy is not installed (scripts/setup-deps installs it)");
    TestServer& a = *m_a;

    // The example configuration of the package, on loopback ports.
    QFile example(QStringLiteral(LISHU_SOURCE_DIR "/packaging/haproxy/lishu-server.cfg"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QString config = QString::fromUtf8(example.readAll());
    const quint16 port = testsupport::freeLoopbackPort();
    config.replace(QStringLiteral("bind :8016"), QStringLiteral("bind 127.0.0.1:%1").arg(port));
    config.replace(QStringLiteral("192.168.1.10:8016"), QStringLiteral("127.0.0.1:%1").arg(a.port()));
    config.replace(QStringLiteral("192.168.1.11:8016"), QStringLiteral("127.0.0.1:%1").arg(m_b->port()));
    if (!a.usesTls())
        config.replace(QStringLiteral(" check-ssl verify none"), QString());
    // Checked often, so that a stopped server is out within a second.
    config.replace(QStringLiteral("inter 3s"), QStringLiteral("inter 200ms"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("haproxy.cfg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("global\n    maxconn 512\n\n");
    file.write(config.toUtf8());
    file.close();

    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::MergedChannels);
    proxy.start(haproxy, {"-db", "-f", file.fileName()});
    QVERIFY(proxy.waitForStarted());
    auto stopProxy = qScopeGuard([&] {
        proxy.terminate();
        if (!proxy.waitForFinished(10000))
            proxy.kill();
        proxy.waitForFinished(5000);
    });
    const auto answers = [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(answers() || proxy.state() != QProcess::Running, proxy.readAll().constData(),
                              30000);
    QVERIFY2(proxy.state() == QProcess::Running, proxy.readAll().constData());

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
