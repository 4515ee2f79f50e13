#pragma once
// A real lishu-server for a test executable: `init` into a temporary data
// folder with a known administrator password, then `serve` on a free
// loopback port as a child process, stopped again by the destructor.
//
// With LISHU_TEST_PG set (a libpq connection string to a database the test
// may create databases from), the server runs on PostgreSQL instead: a
// database with a unique name is created for this server and dropped when
// the server stops. One TestServer per test executable.
//
// What `init` leaves: account set 1 (accountSetName()), and staff member 1
// (adminName(), code "0001", role "管理员", PC login allowed) whose
// password is adminPassword().
//
// LISHU_TEST_SERVER_LOG=1 prints the server's log when the server stops.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// A loopback port that nothing listens on at this moment (0 when none).
quint16 freeLoopbackPort();

class TestServer
{
public:
    struct Options
    {
        // Extra arguments for `serve`, e.g. {"--session-timeout", "2"}.
        QStringList serveArgs;
        // Extra arguments for `init`.
        QStringList initArgs;
        // Auto: PostgreSQL exactly when LISHU_TEST_PG is set.
        enum class Store
        {
            Auto,
            SQLite,
            PostgreSQL,
        } store = Store::Auto;
        QString adminPassword = QStringLiteral("管理员密码-Test1");
        // Serve HTTPS with the certificate init made, as an office's server
        // does by default; plain HTTP only for the tests that are about it.
        bool tls = true;
        // Start at once; otherwise call start().
        bool startNow = true;
    };

    TestServer();
    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Runs init (first time only) and serve; true when the server answers.
    bool start();
    // Stops the child process (the data folder and database stay).
    void stop();
    // Stops and starts again on the same data (logged-in sessions stay).
    bool restart();
    // The extra `serve` arguments of the next start, e.g. a shorter
    // session time-out for a restart.
    void setServeArgs(const QStringList& args) { m_options.serveArgs = args; }

    bool isRunning() const;
    // The server's process id (0 when it does not run).
    qint64 processId() const;
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString baseUrl() const; // https:// when serving TLS
    bool usesTls() const { return m_options.tls; }
    // Serve HTTPS (or plain HTTP) from the next start on.
    void setTls(bool on) { m_options.tls = on; }
    // The certificate init made, and its SHA-256 fingerprint as the client
    // shows it ("AB:CD:..."; empty when there is none).
    QString certificatePath() const;
    QString certificateFingerprint() const;
    // Stops, removes the certificate and its key and starts again: the
    // server makes a new self-signed pair on its start, as after a
    // reinstallation of the server computer.
    bool renewCertificate();
    QString dataDir() const { return m_dir.path(); }
    QString adminPassword() const { return m_options.adminPassword; }
    QString adminName() const { return QStringLiteral("管理员"); }
    qint64 adminStaffId() const { return 1; }
    int accountSetId() const { return 1; }
    QString accountSetName() const { return QStringLiteral("测试帐套"); }

    bool usesPostgres() const { return !m_pgDatabase.isEmpty(); }
    // The connection string the server runs on (PostgreSQL mode only).
    QString pgConnInfo() const { return m_pgConnInfo; }
    // Everything the server wrote to stdout/stderr so far (for failure output).
    QString serverOutput() const;

    // The lishu-server executable the tests run.
    static QString serverBinary();
    // Replaces (or adds) dbname in a libpq key=value connection string.
    static QString connInfoWithDatabase(const QString& connInfo, const QString& database);

private:
    bool initialise();
    bool createPgDatabase();
    void dropPgDatabase();
    QStringList storeArgs() const;

    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_initialised = false;
    QString m_error;
    QString m_pgDatabase;
    QString m_pgConnInfo;
    QString m_pgAdminConnInfo;
};

} // namespace testsupport
