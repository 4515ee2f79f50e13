#pragma once
// Copies of an account set on the server computer: SQLite's online backup
// of the account set's file (a consistent copy while clients keep
// working), or pg_dump of its PostgreSQL schema, run with its arguments
// as a list and its password in its environment.

#include "server/store/pg_conninfo.h"

#include <QDateTime>
#include <QString>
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

// A standalone copy (rollback journal, no WAL) of the SQLite database at
// `source`, written to `target`; nothing is left at `target` on failure.
void backupSqlite(const QString& source, const QString& target);

// A pg_dump archive (custom format) of `schema`, written to `target`.
void dumpPgSchema(const store::PgConnInfo& connection, const QString& schema, const QString& target);

// The connection string pg_dump gets: every part but the password.
QString pgDumpConnString(const store::PgConnInfo& connection);

} // namespace server::methods
