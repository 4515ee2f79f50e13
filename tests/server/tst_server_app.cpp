// The lishu-server program: its help, `init` (where the administrator's
// password comes from, what it creates, that it runs once), `serve` on an
// uninitialised folder, and where settings come from (command line, then
// environment, then the configuration file).

#include "server/methods/call.h"
#include "server/server_settings.h"
#include "server/store/pg_conninfo.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <sys/stat.h>

namespace {

// What one finished run of the server program left behind, for the tests that judge it only from
// outside.
struct Run
{
    // Stays at -1 for a crash, a value that matches none of the codes the tests compare with (0, 1
    // and 2).
    int exitCode = -1;
    QString output;
};

// Runs the program to its end and hands back both results. It suits only calls that are expected
// to stop by themselves, such as help, init or a refused serve. Tests that need a live server use
// TestServer instead.
Run runServer(const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Standard output and standard error arrive in one text, so a test can look for a message
    // without knowing which of the two carried it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A program that tried to prompt for input would read end of file here instead of waiting on a
    // terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(testsupport::TestServer::serverBinary(), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The environment of the test run without its LISHU_ variables. A developer's own
// LISHU_ADMIN_PASSWORD, for instance, would otherwise give init a password in the test that
// expects none.
QProcessEnvironment cleanEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop does not disturb the
    // iteration.
    for (const QString& k : env.keys())
        if (k.startsWith("LISHU_"))
            env.remove(k);
    return env;
}

} // namespace

// The slots work in two ways. Those about help, init and serve start the real program and look at
// its exit code, its output and the files it made. Those about settings, connection strings and
// integers call the parsing functions inside the test process. A slot ending in _data supplies the
// rows for the slot of the same name, which Qt Test then runs once per row. Tests that create
// files do so in temporary folders of their own, so none depends on what another left.
class TestServerApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helpDocumentsEveryOption();
    void unknownCommandAndOption();
    void initNeedsAPasswordSource();
    void initFromEnvironment();
    void initRunsOnce();
    void serveNeedsInit();
    void serveRefusesANewerSchema();
    void dataFolderIsTheServersAlone();
    void settingsPrecedence();
    void settingsErrors_data();
    void settingsErrors();
    void connectionStrings_data();
    void connectionStrings();
    void strictIntegers_data();
    void strictIntegers();
};

void TestServerApp::helpDocumentsEveryOption()
{
    const Run r = runServer({"--help"});
    QCOMPARE(r.exitCode, 0);
    // The last entries are an environment variable, a port and an address, which the help must
    // mention too. Each text doubles as the failure message, so a failed run names the one that is
    // missing.
    for (const char* option :
         {"init", "serve", "--data", "--pg", "--listen", "--port", "--verify-code-file", "--session-timeout",
          "--admin-password-file", "--account-name", "--admin-name", "--config", "--log-file", "--threads",
          "--max-request-mib", "--io-timeout", "LISHU_ADMIN_PASSWORD", "8016", "127.0.0.1"})
        QVERIFY2(r.output.contains(QLatin1String(option)), option);
}

// Mistakes on the command line end with exit code 2, while the tests further down expect 1 when
// the command is well formed but the data folder does not allow it.
void TestServerApp::unknownCommandAndOption()
{
    QCOMPARE(runServer({"start"}).exitCode, 2);
    // The option exists, as the help test shows, but serve does not accept it: options are checked
    // against the command they are given with.
    QCOMPARE(runServer({"serve", "--data", "/tmp/x", "--admin-password-file", "f"}).exitCode, 2);
    QCOMPARE(runServer({"serve", "--data", "/tmp/x", "--port", "http"}).exitCode, 2);
}

void TestServerApp::initNeedsAPasswordSource()
{
    QTemporaryDir dir;
    const Run r = runServer({"init", "--data", dir.filePath("data")}, cleanEnv());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.output.contains("LISHU_ADMIN_PASSWORD"), qPrintable(r.output));
    // The refusal has to come before anything is created, or a later init with a password would
    // meet a half-made folder.
    QVERIFY(!QFile::exists(dir.filePath("data/catalogue.db")));
}

void TestServerApp::initFromEnvironment()
{
    QTemporaryDir dir;
    QProcessEnvironment env = cleanEnv();
    // Set but empty counts as a password given, unlike the absent variable in
    // initNeedsAPasswordSource, which makes init fail.
    env.insert("LISHU_ADMIN_PASSWORD", "");
    env.insert("LISHU_ACCOUNT_NAME", "东区帐套");
    // The account name comes from the environment and the administrator's name from the command
    // line, so one run covers both sources.
    const Run r = runServer({"init", "--data", dir.filePath("data"), "--admin-name", "总管"}, env);
    QCOMPARE(r.exitCode, 0);

    // One named connection is used for both databases in turn. The inner block ends the queries
    // before the connection is removed below, because Qt requires that nothing still uses a
    // connection when removeDatabase is called.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "initcheck");
    {
        db.setDatabaseName(dir.filePath("data/catalogue.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT sysinfoid, accountname, dbkind, dbpath FROM sys_accountset"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("东区帐套"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("sqlite"));
        db.close();
        // The catalogue stores the path of the account set relative to the data folder, so the
        // folder is put in front of it.
        db.setDatabaseName(dir.filePath("data/" + q.value(3).toString()));
        QVERIFY(db.open());
        QSqlQuery s(db);
        QVERIFY(s.exec("SELECT tablecode, name, type, loginflag, pwdhash FROM aa_staff"));
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toString(), QStringLiteral("0001"));
        QCOMPARE(s.value(1).toString(), QStringLiteral("总管"));
        QVERIFY(s.value(2).toString().contains(QStringLiteral("管理员")));
        QCOMPARE(s.value(3).toInt(), 1);
        // The empty password is stored salted, as every password is.
        QVERIFY(s.value(4).toString().startsWith(QStringLiteral("$argon2id$")));
        // SQLite records write-ahead logging in the database file itself, so this new connection
        // sees the mode that init left there.
        QVERIFY(s.exec("PRAGMA journal_mode"));
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toString(), QStringLiteral("wal"));
        db.close();
    }
    // The handle declared outside the block still refers to the connection, so it is emptied
    // before the removal.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("initcheck");
}

void TestServerApp::initRunsOnce()
{
    QTemporaryDir dir;
    QFile pw(dir.filePath("pw"));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("秘密\n");
    pw.close();
    const QStringList args{"init", "--data", dir.filePath("data"), "--admin-password-file", pw.fileName()};
    QCOMPARE(runServer(args, cleanEnv()).exitCode, 0);
    // The arguments are the same, so the only difference from the successful run is the folder
    // that is already filled.
    const Run again = runServer(args, cleanEnv());
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.output.contains("initialised already"), qPrintable(again.output));
    // The first init makes account set 1. A second file would mean that the refused run had added
    // another one before it stopped.
    QVERIFY(!QFile::exists(dir.filePath("data/accountset-2.db")));
    // The password is never echoed to the log.
    QVERIFY(!again.output.contains(QStringLiteral("秘密")));
}

void TestServerApp::serveNeedsInit()
{
    QTemporaryDir dir;
    // The folder exists but is empty, so the refusal is about the missing initialisation and not
    // about a missing folder.
    const Run r = runServer({"serve", "--data", dir.path(), "--port", "1"}, cleanEnv());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.output.contains("init"), qPrintable(r.output));
}

void TestServerApp::serveRefusesANewerSchema()
{
    QTemporaryDir dir;
    QProcessEnvironment env = cleanEnv();
    env.insert("LISHU_ADMIN_PASSWORD", "x");
    QCOMPARE(runServer({"init", "--data", dir.path()}, env).exitCode, 0);
    {
        // The handle and the query live in this block so that both are gone before removeDatabase.
        // The file is also closed again before the server opens it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schemacheck");
        db.setDatabaseName(dir.filePath("accountset-1.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Version 999 stands for a database written by a later release. The server must refuse it
        // instead of working on tables it does not know.
        QVERIFY(q.exec("INSERT INTO sys_schema (version, applieddate) VALUES (999, '2030-01-01 00:00:00')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("schemacheck");
    const Run r = runServer({"serve", "--data", dir.path(), "--port", "1"}, cleanEnv());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.output.contains("newer than this server"), qPrintable(r.output));
}

namespace {

// Every file and folder under `dir` (the folder too) that a user other than
// the server's may read, write or enter, with its mode.
QStringList openToOthers(const QString& dir)
{
    // The iterator reports only what lies inside the folder, so the folder itself is put in first.
    QStringList paths{dir};
    // Hidden and System bring in dot files and special files such as sockets, which a plain
    // listing would leave out.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    QStringList open;
    for (const QString& p : std::as_const(paths)) {
        struct stat st
        {
        };
        // The mask 077 keeps the group and other bits: 0644 gives 044 and is listed, 0600 gives 0
        // and is not. Symbolic links are skipped because their own mode says nothing about access
        // to the target. A file that vanished since the listing, as a journal may, fails lstat and
        // is skipped too.
        if (::lstat(QFile::encodeName(p).constData(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077))
            open << QStringLiteral("%1 %2").arg(p).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    return open;
}

} // namespace

void TestServerApp::dataFolderIsTheServersAlone()
{
    // Started with the most common umask, which leaves files readable by all.
    const mode_t before = ::umask(022);
    // The umask belongs to the whole process, and a failing QVERIFY2 returns from the middle of
    // the function. The guard puts the old value back on every way out, so later tests are not
    // affected.
    const auto restore = qScopeGuard([before] { ::umask(before); });
    testsupport::TestServer::Options o;
    // The checks below look for SQLite files in the data folder, so the store is fixed here.
    o.store = testsupport::TestServer::Options::Store::SQLite;
    testsupport::TestServer s(o);
    QVERIFY2(s.isRunning(), qPrintable(s.errorString()));
    // Nothing of the test's own making (its output file among them) is
    // left open to others for the server to repair on its first start.
    QVERIFY2(!s.serverOutput().contains("could be read by other users"), qPrintable(s.serverOutput()));
    // A login writes the session: the database's journal files are there.
    {
        testsupport::RpcClient client(s);
        // login returns an error text, and an empty one means success.
        QCOMPARE(client.login(s.accountSetId(), s.adminStaffId(), s.adminPassword()), QString());
        const QString dir = s.dataDir();
        QVERIFY(QFileInfo::exists(dir + "/accountset-1.db-wal"));
        QVERIFY(QFileInfo::exists(dir + "/accountset-1.db"));
        QVERIFY(QFileInfo::exists(dir + "/catalogue.db"));
        QVERIFY(QFileInfo::exists(dir + "/tls/server.key"));
        const QStringList open = openToOthers(dir);
        QVERIFY2(open.isEmpty(), qPrintable(open.join(", ")));
    }

    // Opened to others by hand (a copy restored from a backup, a chmod):
    // the next start makes them the server's alone again, and says so.
    s.stop();
    const QString dir = s.dataDir();
    // This makes the file 0644, and the next call makes the folder 0705.
    QVERIFY(QFile::setPermissions(dir + "/accountset-1.db", QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther));
    // Proves that the permissions really were loosened. Otherwise the check after the restart
    // could pass without the server having done anything.
    QVERIFY(!openToOthers(dir).isEmpty());
    QVERIFY2(s.start(), qPrintable(s.errorString()));
    const QStringList open = openToOthers(dir);
    QVERIFY2(open.isEmpty(), qPrintable(open.join(", ")));
    QVERIFY2(s.serverOutput().contains("accountset-1.db could be read by other users"),
             qPrintable(s.serverOutput()));
}

// The same port is given different values in three places, 9001 in the file, 9002 in the
// environment and 9003 on the command line, so the number that comes out tells which source won.
void TestServerApp::settingsPrecedence()
{
    QTemporaryDir dir;
    // No --config is passed in the calls below: the file is found by its name in the data folder.
    QFile conf(dir.filePath("lishu-server.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("port=9001\nlisten=0.0.0.0\nsession-timeout=600\nthreads=12\n");
    conf.close();
    QFile code(dir.filePath("code"));
    QVERIFY(code.open(QIODevice::WriteOnly));
    code.write("验证码\n");
    code.close();

    // parseSettings runs in this process, so the variables are set here and not in a
    // QProcessEnvironment.
    qputenv("LISHU_PORT", "9002");
    qputenv("LISHU_VERIFY_CODE_FILE", code.fileName().toUtf8());
    server::SettingsResult r = server::parseSettings("serve", {"--data", dir.path(), "--threads", "20"});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.settings.port, 9002);                        // environment over the file
    QCOMPARE(r.settings.listen, QStringLiteral("0.0.0.0")); // file over the default
    QCOMPARE(r.settings.threads, 20);                       // command line over the file
    QCOMPARE(r.settings.sessionTimeout.count(), 600);
    // The file ends in a newline, which must not become part of the code.
    QCOMPARE(r.settings.verifyCode, QStringLiteral("验证码"));
    // No source in this test sets the limit, so this is the default of 16 MiB, 16777216 bytes.
    QCOMPARE(r.settings.maxRequestBytes, 16 * 1024 * 1024);
    // LISHU_PORT is still 9002 here, so this shows the command line winning over the environment.
    // It also covers the spelling with an equals sign.
    r = server::parseSettings("serve", {"--data", dir.path(), "--port=9003"});
    QCOMPARE(r.settings.port, 9003);
    // With the variables gone, the next parse falls back to the file's 9001, and the tests that
    // follow in this process do not inherit them.
    qunsetenv("LISHU_PORT");
    qunsetenv("LISHU_VERIFY_CODE_FILE");
    r = server::parseSettings("serve", {"--data", dir.path()});
    QCOMPARE(r.settings.port, 9001);
    QVERIFY(r.settings.verifyCode.isEmpty());
}

// Each row is a serve command line with one thing wrong, such as port 70000, which is above the
// highest possible port, 65535.
void TestServerApp::settingsErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no data folder") << QStringList{"--port", "8016"};
    QTest::newRow("port out of range") << QStringList{"--data", "/tmp", "--port", "70000"};
    QTest::newRow("missing value") << QStringList{"--data"};
    QTest::newRow("positional argument") << QStringList{"--data", "/tmp", "extra"};
    QTest::newRow("unreadable code file")
        << QStringList{"--data", "/tmp", "--verify-code-file", "/nonexistent/code"};
    QTest::newRow("missing configuration file")
        << QStringList{"--data", "/tmp", "--config", "/nonexistent.conf"};
    QTest::newRow("zero session time-out") << QStringList{"--data", "/tmp", "--session-timeout", "0"};
}

void TestServerApp::settingsErrors()
{
    QFETCH(QStringList, args);
    // Errors come back as text in the result instead of ending the process. Only its presence is
    // checked, so the wording may change freely.
    QVERIFY(!server::parseSettings("serve", args).error.isEmpty());
}

void TestServerApp::connectionStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // A part that the text leaves out is expected as an empty string, or as -1 for the port.
    QTest::newRow("key and value") << "host=127.0.0.1 port=55432 dbname=lishu user=postgres"
                                   << "127.0.0.1" << 55432 << "lishu"
                                   << "postgres"
                                   << "";
    // In the parsed text the password reads 'a\'b': the backslash keeps the inner quote from
    // ending the value, which gives a'b. The quotes around the database name let it contain a
    // blank.
    QTest::newRow("quoted value") << "host=db dbname='收费 数据' password='a\\'b'"
                                  << "db" << -1 << "收费 数据"
                                  << ""
                                  << "a'b";
    QTest::newRow("blanks around =") << "host = db  dbname = x"
                                     << "db" << -1 << "x"
                                     << ""
                                     << "";
    // The sslmode parameter has no column of its own. The row only shows that a query part is
    // accepted and does not leak into the database name.
    QTest::newRow("URI") << "postgresql://office:pw@db.local:5433/lishu?sslmode=disable"
                         << "db.local" << 5433 << "lishu"
                         << "office"
                         << "pw";
}

void TestServerApp::connectionStrings()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QString error;
    const auto info = store::PgConnInfo::parse(text, &error);
    QVERIFY2(info, qPrintable(error));
    QCOMPARE(info->host, host);
    QCOMPARE(info->port, port);
    QCOMPARE(info->database, database);
    QCOMPARE(info->user, user);
    QCOMPARE(info->password, password);
    // describe() must leave the password out. Rows without one are skipped, because every string
    // contains the empty string.
    if (!password.isEmpty())
        QVERIFY(!info->describe().contains(password));
    // Malformed texts must yield no result: first a key without an equals sign, then a quote that
    // is never closed.
    QVERIFY(!store::PgConnInfo::parse("host", &error));
    QVERIFY(!store::PgConnInfo::parse("dbname='open", &error));
}

// In the rows marked invalid the value 0 is only a filler, which strictIntegers does not compare.
void TestServerApp::strictIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    QTest::newRow("digits") << "12" << true << qint64(12);
    QTest::newRow("minus one") << "-1" << true << qint64(-1);
    QTest::newRow("plus sign") << "+3" << true << qint64(3);
    // Qt's own toLongLong ignores surrounding blanks, so this row would fail if parseInteger
    // merely passed the text on to it.
    QTest::newRow("blank around") << " 8" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("decimal") << "1.0" << false << qint64(0);
    QTest::newRow("hex") << "0x10" << false << qint64(0);
    // This character is a digit in Unicode but not in ASCII, and only ASCII digits count.
    QTest::newRow("full-width digit") << "１" << false << qint64(0);
    QTest::newRow("sign only") << "-" << false << qint64(0);
    // Twenty nines exceed the largest 64-bit value, 9223372036854775807. Such input must be
    // refused, not wrapped or cut to the limit.
    QTest::newRow("too long") << "99999999999999999999" << false << qint64(0);
}

void TestServerApp::strictIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const auto v = server::parseInteger(text);
    // Failure is an empty optional and not a special number, so a valid -1 or 0 cannot be mistaken
    // for an error.
    QCOMPARE(v.has_value(), valid);
    if (valid)
        QCOMPARE(*v, value);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerApp)
#include "tst_server_app.moc"
