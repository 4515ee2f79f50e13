/*
 * Runs the real server binary as a child process on a temporary data folder and, when chosen, a
 * PostgreSQL database of its own. start() prepares the store once through initialise(), then
 * launches `serve` on a loopback port and waits until both the log and the port show that it is
 * up. The child's output goes to a file in the data folder, which serves as readiness signal and
 * as text for failure messages. stop() ends only the process, so a restart finds the same data;
 * the database is dropped in the destructor, after the server has gone.
 */
#include "test_server.h"

#include "server/store/pg_conninfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <cstdio>

namespace testsupport {

namespace {

// A connection to the administrator database of LISHU_TEST_PG, named
// `connection`; the caller removes it.
QSqlDatabase adminConnection(const QString& connInfo, const QString& connection, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    const auto info = store::PgConnInfo::parse(connInfo, error);
    // When the string does not parse, the connection is returned without settings;
    // createPgDatabase() therefore looks at the error text before it opens the connection.
    if (info)
        info->applyTo(db);
    return db;
}

bool answers(quint16 port)
{
    // A bare TCP connect shows only that something accepts on the port, which is why start() also
    // reads the log.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

// The server's output is kept in its data folder, which the server keeps
// for its own user alone: it repairs, with a warning, every file there that
// others may read. The file is made the user's alone before the server
// opens it, so that a start warns only of what the server really found
// open to others.
bool keepOutputPrivate(const QString& path)
{
    QFile file(path);
    // Append creates a missing file but keeps the output of earlier starts.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

quint16 freeLoopbackPort()
{
    // Port 0 lets the system choose. Once the probe closes, another program may take the port
    // before the server does; start() copes by trying again with a new one.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TestServer::TestServer() : TestServer(Options()) {}

TestServer::TestServer(Options options) : m_options(std::move(options))
{
    if (m_options.startNow)
        start();
}

TestServer::~TestServer()
{
    // Stopped first, so that the log is complete and the server no longer uses the database when
    // it is dropped.
    stop();
    // LISHU_TEST_SERVER_LOG=1 shows what the server logged (refusals with
    // their reasons, database errors) when a test fails for reasons the
    // replies do not tell.
    if (qEnvironmentVariableIsSet("LISHU_TEST_SERVER_LOG"))
        std::fputs(qPrintable(serverOutput()), stderr);
    dropPgDatabase();
}

QString TestServer::serverBinary()
{
    const QString fromEnv = qEnvironmentVariable("LISHU_SERVER_BIN");
    return fromEnv.isEmpty() ? QStringLiteral(LISHU_SERVER_BIN) : fromEnv;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(usesTls() ? "https" : "http").arg(m_port);
}

QString TestServer::certificatePath() const
{
    return m_dir.filePath(QStringLiteral("tls/server.crt"));
}

QString TestServer::certificateFingerprint() const
{
    // Read from disk at each call, so after renewCertificate() this gives the new certificate's
    // digest.
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certificatePath());
    if (certs.isEmpty())
        return QString();
    return QString::fromLatin1(certs.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString TestServer::connInfoWithDatabase(const QString& connInfo, const QString& database)
{
    auto info = store::PgConnInfo::parse(connInfo);
    if (!info)
        return QString();
    info->database = database;
    return info->connectionString();
}

bool TestServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 TestServer::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

QString TestServer::serverOutput() const
{
    // Reads the file rather than the process, so it also works after the child has ended and
    // covers all starts so far.
    QFile f(m_dir.filePath(QStringLiteral("server-output.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QStringList TestServer::storeArgs() const
{
    QStringList args{QStringLiteral("--data"), m_dir.path()};
    // usesPostgres() turns true only when createPgDatabase() has succeeded, so that must run
    // before these arguments are built. `init` and `serve` both take them from here and so share
    // one store.
    if (usesPostgres())
        args << QStringLiteral("--pg") << m_pgConnInfo;
    return args;
}

bool TestServer::createPgDatabase()
{
    const QString adminInfo = qEnvironmentVariable("LISHU_TEST_PG");
    if (adminInfo.isEmpty()) {
        m_error = QStringLiteral("LISHU_TEST_PG is not set");
        return false;
    }
    const QString exe = QCoreApplication::applicationFilePath().section(u'/', -1).toLower();
    QString stem;
    for (const QChar c : exe)
        stem += (c.isLetterOrNumber() && c.unicode() < 128) ? c : u'_';
    // The stem holds only ASCII letters, digits and underscores, so the name needs no escaping
    // inside the quotes: "tst-login" becomes "tst_login". With a ten-digit process id it has at
    // most 6 + 30 + 1 + 10 + 1 + 6 = 54 characters, within PostgreSQL's usual limit of 63 bytes.
    const QString name = QStringLiteral("lishu_%1_%2_%3")
                             .arg(stem.left(30))
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->bounded(1000000));

    const QString connName = QStringLiteral("testserver-admin-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QString parseError;
        QSqlDatabase db = adminConnection(adminInfo, connName, &parseError);
        if (!parseError.isEmpty()) {
            m_error = QStringLiteral("LISHU_TEST_PG is not a connection string: ") + parseError;
        } else if (!db.open()) {
            m_error = QStringLiteral("cannot connect to LISHU_TEST_PG: ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            // template0 allows an encoding that differs from the one the cluster's other databases
            // use.
            if (!q.exec(
                    QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(name)))
                m_error = QStringLiteral("cannot create the test database: ") + q.lastError().text();
            else
                ok = true;
        }
        db.close();
    }
    // The block above has ended by now, so db and the query are destroyed; Qt wants no open use of
    // a connection when it is removed.
    QSqlDatabase::removeDatabase(connName);
    if (ok) {
        // Set only on success: a non-empty name is what makes usesPostgres() true and gives
        // dropPgDatabase() something to drop.
        m_pgDatabase = name;
        m_pgAdminConnInfo = adminInfo;
        m_pgConnInfo = connInfoWithDatabase(adminInfo, name);
    }
    return ok;
}

void TestServer::dropPgDatabase()
{
    if (m_pgDatabase.isEmpty())
        return;
    const QString connName = QStringLiteral("testserver-drop-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = adminConnection(m_pgAdminConnInfo, connName, nullptr);
        if (db.open()) {
            QSqlQuery q(db);
            // FORCE ends sessions still connected to the database, which would otherwise make the
            // drop fail.
            if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgDatabase)))
                qWarning("TestServer: cannot drop %s: %s", qPrintable(m_pgDatabase),
                         qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connName);
    // Cleared even when the drop failed, so it is not tried again.
    m_pgDatabase.clear();
}

bool TestServer::initialise()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Auto takes an empty LISHU_TEST_PG as unset. When PostgreSQL is asked for by name, a missing
    // variable is an error and does not fall back to SQLite.
    const bool wantPg =
        m_options.store == Options::Store::PostgreSQL ||
        (m_options.store == Options::Store::Auto && !qEnvironmentVariableIsEmpty("LISHU_TEST_PG"));
    if (wantPg && !createPgDatabase())
        return false;

    const QString pwFile = m_dir.filePath(QStringLiteral("admin-password"));
    {
        // Leaving this block closes the file, so the password is written out before `init` reads
        // it.
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write the password file");
            return false;
        }
        f.write(m_options.adminPassword.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    QProcess init;
    init.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("init")};
    args << storeArgs() << QStringLiteral("--admin-password-file") << pwFile
         << QStringLiteral("--account-name") << accountSetName() << QStringLiteral("--admin-name")
         << adminName() << m_options.initArgs;
    init.start(serverBinary(), args);
    // The exit code means nothing after a crash, so the exit status is tested before it. A program
    // that cannot be launched fails at waitForFinished().
    if (!init.waitForFinished(120000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0) {
        m_error = QStringLiteral("lishu-server init failed: ") + QString::fromUtf8(init.readAll());
        return false;
    }
    // Reached only when all steps worked: later starts skip `init`, while a failed one is tried
    // again by the next start().
    m_initialised = true;
    return true;
}

bool TestServer::start()
{
    if (isRunning())
        return true;
    if (!m_initialised && !initialise())
        return false;

    // A restart keeps the port, as an office's server would: clients
    // reconnect to the address they know.
    const quint16 previousPort = m_port;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Only the first attempt reuses the earlier port. After serving on 40001, attempt 0 takes
        // 40001 and attempts 1 to 4 each ask for a free one.
        m_port = (attempt == 0 && previousPort != 0) ? previousPort : freeLoopbackPort();
        if (m_port == 0) {
            m_error = QStringLiteral("no free loopback port");
            return false;
        }
        // The log grows across starts, so the lines are counted before the launch: with two
        // already there, only a third says that this start is ready.
        const qsizetype servingLines = serverOutput().count(QStringLiteral("] serving "));
        const QString outputPath = m_dir.filePath(QStringLiteral("server-output.log"));
        if (!keepOutputPrivate(outputPath)) {
            m_error = QStringLiteral("cannot make %1 private").arg(outputPath);
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(outputPath, QIODevice::Append);
        QStringList args{QStringLiteral("serve")};
        args << storeArgs() << QStringLiteral("--listen") << QStringLiteral("127.0.0.1")
             << QStringLiteral("--port") << QString::number(m_port) << QStringLiteral("--tls")
             << QString::fromLatin1(m_options.tls ? "on" : "off") << m_options.serveArgs;
        m_process->start(serverBinary(), args);
        // A binary that cannot be launched is not a matter of the port, so this returns at once
        // instead of trying another.
        if (!m_process->waitForStarted(10000)) {
            m_error = QStringLiteral("lishu-server did not start: ") + m_process->errorString();
            return false;
        }
        // Ready when this start has logged that it serves and the port
        // answers; another program that happens to hold the port would
        // answer too, but our server would have exited instead of logging.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (m_process->state() != QProcess::Running)
                break;
            if (serverOutput().count(QStringLiteral("] serving ")) > servingLines && answers(m_port))
                return true;
            // Waiting on the process (not sleeping) sees at once a server
            // that gave up, e.g. on a database it cannot open.
            if (m_process->waitForFinished(20))
                break;
        }
        // Reached when the child has exited or a minute has passed. Each failed attempt overwrites
        // the text, so errorString() tells of the last one.
        m_error =
            QStringLiteral("lishu-server did not answer on port %1:\n%2").arg(m_port).arg(serverOutput());
        stop();
    }
    return false;
}

void TestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // The server gets 15 seconds to close down by itself before it is killed.
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // m_port is left as it is, so that the next start() can take the same port again.
    m_process.reset();
}

bool TestServer::restart()
{
    stop();
    return start();
}

bool TestServer::renewCertificate()
{
    // m_initialised is untouched, so start() does not run `init` again and the stored data
    // survives the change of certificate. The port is kept as in any restart.
    stop();
    QFile::remove(certificatePath());
    QFile::remove(m_dir.filePath(QStringLiteral("tls/server.key")));
    return start();
}

} // namespace testsupport
