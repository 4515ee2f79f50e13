/*
 * Makes backup copies of account sets, from a SQLite file or a PostgreSQL schema, and limits how
 * often they are made. The copy functions write to a ".part" file with owner-only rights and
 * rename it to the target once the copy is complete, so a file under its final name is a finished
 * one. BackupLimiter works under a lock: recent() looks for a copy from the last minute, and
 * done() records a new one. That record is a table row on PostgreSQL and an in-memory hash
 * otherwise. Names built by backupFilePath() are what pruneBackups() later takes apart to find
 * copies of the same account set.
 */
#include "server/methods/backup.h"

#include "server/store/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QVersionNumber>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server::methods {

namespace {

// Control characters and the listed separators each become "_", so "a/b:c" gives "a_b_c". The
// result is never empty and has at most 100 UTF-16 units.
QString safeFileStem(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
        out += (c.unicode() < 32 || forbidden.contains(c)) ? QChar(u'_') : c;
    }
    // A leading dot would make a hidden file. Only the first character changes: "..x" becomes
    // "_.x".
    while (out.startsWith(u'.'))
        out[0] = u'_';
    return out.isEmpty() ? QStringLiteral("accountset") : out.left(100);
}

// sqlite3_errmsg() needs a handle; a null one means SQLite could not even allocate it.
QString sqliteText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Closes its connection on every way out of a scope, exceptions included. Closing a null handle
// does nothing, so it may be declared before the database is opened.
struct SqliteCloser
{
    sqlite3* db = nullptr;
    ~SqliteCloser() { sqlite3_close_v2(db); }
};

// A value of a libpq connection string, quoted when it needs to be.
QString connValue(const QString& value)
{
    // An empty value must be quoted too, or libpq would read the next part of the string as its
    // value.
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s'\\\\]"))))
        return value;
    QString v = value;
    // Backslashes are doubled first; the other way round, the backslash put before a quote would
    // be doubled as well. The value it's becomes 'it\'s'.
    v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

QString pgDumpExecutable()
{
    // The newest installed client: pg_dump refuses servers newer than itself.
    QString best;
    QVersionNumber bestVersion;
    // The folders are named after major versions. They are compared as version numbers, not as
    // text, so 10 ranks above 9.6.
    for (const QString& dir :
         QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString exe = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_dump").arg(dir);
        const QVersionNumber v = QVersionNumber::fromString(dir);
        if (QFileInfo(exe).isExecutable() && (best.isEmpty() || v > bestVersion)) {
            best = exe;
            bestVersion = v;
        }
    }
    if (!best.isEmpty())
        return best;
    // Elsewhere installed clients are looked up in PATH; the result is empty when there is none,
    // which dumpPgSchema() reports.
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

// Creates `path` empty with owner-only permissions, so that what is written
// into it is never readable by other users of the server computer.
void createOwnerOnly(const QString& path)
{
    QFile::remove(path);
    // O_EXCL makes the call fail if something has appeared at the path since the removal, a
    // symbolic link included, so the descriptor is always that of a new file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw BackupError(("cannot create " + path).toStdString());
    ::close(fd);
}

const QString kBackupsFolderName = QStringLiteral("backups");

} // namespace

QString backupsFolder(const QString& dataDir)
{
    const QString folder = QDir::cleanPath(QDir(dataDir).absoluteFilePath(kBackupsFolderName));
    if (!QDir().mkpath(folder))
        return QString();
    // mkpath() also succeeds for a folder that already exists, so the mode is set each time rather
    // than only at creation.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return QString();
    return folder;
}

QString shownBackupName(const QString& path)
{
    return QStringLiteral("数据文件夹/%1/%2").arg(kBackupsFolderName, QFileInfo(path).fileName());
}

BackupLimiter& BackupLimiter::instance()
{
    static BackupLimiter limiter;
    return limiter;
}

namespace {

// The first key of the advisory lock one backup at a time holds, on every
// server of the database.
constexpr int kBackupLock = 0x6c736262;

// Decides where the limiter keeps its state: in the database when several servers may use it,
// otherwise in this process.
bool sharedDatabase(store::Store& store)
{
    return store.dialect() == sql::Dialect::PostgreSQL;
}

void ensureBackupsTable(store::Store& store)
{
    static std::once_flag made;
    // Runs once per process. If creating the table throws, the flag stays unset and the next
    // backup tries again.
    std::call_once(made, [&] {
        store.createCatalogueTable(
            QStringLiteral("CREATE TABLE IF NOT EXISTS lishu_backups (accountsetid integer PRIMARY KEY, "
                           "made_at timestamptz NOT NULL, host text NOT NULL, path text NOT NULL)"));
    });
}

} // namespace

// Takes the process mutex first, then the database lock, so only one thread of this server waits
// in the database. If a statement here throws, the already built m_guard releases the mutex.
BackupLimiter::Running::Running(BackupLimiter& limiter, store::Store& store)
    : m_guard(limiter.m_running), m_store(store)
{
    if (!sharedDatabase(store))
        return;
    ensureBackupsTable(store);
    // A lock of this thread's catalogue connection, outside any transaction:
    // it is held while the copy is made, however long that takes.
    store::exec(store.connectionForThisThread(0),
                QStringLiteral("SELECT pg_advisory_lock(CAST(? AS integer), 0)"), {kBackupLock});
    // Set only after the lock is held, so the destructor never releases one that was not taken.
    m_shared = true;
}

// The advisory lock belongs to the connection that took it, so this must run on the thread that
// built the object. The mutex is released after this body, when m_guard is destroyed.
BackupLimiter::Running::~Running()
{
    if (!m_shared)
        return;
    try {
        store::exec(m_store.connectionForThisThread(0),
                    QStringLiteral("SELECT pg_advisory_unlock(CAST(? AS integer), 0)"), {kBackupLock});
    } catch (const std::exception&) {
        // The connection is gone, and the lock with it.
    }
}

std::optional<MadeBackup> BackupLimiter::recent(store::Store& store, int accountSetId) const
{
    if (sharedDatabase(store)) {
        // The age is worked out in the database, so differing clocks on the servers do not matter.
        QSqlQuery q =
            store::exec(store.connectionForThisThread(0),
                        QStringLiteral("SELECT path, host, made_at FROM lishu_backups WHERE accountsetid = ? "
                                       "AND made_at > clock_timestamp() - interval '1 minute'"),
                        {accountSetId});
        if (!q.next())
            return std::nullopt;
        const QString path = q.value(0).toString();
        // A copy on this computer that was deleted since is made again;
        // one on another server's computer cannot be looked at from here.
        if (q.value(1).toString() == QSysInfo::machineHostName() && !QFileInfo::exists(path))
            return std::nullopt;
        return MadeBackup{path, q.value(2).toDateTime().toLocalTime()};
    }
    // A copy 59 seconds old is still given out; at 60 seconds, or when its file is gone, a new one
    // is due.
    const auto it = m_made.constFind(accountSetId);
    if (it == m_made.constEnd() || it->madeAt.secsTo(QDateTime::currentDateTime()) >= 60 ||
        !QFileInfo::exists(it->path))
        return std::nullopt;
    return *it;
}

// Call it with lock() held and after the copy has reached its target: m_made has no lock of its
// own, and recent() hands the path out from then on.
void BackupLimiter::done(store::Store& store, int accountSetId, const QString& path)
{
    if (sharedDatabase(store)) {
        // The account set is the primary key, so a later backup overwrites the row instead of
        // adding one.
        store::exec(
            store.connectionForThisThread(0),
            QStringLiteral("INSERT INTO lishu_backups AS b (accountsetid, made_at, host, path) "
                           "VALUES (?, clock_timestamp(), ?, ?) ON CONFLICT (accountsetid) DO UPDATE "
                           "SET made_at = excluded.made_at, host = excluded.host, path = excluded.path"),
            {accountSetId, QSysInfo::machineHostName(), path});
        return;
    }
    m_made.insert(accountSetId, {path, QDateTime::currentDateTime()});
}

void pruneBackups(const QString& newest, int keep)
{
    const QFileInfo info(newest);
    // "<stem>_<14 digits>[_<n>]<suffix>": the copies of this account set only.
    static const QRegularExpression tail(QStringLiteral("_\\d{14}(_\\d+)?(\\.[a-z]+)$"));
    // For "Shop_20240102030405_2.db" the match starts at the first underscore, giving the stem
    // "Shop" and the suffix ".db". A name without this tail deletes nothing.
    const QRegularExpressionMatch m = tail.match(info.fileName());
    if (!m.hasMatch())
        return;
    const QString stem = info.fileName().left(m.capturedStart());
    // The stem is escaped and must be followed directly by the 14 digits, so copies of "Shop_B"
    // are not taken for those of "Shop".
    const QRegularExpression same(QLatin1Char('^') + QRegularExpression::escape(stem) +
                                  QStringLiteral("_\\d{14}(_\\d+)?") +
                                  QRegularExpression::escape(m.captured(2)) + QLatin1Char('$'));
    QFileInfoList copies;
    for (const QFileInfo& f : info.dir().entryInfoList(QDir::Files))
        if (same.match(f.fileName()).hasMatch())
            copies << f;
    // Newest first: by the time in the name, then the counter.
    std::sort(copies.begin(), copies.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() > b.fileName(); });
    // At least one copy stays, even when `keep` is zero or negative.
    for (int i = qMax(keep, 1); i < copies.size(); ++i)
        QFile::remove(copies[i].absoluteFilePath());
}

QString backupFilePath(const QString& folder, const QString& accountName, const QDateTime& when,
                       const QString& suffix)
{
    const QString stem = safeFileStem(accountName) + u'_' + when.toString(QStringLiteral("yyyyMMddhhmmss"));
    QString path = QDir(folder).filePath(stem + suffix);
    // The first copy of a second has no counter; the next gets "_2", then "_3".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void backupSqlite(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        throw BackupError(QStringLiteral("the database %1 is missing").arg(source).toStdString());
    const QString partial = target + QStringLiteral(".part");
    createOwnerOnly(partial);
    {
        // This scope closes both connections before the file is renamed.
        SqliteCloser from, to;
        QString why;
        from.db = store::openSqlite(source, SQLITE_OPEN_READWRITE, &why);
        if (!from.db)
            throw BackupError(("cannot open " + source + ": " + why).toStdString());
        sqlite3_busy_timeout(from.db, 10000);
        to.db = store::openSqlite(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why);
        if (!to.db)
            throw BackupError(("cannot create " + partial + ": " + why).toStdString());
        sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
        // A failed start leaves its error on the destination connection, hence to.db.
        if (!backup)
            throw BackupError(("backup of " + source + ": " + sqliteText(to.db)).toStdString());
        // All pages in one step: one consistent snapshot. A writer holding
        // the lock only delays it.
        int rc = SQLITE_OK;
        // Only a busy or locked database is tried again, with pauses adding up to at most 5
        // seconds besides the busy timeout; any other result ends the loop.
        for (int attempt = 0; attempt < 50; ++attempt) {
            rc = sqlite3_backup_step(backup, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            QThread::msleep(100);
        }
        // Finished before the result is checked, so the backup object is released on failure too,
        // and the copy is free for the journal change below.
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            throw BackupError(
                ("backup of " + source + ": " + QString::fromUtf8(sqlite3_errstr(rc))).toStdString());
        // A copy that stands on its own: no -wal or -shm file beside it.
        char* error = nullptr;
        if (sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error ? error : "journal mode");
            sqlite3_free(error);
            throw BackupError(("backup of " + source + ": " + text).toStdString());
        }
    }
    // QFile::rename() does not overwrite: an existing target makes it fail.
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw BackupError(("cannot move the backup to " + target).toStdString());
    }
}

QString pgDumpConnString(const store::PgConnInfo& c)
{
    QStringList parts;
    if (!c.host.isEmpty())
        parts << QStringLiteral("host=") + connValue(c.host);
    if (c.port > 0)
        parts << QStringLiteral("port=%1").arg(c.port);
    if (!c.database.isEmpty())
        parts << QStringLiteral("dbname=") + connValue(c.database);
    if (!c.user.isEmpty())
        parts << QStringLiteral("user=") + connValue(c.user);
    for (const QString& option : c.options) {
        // Split at the first "=", so the value may contain more of them. Entries without a name or
        // without "=" are dropped, and so is a password, which would show in the process list.
        const int eq = option.indexOf(u'=');
        if (eq <= 0 || option.left(eq).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            continue;
        parts << option.left(eq).trimmed() + u'=' + connValue(option.mid(eq + 1));
    }
    return parts.join(u' ');
}

void dumpPgSchema(const store::PgConnInfo& connection, const QString& schema, const QString& target)
{
    const QString exe = pgDumpExecutable();
    if (exe.isEmpty())
        throw BackupError("pg_dump is not installed on the server computer");
    const QString partial = target + QStringLiteral(".part");
    createOwnerOnly(partial);

    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!connection.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), connection.password);
    dump.setProcessEnvironment(env);
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    // With --no-password a missing password ends in an error instead of a prompt nobody would
    // answer.
    dump.start(exe, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                     QStringLiteral("--schema=") + schema, QStringLiteral("--file=") + partial,
                     QStringLiteral("--dbname=") + pgDumpConnString(connection)});
    if (!dump.waitForStarted(30000))
        throw BackupError(("pg_dump did not start: " + dump.errorString()).toStdString());
    if (!dump.waitForFinished(30 * 60 * 1000)) {
        dump.kill();
        dump.waitForFinished(5000);
        QFile::remove(partial);
        throw BackupError("pg_dump did not finish within 30 minutes");
    }
    // A crash and a non-zero exit code both count as failure; the start of pg_dump's error output
    // goes into the message.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        QFile::remove(partial);
        throw BackupError(
            ("pg_dump failed: " + QString::fromUtf8(dump.readAllStandardError()).left(2000)).toStdString());
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw BackupError(("cannot move the dump to " + target).toStdString());
    }
}

} // namespace server::methods
