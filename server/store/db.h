#pragma once
// Running statements on a QtSql connection: every failure becomes a
// DbError that knows what kind of failure it was (busy, duplicate key,
// lost connection), so that callers can retry or answer with a message
// instead of showing the database's own text to an operator.

#include "server/sql/gateway.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <stdexcept>

struct sqlite3;

namespace store {

// What every SQLite connection of the server runs once opened: in WAL mode
// a commit then returns only once its pages are on the disk, so a save the
// operator was told succeeded survives a power cut or a crash of the
// operating system, not only a crash of the server.
inline constexpr char kSqliteDurableCommits[] = "PRAGMA synchronous=FULL";

// Opens an SQLite database outside QtSql (the backup's source and copy)
// with the commit setting above; nullptr with `error` set on failure.
sqlite3* openSqlite(const QString& path, int flags, QString* error);

class DbError : public std::runtime_error
{
public:
    DbError(const QSqlError& error, const QString& sql);
    explicit DbError(const QString& text);

    const QString& nativeCode() const { return m_code; }
    const QString& text() const { return m_text; }
    bool isBusy() const;            // SQLite busy/locked: retry later
    bool isUniqueViolation() const; // a unique rule refused the row
    bool isForeignKeyViolation() const;
    bool isRetryable() const; // PostgreSQL serialization failure or deadlock
    bool isConnectionLost() const;
    // The connection broke at COMMIT: the write may or may not have been
    // committed, and only its request's record can tell.
    bool isOutcomeUnknown() const { return m_outcomeUnknown; }

    // The same failure, known to have come from a connection that broke
    // (the driver's own text does not always say so), or at COMMIT.
    static DbError lostConnection(const DbError& error);
    static DbError lostAtCommit(const DbError& error);

private:
    QString m_code;
    QString m_text;
    bool m_connection = false;
    bool m_outcomeUnknown = false;
};

// Whether a PostgreSQL connection was closed by the database (a restart,
// pg_terminate_backend, a fail-over) or by the network, as far as can be
// told without a round trip: what the server sent before closing is read.
// Never true of an SQLite connection that is open.
bool connectionBroken(const QSqlDatabase& db);

// The next row of a query being read, as QSqlQuery::next(), except that a
// statement failing part way (a value out of range, a damaged page, a lost
// connection) throws DbError instead of ending as its last row would: the
// rows read before it are not the whole answer.
bool nextRow(QSqlQuery& query);

// Prepares, binds every value positionally and executes; throws DbError.
QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
inline QSqlQuery exec(const QSqlDatabase& db, const sql::Statement& statement)
{
    return exec(db, statement.sql, statement.params);
}
// A statement without parameters and without a prepared plan (BEGIN, PRAGMA, DDL).
void execDirect(const QSqlDatabase& db, const QString& sql);

// The first column of the first row, or a null QVariant.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// The tables a write changes, noted from every statement it runs on its
// thread (exec, execDirect and execCached all note) while a WriteNotes is
// alive there; `everything` when a statement's table could not be told.
struct WriteNotes
{
    QSet<QString> tables;
    bool everything = false;

    WriteNotes();
    ~WriteNotes();
    WriteNotes(const WriteNotes&) = delete;
    WriteNotes& operator=(const WriteNotes&) = delete;

private:
    WriteNotes* m_outer;
};
void noteStatement(const QString& sql);

} // namespace store
