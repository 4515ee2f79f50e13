#pragma once
// Copies of an account set on the server computer: SQLite's online backup
// of the account set's file (a consistent copy while clients keep
// working), or pg_dump of its PostgreSQL schema, run with its arguments
// as a list and its password in its environment.

#include "server/store/pg_conninfo.h"
#include "server/store/store.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace server::methods {

class BackupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "<account name>_<yyyymmddhhmmss><suffix>" in `folder`, with characters a
// file name cannot hold replaced and a counter added when the name is taken.
QString backupFilePath(const QString& folder, const QString& accountName, const QDateTime& when,
                       const QString& suffix);

// The folder backups go to: "backups" in the data folder, made readable by
// the server's user only (the copies hold password hashes); "" when it
// cannot be made.
QString backupsFolder(const QString& dataDir);

// How the operator is told where a backup is: the file name in the folder
// docs/server.md names, not a path of the server's disk layout.
QString shownBackupName(const QString& path);

// A backup made earlier: its file and when it was made (the server's
// local time).
struct MadeBackup
{
    QString path;
    QDateTime madeAt;
};

// Backups run one at a time, and an account set is backed up at most once a
// minute: a second request within the minute is answered with the first
// one's file and time instead of another copy. On PostgreSQL that holds for every
// server on the database: the one-at-a-time lock is an advisory lock of
// the database, and the last backup of each account set a row of the
// catalogue table `lishu_backups`, timed by the database's clock.
class BackupLimiter
{
public:
    static BackupLimiter& instance();

    // Held while a backup runs.
    class Running
    {
    public:
        Running(BackupLimiter& limiter, store::Store& store);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        std::unique_lock<std::mutex> m_guard;
        store::Store& m_store;
        bool m_shared = false;
    };
    Running lock(store::Store& store) { return Running(*this, store); }

    // The backup of `accountSetId` made within the last minute, by this
    // server or, on PostgreSQL, by any (call with lock() held).
    std::optional<MadeBackup> recent(store::Store& store, int accountSetId) const;
    void done(store::Store& store, int accountSetId, const QString& path);

private:
    std::mutex m_running;
    QHash<int, MadeBackup> m_made;
};

// Deletes all but the newest `keep` backups of the account set whose copies
// are named like `newest`.
void pruneBackups(const QString& newest, int keep);

// A standalone copy (rollback journal, no WAL) of the SQLite database at
// `source`, written to `target`; nothing is left at `target` on failure.
void backupSqlite(const QString& source, const QString& target);

// A pg_dump archive (custom format) of `schema`, written to `target`.
void dumpPgSchema(const store::PgConnInfo& connection, const QString& schema, const QString& target);

// The connection string pg_dump gets: every part but the password.
QString pgDumpConnString(const store::PgConnInfo& connection);

} // namespace server::methods
