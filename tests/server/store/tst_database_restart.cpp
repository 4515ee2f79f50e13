// A PostgreSQL restart costs the office nothing once the database answers
// again: every connection the database closed is opened again before a
// call uses it, a call that broke before anything of it was committed runs
// again on a fresh connection, a save whose commit got no answer is
// settled by its key, and a server started while the database is down
// serves as soon as it is up. The database's backends are ended from
// outside (pg_terminate_backend), and only those of the test's own
// database: the other tests' databases on the cluster go on undisturbed.

#include "server/bill_requests.h"
#include "server/store/pg_conninfo.h"
#include "support/pg_cluster_admin.h"

#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QUuid>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace billtest;
using testsupport::ClusterAdmin;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

Headers keyed(const QByteArray& key)
{
    return {{protocol::HeaderRequestKey, key}};
}

QByteArray newKey()
{
    return QUuid::createUuid().toByteArray(QUuid::Id128);
}

// A numbered room insert, as the room editor sends it with a blank code.
QByteArray roomInsert(const QString& name, qint64 operatorId)
{
    const QJsonArray args{protocol::stringArray({"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                                 QStringLiteral("'%1','',20,0").arg(name), "", "编号",
                                                 "adrid", "1", "1", QString::number(operatorId)})};
    return QJsonDocument(args).toJson(QJsonDocument::Compact);
}

// A PostgreSQL cluster of the test's own, to stop and start as an office's
// database computer is restarted, without touching the cluster the other
// tests share.
class OwnCluster
{
public:
    OwnCluster()
        : m_dir(QDir::temp().filePath(QStringLiteral("lishu-restart-") +
                                      QUuid::createUuid().toString(QUuid::Id128))),
          m_port(testsupport::freeLoopbackPort())
    {
        const QStringList bins =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (!bins.isEmpty())
            m_pgCtl = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(bins.last());
    }
    ~OwnCluster()
    {
        run({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        QDir(m_dir).removeRecursively();
    }

    // Makes the cluster on its first start; the connection string, empty
    // when it did not start.
    QString start()
    {
        QProcess p;
        p.start(QStringLiteral(LISHU_SOURCE_DIR "/scripts/pg-test-server"), {m_dir, QString::number(m_port)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning("pg-test-server: %s", p.readAllStandardError().constData());
            return QString();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A crash of the database: every backend ends at once.
    bool crash()
    {
        return run({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                    QStringLiteral("stop")});
    }
    bool available() const { return !m_pgCtl.isEmpty() && m_port != 0; }

private:
    bool run(const QStringList& args)
    {
        QStringList command{m_pgCtl, QStringLiteral("-D"), m_dir};
        command << args;
        QProcess p;
        // initdb and the server refuse to run as root.
        if (::geteuid() == 0)
            p.start(QStringLiteral("su"),
                    {QStringLiteral("postgres"), QStringLiteral("-s"), QStringLiteral("/bin/sh"),
                     QStringLiteral("-c"), command.join(u' ')});
        else
            p.start(command.takeFirst(), command);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }

    const QString m_dir;
    const quint16 m_port;
    QString m_pgCtl;
};

QString databaseOf(const TestServer& s)
{
    return store::PgConnInfo::parse(s.pgConnInfo())->database;
}

} // namespace

class TestDatabaseRestart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }

    void endedBackendsBetweenCalls();
    void endedBackendsInTheMiddleOfASave_data();
    void endedBackendsInTheMiddleOfASave();
    void serverStartedWhileTheDatabaseIsDown();
    void repeatWhileTheDatabaseIsDownSaysNothingOfTheFirst();
    void crashOfTheDatabase();

private:
    qint64 rooms(const QString& name);
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ClusterAdmin> m_admin;
};

void TestDatabaseRestart::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("LISHU_TEST_PG"))
        QSKIP("LISHU_TEST_PG is not set");
    TestServer::Options o;
    o.store = TestServer::Options::Store::PostgreSQL;
    m_server = std::make_unique<TestServer>(o);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_admin = std::make_unique<ClusterAdmin>();
}

qint64 TestDatabaseRestart::rooms(const QString& name)
{
    // Asked on a connection of its own, opened afresh: the store's kept
    // connections would be ended with the others.
    store::Store db({m_server->dataDir(), store::PgConnInfo::parse(m_server->pgConnInfo()), 10000});
    return servertest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM aa_adr WHERE name = ?"), {name})
        .toLongLong();
}

void TestDatabaseRestart::endedBackendsBetweenCalls()
{
    TestServer& s = *m_server;
    const auto a = servertest::admin(s);
    // Several connections of the server's threads: the calls that follow
    // may be served by any of them.
    const QString list = QStringLiteral("aa_adr a");
    for (int round = 0; round < 3; ++round) {
        QVERIFY(m_admin->endBackends(databaseOf(s)) > 0);
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("断线房%1-%2").arg(round).arg(i);
            const RpcReply saved = a->post("AA_Insert2", roomInsert(name, a->operatorId()), keyed(newKey()));
            QVERIFY2(saved.transportOk && saved.at(0).isEmpty(), qPrintable(saved.describe()));
            const RpcReply read =
                a->callArray("AA_GetDataSet", {"0", list, "a.adrid,a.name", "a.adrid asc", "1",
                                               QStringLiteral("a.name = %1").arg(q(name))});
            const protocol::DataSetPayload d = rows(read);
            QVERIFY2(d.rows.size() == 1, qPrintable(read.describe()));
            QCOMPARE(rooms(name), 1);
        }
    }
    // The log tells nothing of a database that was never away: the closed
    // connections were opened again without a refused call.
    QVERIFY2(!s.serverOutput().contains(QStringLiteral("数据库操作失败")), qPrintable(s.serverOutput()));
}

void TestDatabaseRestart::endedBackendsInTheMiddleOfASave_data()
{
    QTest::addColumn<QByteArray>("failpoint");
    // Nothing committed yet: the save runs again on a fresh connection.
    QTest::newRow("before the commit") << QByteArray("pg-lost-before-commit");
    // Committed, but the commit's answer is lost with the connection: the
    // server does not know, and the client settles it by its key.
    QTest::newRow("at the commit") << QByteArray("pg-lost-at-commit");
}

void TestDatabaseRestart::endedBackendsInTheMiddleOfASave()
{
    QFETCH(QByteArray, failpoint);
    TestServer& s = *m_server;
    qputenv("LISHU_FAILPOINT", failpoint);
    const bool started = s.restart();
    qunsetenv("LISHU_FAILPOINT");
    QVERIFY2(started, qPrintable(s.errorString()));
    const auto a = servertest::admin(s);

    const QString name = QStringLiteral("存一次房-") + QString::fromLatin1(failpoint);
    const QByteArray body = roomInsert(name, a->operatorId());
    const QByteArray key = newKey();
    // As the client does: the same request under the same key until it is
    // answered.
    RpcReply saved = a->post("AA_Insert2", body, keyed(key));
    for (int tries = 0; !saved.transportOk && tries < 5; ++tries)
        saved = a->post("AA_Insert2", body, keyed(key));
    QVERIFY2(saved.transportOk, qPrintable(saved.describe()));
    QVERIFY2(saved.at(0).isEmpty(), qPrintable(saved.describe()));
    QCOMPARE(rooms(name), 1);
    QVERIFY2(s.serverOutput().contains(QStringLiteral("failpoint ") + QString::fromLatin1(failpoint)),
             qPrintable(s.serverOutput()));

    // The next saves go through as well.
    const QString next = name + QStringLiteral("-之后");
    const RpcReply after = a->post("AA_Insert2", roomInsert(next, a->operatorId()), keyed(newKey()));
    QVERIFY2(after.transportOk && after.at(0).isEmpty(), qPrintable(after.describe()));
    QCOMPARE(rooms(next), 1);
}

void TestDatabaseRestart::serverStartedWhileTheDatabaseIsDown()
{
    TestServer& s = *m_server;
    const QString database = databaseOf(s);
    s.stop();
    QVERIFY(m_admin->allowConnections(database, false));
    m_admin->endBackends(database);

    // The database comes up once the server says that it waits for it.
    std::thread up([&] {
        ClusterAdmin admin;
        const bool waited = QTest::qWaitFor(
            [&] { return s.serverOutput().contains(QStringLiteral("waiting for the database")); }, 60000);
        if (!waited)
            qWarning("the server never waited for the database");
        admin.allowConnections(database, true);
    });
    const bool started = s.start();
    up.join();
    QVERIFY2(started, qPrintable(s.errorString()));

    const auto a = servertest::admin(s);
    const QString name = QStringLiteral("起来后的房");
    const RpcReply saved = a->post("AA_Insert2", roomInsert(name, a->operatorId()), keyed(newKey()));
    QVERIFY2(saved.transportOk && saved.at(0).isEmpty(), qPrintable(saved.describe()));
    QCOMPARE(rooms(name), 1);
    // Once that it waited, once that it is back, with the time it was away.
    QCOMPARE(s.serverOutput().count(QStringLiteral("waiting for the database")), 1);
    QVERIFY2(s.serverOutput().contains(
                 QRegularExpression(QStringLiteral("the database answers again after [0-9.]+ s"))),
             qPrintable(s.serverOutput()));
}

// A save stored, its answer lost, and its copy sent while the database is
// away: the server cannot look the key up, and its refusal must not read
// as the save's outcome (the client would drop the write, and the
// operator type the receipt again). It comes as 503; once the database is
// back, the copy is answered from the save's record.
void TestDatabaseRestart::repeatWhileTheDatabaseIsDownSaysNothingOfTheFirst()
{
    TestServer& s = *m_server;
    const auto a = servertest::admin(s);
    const QString database = databaseOf(s);
    const QString name = QStringLiteral("库停时重发的房");
    const QByteArray body = roomInsert(name, a->operatorId());
    const QByteArray key = newKey();
    const RpcReply first = a->post("AA_Insert2", body, keyed(key));
    QVERIFY2(first.transportOk && first.at(0).isEmpty(), qPrintable(first.describe()));

    QVERIFY(m_admin->allowConnections(database, false));
    m_admin->endBackends(database);
    const RpcReply copy = a->post("AA_Insert2", body, keyed(key));
    const RpcReply fresh =
        a->post("AA_Insert2", roomInsert(name + QStringLiteral("二"), a->operatorId()), keyed(newKey()));
    QVERIFY(m_admin->allowConnections(database, true));
    QVERIFY2(copy.transportOk && copy.httpStatus == 503, qPrintable(copy.describe()));
    QCOMPARE(copy.at(0), QStringLiteral("数据库操作失败，请稍后重试！"));
    // A first try tells nothing else than its own refusal, status aside.
    QVERIFY2(fresh.transportOk && !fresh.at(0).isEmpty(), qPrintable(fresh.describe()));

    const RpcReply again = a->post("AA_Insert2", body, keyed(key));
    QVERIFY2(again.transportOk && again.httpStatus == 200, qPrintable(again.describe()));
    QCOMPARE(again.strings(), first.strings());
    QCOMPARE(rooms(name), 1);
}

void TestDatabaseRestart::crashOfTheDatabase()
{
    OwnCluster cluster;
    if (!cluster.available())
        QSKIP("PostgreSQL's programs are not installed");
    const QString conninfo = cluster.start();
    QVERIFY(!conninfo.isEmpty());
    const QByteArray shared = qgetenv("LISHU_TEST_PG");
    qputenv("LISHU_TEST_PG", conninfo.toUtf8());
    TestServer::Options o;
    o.store = TestServer::Options::Store::PostgreSQL;
    TestServer s(o);
    qputenv("LISHU_TEST_PG", shared);
    QVERIFY2(s.isRunning(), qPrintable(s.errorString()));

    // Clients side by side, so that several of the server's threads hold a
    // connection when the database goes.
    constexpr int kClients = 4;
    constexpr int kSaves = 12;
    const auto saveAll = [&](const QString& round, std::atomic<int>* refused) {
        servertest::runTogether(kClients, [&](int c) {
            const auto a = servertest::admin(s);
            for (int i = 0; i < kSaves; ++i) {
                const QString name = QStringLiteral("%1-%2-%3").arg(round).arg(c).arg(i);
                const RpcReply r = a->post("AA_Insert2", roomInsert(name, a->operatorId()), keyed(newKey()));
                if (!r.transportOk || !r.at(0).isEmpty()) {
                    ++*refused;
                    qWarning("%s: %s", qPrintable(name), qPrintable(r.describe()));
                }
            }
        });
    };
    std::atomic<int> refused{0};
    saveAll(QStringLiteral("之前"), &refused);
    QCOMPARE(refused.load(), 0);

    // Logged in before the crash: while the database is away, each save is
    // answered with the database's message, and nothing is kept.
    std::vector<std::unique_ptr<RpcClient>> during;
    for (int c = 0; c < kClients; ++c)
        during.push_back(servertest::admin(s));
    QVERIFY(cluster.crash());
    servertest::runTogether(kClients, [&](int c) {
        RpcClient client(s);
        client.setSessionId(during[c]->sessionId());
        client.setToken(during[c]->token());
        for (int i = 0; i < 3; ++i) {
            const RpcReply r =
                client.post("AA_Insert2", roomInsert(QStringLiteral("断开时"), 1), keyed(newKey()));
            if (!r.transportOk || r.at(0) != QStringLiteral("数据库操作失败，请稍后重试！")) {
                ++refused;
                qWarning("while away: %s", qPrintable(r.describe()));
            }
        }
    });
    QCOMPARE(refused.load(), 0);
    QVERIFY(!cluster.start().isEmpty());

    saveAll(QStringLiteral("之后"), &refused);
    QCOMPARE(refused.load(), 0);
    store::Store db({s.dataDir(), store::PgConnInfo::parse(s.pgConnInfo()), 10000});
    QCOMPARE(servertest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM aa_adr WHERE name LIKE '之后-%'"))
                 .toInt(),
             kClients * kSaves);
    const QString log = s.serverOutput();
    QCOMPARE(log.count(QStringLiteral("waiting for the database")), 1);
    QCOMPARE(log.count(QStringLiteral("the database answers again after")), 1);
}

QTEST_GUILESS_MAIN(TestDatabaseRestart)
#include "tst_database_restart.moc"
