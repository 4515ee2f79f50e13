// A save the server acknowledged must survive a power cut: every SQLite
// connection the server opens waits for the disk at commit (synchronous
// FULL), and on PostgreSQL the server says at start when the database runs
// with settings under which an acknowledged commit may be lost.

#include "server/methods/backup.h"
#include "server/store/db.h"
#include "server/store/store.h"
#include "support/test_server.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using testsupport::TestServer;

namespace {

constexpr int kSynchronousFull = 2;

// SQLite keeps this setting per connection and not in the database file, so one connection's
// answer says nothing about another's.
int synchronousOf(const QSqlDatabase& db)
{
    return store::scalar(db, QStringLiteral("PRAGMA synchronous")).toInt();
}

} // namespace

class TestDurableCommits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sqliteConnectionsWaitForTheDisk();
    void backupConnectionsWaitForTheDisk();
    void postgresSettingsThatLoseCommitsAreNamed_data();
    void postgresSettingsThatLoseCommitsAreNamed();
    void serveWarnsAboutPostgresSettingsThatLoseCommits();
    // The pointer is still null when the PostgreSQL tests were skipped, and reset() then does
    // nothing.
    void cleanupTestCase() { m_pg.reset(); }

private:
    TestServer& pgServer();
    std::unique_ptr<TestServer> m_pg;
};

// Starts the server on the first call and returns the same one afterwards. A failed start is not
// reported here, so callers check isRunning() before using it.
TestServer& TestDurableCommits::pgServer()
{
    if (!m_pg) {
        TestServer::Options o;
        o.store = TestServer::Options::Store::PostgreSQL;
        m_pg = std::make_unique<TestServer>(o);
    }
    return *m_pg;
}

void TestDurableCommits::sqliteConnectionsWaitForTheDisk()
{
    // Declared before the store so that it is destroyed after it: the folder is removed once the
    // store is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With no PostgreSQL connection info the store works on SQLite files in this folder.
    store::Store s({dir.path(), std::nullopt, 10000});
    s.createCatalogue();
    const store::AccountSet set = s.createAccountSet(QStringLiteral("帐套"));

    QCOMPARE(synchronousOf(s.connectionForThisThread(0)), kSynchronousFull);
    // The account set's writing connection, and the one reads run on.
    int written = 0;
    // The result starts at 0, so a callback that never ran would fail the comparison as well.
    s.write(set.id, [&](const QSqlDatabase& db) { written = synchronousOf(db); });
    QCOMPARE(written, kSynchronousFull);
    int read = 0;
    s.read(set.id, [&](const QSqlDatabase& db) { read = synchronousOf(db); });
    QCOMPARE(read, kSynchronousFull);
    // Still in WAL mode: readers never wait for the writer.
    QCOMPARE(
        store::scalar(s.connectionForThisThread(set.id), QStringLiteral("PRAGMA journal_mode")).toString(),
        QStringLiteral("wal"));
    QVERIFY(s.unsafeCommitSettings().isEmpty());
}

void TestDurableCommits::backupConnectionsWaitForTheDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    QString error;
    // The folder is new and copy.db does not exist yet, hence the CREATE flag.
    sqlite3* db = store::openSqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    QVERIFY2(db, qPrintable(error));
    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &st, nullptr), SQLITE_OK);
    // The column may be read only after the step has produced a row.
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(st, 0), kSynchronousFull);
    // Finalized first: sqlite3_close_v2 would otherwise put off the real close until the last
    // statement is gone.
    sqlite3_finalize(st);
    sqlite3_close_v2(db);

    // A missing folder is an error with a text, not a crash.
    QVERIFY(
        !store::openSqlite(dir.filePath(QStringLiteral("no/such/folder.db")), SQLITE_OPEN_READWRITE, &error));
    QVERIFY(!error.isEmpty());
}

// Each row pairs text to append to the connection string with the settings expected to be named.
// An options=-c entry applies to the sessions opened with that string, so the cluster and its
// other users keep their own settings.
void TestDurableCommits::postgresSettingsThatLoseCommitsAreNamed_data()
{
    QTest::addColumn<QString>("startOption");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("as recommended") << QString() << QStringList();
    QTest::newRow("synchronous_commit off")
        << QStringLiteral("options=-csynchronous_commit=off") << QStringList{"synchronous_commit=off"};
    // With local, a commit still waits for this server's own disk and skips only the wait for a
    // standby, so nothing is to be named.
    QTest::newRow("synchronous_commit local")
        << QStringLiteral("options=-csynchronous_commit=local") << QStringList();
}

void TestDurableCommits::postgresSettingsThatLoseCommitsAreNamed()
{
    if (qEnvironmentVariableIsEmpty("LISHU_TEST_PG"))
        QSKIP("LISHU_TEST_PG is not set: no PostgreSQL to ask");
    QFETCH(QString, startOption);
    QFETCH(QStringList, named);
    TestServer& server = pgServer();
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QString error;
    auto info = store::PgConnInfo::parse(server.pgConnInfo() + u' ' + startOption, &error);
    QVERIFY2(info, qPrintable(error));
    QTemporaryDir dir;
    store::Store s({dir.path(), *info, 10000});
    // The test cluster itself may run without fsync (it is thrown away):
    // then that is named first.
    if (store::scalar(s.connectionForThisThread(0), QStringLiteral("SELECT current_setting('fsync')"))
            .toString() == QLatin1String("off"))
        named.prepend(QStringLiteral("fsync=off"));
    // The order counts too: with fsync off in the cluster, the second row expects fsync=off
    // followed by synchronous_commit=off.
    QCOMPARE(s.unsafeCommitSettings(), named);
}

void TestDurableCommits::serveWarnsAboutPostgresSettingsThatLoseCommits()
{
    if (qEnvironmentVariableIsEmpty("LISHU_TEST_PG"))
        QSKIP("LISHU_TEST_PG is not set: no PostgreSQL to ask");
    TestServer& server = pgServer();
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTemporaryDir dir;
    QProcess serve;
    // The warning and the serving line are then found whichever output stream they are written to.
    serve.setProcessChannelMode(QProcess::MergedChannels);
    // Listening without a port number lets the system pick a free one. The probe must be closed
    // before serve can listen there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    // A second server with its own data folder but the same database as the shared one. Only its
    // connection string carries the weakened setting.
    serve.start(TestServer::serverBinary(),
                {"serve", "--data", dir.path(), "--tls", "off", "--port", port, "--pg",
                 server.pgConnInfo() + QStringLiteral(" options=-csynchronous_commit=off")});
    QVERIFY(serve.waitForStarted());
    // The wait evaluates its expression repeatedly and readAll() hands out each byte once, so the
    // pieces are added up. A process that exits early also ends the wait, and its output is still
    // checked below.
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += serve.readAll()).contains("serving") || serve.state() == QProcess::NotRunning, 60000);
    output += serve.readAll();
    // Stopped before the check, so that a failed check does not leave the process running.
    serve.terminate();
    serve.waitForFinished(30000);
    QVERIFY2(output.contains("synchronous_commit=off"), output.constData());
}

QTEST_GUILESS_MAIN(TestDurableCommits)
#include "tst_durable_commits.moc"
