#include "server/server_app.h"

#include "server/methods/call.h"
#include "server/server_log.h"
#include "server/session/passwords.h"
#include "server/store/db.h"
#include "server/transport/http_server.h"
#include "server/transport/tls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace server {

namespace {

std::optional<store::Store::Options> storeOptions(const ServerSettings& settings, QString* error)
{
    store::Store::Options options;
    options.dataDir = settings.dataDir;
    if (!settings.pg.isEmpty()) {
        const auto info = store::PgConnInfo::parse(settings.pg, error);
        if (!info)
            return std::nullopt;
        options.pg = *info;
    }
    return options;
}

std::optional<QString> promptLine(const char* prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool ok = bool(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fputs("\n", stderr);
    }
    if (!ok)
        return std::nullopt;
    return QString::fromStdString(line);
}

// The first administrator's password: the file, else LISHU_ADMIN_PASSWORD,
// else asked twice on the terminal. It is never part of the program.
std::optional<QString> adminPassword(const ServerSettings& settings, QString* error)
{
    if (!settings.adminPasswordFile.isEmpty()) {
        QFile f(settings.adminPasswordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(settings.adminPasswordFile, f.errorString());
            return std::nullopt;
        }
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith(u'\n'))
            text.chop(1);
        if (text.endsWith(u'\r'))
            text.chop(1);
        return text;
    }
    if (qEnvironmentVariableIsSet("LISHU_ADMIN_PASSWORD"))
        return qEnvironmentVariable("LISHU_ADMIN_PASSWORD");
    if (!isatty(STDIN_FILENO)) {
        *error =
            QStringLiteral("no administrator password: use --admin-password-file, LISHU_ADMIN_PASSWORD or a "
                           "terminal");
        return std::nullopt;
    }
    const auto first = promptLine("Administrator password (may be empty): ");
    const auto second = promptLine("Repeat the password: ");
    if (!first || !second || *first != *second) {
        *error = QStringLiteral("the two passwords differ");
        return std::nullopt;
    }
    return *first;
}

// The self-signed certificate the clients pin, made in the data folder the
// first time it is needed: the key readable by the server's user only, in a
// folder only he can enter. The office's own files are never made or
// replaced; missing, they fail the load with a clear message.
bool ensureCertificate(const ServerSettings& settings, const QString& command)
{
    if (settings.tlsOwnFiles || QFileInfo::exists(settings.tlsCert) || QFileInfo::exists(settings.tlsKey))
        return true;
    const QString folder = QFileInfo(settings.tlsKey).absolutePath();
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        log::error(
            QStringLiteral("%1: cannot make the folder %2 for the TLS certificate").arg(command, folder));
        return false;
    }
    QString error;
    if (!tls::makeSelfSigned(settings.tlsCert, settings.tlsKey,
                             QStringLiteral("lishu-server ") + QSysInfo::machineHostName(), &error)) {
        log::error(QStringLiteral("%1: no TLS certificate: %2").arg(command, error));
        return false;
    }
    log::info(QStringLiteral("%1: made the self-signed TLS certificate %2, fingerprint %3")
                  .arg(command, settings.tlsCert, tls::fingerprint(settings.tlsCert)));
    return true;
}

// One server per SQLite data folder: its writes are serialised and its
// remembered page counts kept inside the process, so a second process on
// the same files would serve stale lists. The lock is held until the
// process ends (the kernel drops it even after a crash); false when
// another process holds it.
bool lockSqliteFolder(const QString& dataDir)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("serve.lock"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::error(QStringLiteral("serve: cannot open %1").arg(path));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        log::error(QStringLiteral("serve: another lishu-server already serves the data folder %1; one server "
                                  "per SQLite data folder (several servers need PostgreSQL)")
                       .arg(QDir(dataDir).absolutePath()));
        return false;
    }
    return true; // the descriptor stays open for the life of the process
}

// The data folder holds the password hashes, the sessions, the backups and
// the TLS key: it and everything in it are for the server's user alone
// (main() sets the umask so for what the server creates). A file or folder
// that others may read, made before or by hand, is made the user's alone
// and logged; false, logged, when that cannot be done (another user owns it).
bool keepDataPrivate(const QString& dataDir, const QString& command)
{
    QStringList paths{dataDir};
    QDirIterator it(dataDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : std::as_const(paths)) {
        struct stat st
        {
        };
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0)
            continue;
        if (::chmod(name.constData(), st.st_mode & 07700) != 0) {
            log::error(QStringLiteral("%1: %2 may be read by other users and cannot be made private: %3")
                           .arg(command, path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        log::warning(
            QStringLiteral("%1: %2 could be read by other users; it is now the server's user's alone")
                .arg(command, path));
    }
    return true;
}

} // namespace

int runInit(const ServerSettings& settings)
{
    QString error;
    const auto options = storeOptions(settings, &error);
    if (!options) {
        log::error(QStringLiteral("init: ") + error);
        return 2;
    }
    const auto password = adminPassword(settings, &error);
    if (!password) {
        log::error(QStringLiteral("init: ") + error);
        return 2;
    }
    if (password->size() > 50) {
        log::error(QStringLiteral("init: the password is limited to 50 characters"));
        return 2;
    }
    if (!QDir().mkpath(settings.dataDir)) {
        log::error(QStringLiteral("init: cannot make the data folder %1").arg(settings.dataDir));
        return 1;
    }
    if (!keepDataPrivate(settings.dataDir, QStringLiteral("init")))
        return 1;
    try {
        store::Store store(*options);
        if (store.catalogueExists() && !store.accountSets().isEmpty()) {
            log::error(QStringLiteral("init: %1 is initialised already").arg(store.describe()));
            return 1;
        }
        if (!ensureCertificate(settings, QStringLiteral("init")))
            return 1;
        store.createCatalogue();
        const store::AccountSet set = store.createAccountSet(settings.accountName);
        const QVariant hash = passwords::hashForStorage(*password);
        store.write(set.id, [&](const QSqlDatabase& db) {
            store::exec(
                db,
                QStringLiteral(
                    "INSERT INTO aa_staff (tablecode, name, namecode, departmentname, type, "
                    "loginflag, loginflag_mobile, idlemin, pwdhash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("0001"), settings.adminName, QString(""), QString(""),
                 QStringLiteral("管理员"), true, true, 0, hash});
        });
        log::info(QStringLiteral("init: %1: account set %2 \"%3\" with administrator \"%4\" (code 0001)")
                      .arg(store.describe())
                      .arg(set.id)
                      .arg(set.name, settings.adminName));
        return 0;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("init failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

int runServe(const ServerSettings& settings)
{
    if (!settings.logFile.isEmpty() && !log::openFile(settings.logFile)) {
        log::error(QStringLiteral("cannot open the log file ") + settings.logFile);
        return 2;
    }
    QString error;
    const auto options = storeOptions(settings, &error);
    if (!options) {
        log::error(QStringLiteral("serve: ") + error);
        return 2;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server;
    // every other thread (the pool included) has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (QFileInfo(settings.dataDir).isDir() && !keepDataPrivate(settings.dataDir, QStringLiteral("serve")))
        return 1;

    passwords::setParallelChecks(settings.passwordChecks);
    try {
        Services services(settings, *options);
        // A server started before its database (the computer booting, the
        // database restarting) waits for it and serves once it answers; the
        // store logs that it waits and when the database is back.
        for (;;) {
            try {
                if (!services.store.catalogueExists()) {
                    log::error(QStringLiteral(
                                   "serve: %1 has no catalogue of account sets; run lishu-server init first")
                                   .arg(services.store.describe()));
                    return 1;
                }
                if (!options->pg && !lockSqliteFolder(settings.dataDir))
                    return 1;
                for (const store::AccountSet& set : services.store.accountSets())
                    services.store.prepareAccountSet(set.id);
                if (const QStringList unsafe = services.store.unsafeCommitSettings(); !unsafe.isEmpty())
                    log::warning(QStringLiteral("PostgreSQL runs with %1: saves the clients were told "
                                                "succeeded may be lost in a crash of the database computer")
                                     .arg(unsafe.join(QStringLiteral(", "))));
                break;
            } catch (const store::DbError& e) {
                if (!options->pg || !e.isConnectionLost())
                    throw;
                // Waits for a second, or for the signal to stop.
                const timespec second{1, 0};
                if (sigtimedwait(&stopSignals, nullptr, &second) > 0) {
                    log::info(QStringLiteral("stopped before the database answered"));
                    return 0;
                }
            }
        }

        std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tlsContext(nullptr, tls::freeContext);
        if (settings.tls) {
            if (!ensureCertificate(settings, QStringLiteral("serve")))
                return 1;
            QString tlsError;
            tlsContext.reset(tls::serverContext(settings.tlsCert, settings.tlsKey, &tlsError));
            if (!tlsContext) {
                log::error(QStringLiteral("serve: ") + tlsError);
                return 1;
            }
            log::info(QStringLiteral("HTTPS with the certificate %1, fingerprint %2")
                          .arg(settings.tlsCert, tls::fingerprint(settings.tlsCert)));
        } else {
            log::warning(QStringLiteral("serving plain HTTP: passwords cross the network unencrypted"));
        }
        HttpServer http(services, tlsContext.get());
        if (!http.bind(settings.listen, settings.port)) {
            log::error(
                QStringLiteral("serve: cannot listen on %1:%2").arg(settings.listen).arg(settings.port));
            return 1;
        }
        std::thread([&http, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            log::info(QStringLiteral("signal %1: stopping").arg(signal));
            http.stop();
        }).detach();
        log::info(QStringLiteral("serving %1 on %2:%3 (verification code %4, session time-out %5 s)")
                      .arg(services.store.describe(), settings.listen)
                      .arg(settings.port)
                      .arg(settings.verifyCode.isEmpty() ? QStringLiteral("none") : QStringLiteral("set"))
                      .arg(settings.sessionTimeout.count()));
        const bool ok = http.run();
        log::info(QStringLiteral("stopped"));
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("serve failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace server
