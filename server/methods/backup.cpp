#include "server/methods/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QVersionNumber>
#include <sqlite3.h>

namespace server::methods {

namespace {

QString safeFileStem(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
        out += (c.unicode() < 32 || forbidden.contains(c)) ? QChar(u'_') : c;
    }
    while (out.startsWith(u'.'))
        out[0] = u'_';
    return out.isEmpty() ? QStringLiteral("accountset") : out.left(100);
}

QString sqliteText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

struct SqliteCloser
{
    sqlite3* db = nullptr;
    ~SqliteCloser() { sqlite3_close_v2(db); }
};

// A value of a libpq connection string, quoted when it needs to be.
QString connValue(const QString& value)
{
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s'\\\\]"))))
        return value;
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

QString pgDumpExecutable()
{
    // The newest installed client: pg_dump refuses servers newer than itself.
    QString best;
    QVersionNumber bestVersion;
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
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

} // namespace

QString backupFilePath(const QString& folder, const QString& accountName, const QDateTime& when,
                       const QString& suffix)
{
    const QString stem = safeFileStem(accountName) + u'_' + when.toString(QStringLiteral("yyyyMMddhhmmss"));
    QString path = QDir(folder).filePath(stem + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void backupSqlite(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        throw BackupError(QStringLiteral("the database %1 is missing").arg(source).toStdString());
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    {
        SqliteCloser from, to;
        if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from.db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            throw BackupError(("cannot open " + source + ": " + sqliteText(from.db)).toStdString());
        sqlite3_busy_timeout(from.db, 10000);
        if (sqlite3_open_v2(QFile::encodeName(partial).constData(), &to.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw BackupError(("cannot create " + partial + ": " + sqliteText(to.db)).toStdString());
        sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!backup)
            throw BackupError(("backup of " + source + ": " + sqliteText(to.db)).toStdString());
        // All pages in one step: one consistent snapshot. A writer holding
        // the lock only delays it.
        int rc = SQLITE_OK;
        for (int attempt = 0; attempt < 50; ++attempt) {
            rc = sqlite3_backup_step(backup, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            QThread::msleep(100);
        }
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
    QFile::remove(partial);

    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!connection.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), connection.password);
    dump.setProcessEnvironment(env);
    dump.setProcessChannelMode(QProcess::SeparateChannels);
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
