/*
 * Runs SQL on SQLite and PostgreSQL through QtSql and turns failures into DbError, whose tests
 * sort them mainly by the database's native code. exec and execDirect first pass the statement to
 * noteStatement, which records the table it writes in the thread's newest WriteNotes, and then run
 * it; nextRow and scalar read the answer. On PostgreSQL values are written into the text,
 * elsewhere they are bound. connectionBroken and openSqlite work below QtSql, on the libpq and
 * SQLite handles.
 */
#include "server/store/db.h"

#include "server/sql/table_use.h"
#include "server/store/pg_rows.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDriver>
#include <QSqlField>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

namespace store {

DbError::DbError(const QSqlError& error, const QString& sql)
    : std::runtime_error((error.text() + QStringLiteral(" [") + sql.left(300) + u']').toStdString()),
      m_code(error.nativeErrorCode()), m_text(error.text()),
      m_connection(error.type() == QSqlError::ConnectionError)
{
}

DbError::DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}

bool DbError::isBusy() const
{
    bool ok = false;
    const int code = m_code.toInt(&ok);
    // SQLite's extended codes keep the primary code in the low byte: 517 & 0xff is 5, so a stale
    // snapshot counts as busy too.
    if (ok && ((code & 0xff) == 5 || (code & 0xff) == 6)) // SQLITE_BUSY, SQLITE_LOCKED
        return true;
    return m_text.contains(QLatin1String("database is locked")) ||
           m_text.contains(QLatin1String("database table is locked"));
}

bool DbError::isUniqueViolation() const
{
    // PostgreSQL's unique_violation, then SQLite's extended codes for a UNIQUE index and a primary
    // key. SQLite's plain constraint code 19 does not name the rule, which leaves the text below
    // to decide.
    if (m_code == QLatin1String("23505") || m_code == QLatin1String("2067") ||
        m_code == QLatin1String("1555"))
        return true;
    return m_text.contains(QLatin1String("UNIQUE constraint failed"));
}

bool DbError::isForeignKeyViolation() const
{
    if (m_code == QLatin1String("23503") || m_code == QLatin1String("787"))
        return true;
    return m_text.contains(QLatin1String("FOREIGN KEY constraint failed"));
}

bool DbError::isRetryable() const
{
    // Both codes mean that PostgreSQL aborted the transaction, so a retry has to run all of it
    // again, not just the last statement.
    return m_code == QLatin1String("40001") || m_code == QLatin1String("40P01");
}

bool DbError::isConnectionLost() const
{
    // Class 08 holds the connection exceptions; the 57P codes come from a server shutting down,
    // crashing or not yet accepting connections.
    return m_connection || m_code.startsWith(QLatin1String("08")) || m_code == QLatin1String("57P01") ||
           m_code == QLatin1String("57P02") || m_code == QLatin1String("57P03");
}

DbError DbError::lostConnection(const DbError& error)
{
    DbError lost = error;
    lost.m_connection = true;
    return lost;
}

DbError DbError::lostAtCommit(const DbError& error)
{
    // isConnectionLost() is then true as well, so a caller treating the two cases differently has
    // to test isOutcomeUnknown() first.
    DbError lost = lostConnection(error);
    lost.m_outcomeUnknown = true;
    return lost;
}

bool connectionBroken(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return true;
    if (db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    PGconn* conn = pgConnection(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return true;
    // An idle connection has nothing to read: bytes waiting are the
    // database's farewell (or a notice), and reading them tells which.
    pollfd ready{PQsocket(conn), POLLIN, 0};
    if (ready.fd < 0)
        return true;
    // The zero timeout makes this a look, not a wait; with nothing to read the connection counts
    // as alive.
    if (::poll(&ready, 1, 0) <= 0)
        return false;
    return PQconsumeInput(conn) == 0 || PQstatus(conn) != CONNECTION_OK;
}

namespace {
thread_local WriteNotes* t_notes = nullptr;
} // namespace

WriteNotes::WriteNotes() : m_outer(t_notes)
{
    // Objects form a stack per thread, and the destructor puts the outer one back, so they must be
    // destroyed in reverse order on the thread that made them.
    t_notes = this;
}

WriteNotes::~WriteNotes()
{
    t_notes = m_outer;
}

void noteStatement(const QString& sql)
{
    if (!t_notes || t_notes->everything)
        return;
    const sql::TableWrite w = sql::tableWritten(sql);
    if (w.kind == sql::TableWrite::Kind::Table)
        t_notes->tables.insert(w.table);
    else if (w.kind == sql::TableWrite::Kind::Unknown)
        t_notes->everything = true;
}

bool nextRow(QSqlQuery& query)
{
    if (query.next())
        return true;
    if (query.lastError().isValid())
        throw DbError(query.lastError(), query.lastQuery());
    return false;
}

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A value the driver sends as NULL: a null text, date or time counts too.
bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime*>(value.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate*>(value.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime*>(value.constData())->isNull();
    default:
        return false;
    }
}

// The statement with each placeholder (outside quotes) replaced by its
// value as a literal, made by the driver as it makes the values of a
// prepared statement's EXECUTE. A number is quoted, so that it takes its
// type from where it stands as a parameter would.
QString withLiterals(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    QString out;
    out.reserve(sql.size() + 16 * params.size());
    // A doubled quote closes a literal and at once reopens it, so 'it''s ?' keeps its question
    // mark. Given 5, "a = ? AND b = '?'" becomes "a = '5' AND b = '?'".
    QChar quote;
    int next = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            if (next >= params.size())
                throw DbError(QStringLiteral("more placeholders than values [") + sql.left(300) + u']');
            const QVariant& value = params[next++];
            const bool null = isNullValue(value);
            // Left without a value the field is null and formatValue writes NULL, which must stay
            // unquoted to be one.
            QSqlField field(QString(), value.metaType());
            if (!null)
                field.setValue(value);
            const QString literal = db.driver()->formatValue(field);
            out += !null && isNumber(value) ? u'\'' + literal + u'\'' : literal;
            continue;
        }
        out += c;
    }
    if (next != params.size())
        throw DbError(QStringLiteral("fewer placeholders than values [") + sql.left(300) + u']');
    return out;
}

} // namespace

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    // Noted before it runs, so a statement that then fails still counts as a write.
    noteStatement(sql);
    QSqlQuery query(db);
    // Has to be set before the statement runs. Callers can then read the rows only once and in
    // order.
    query.setForwardOnly(true);
    // PostgreSQL through QtSql would prepare, run and drop a statement with
    // values in three round trips (it sends the values as literals all the
    // same): one statement with the literals in place costs one.
    if (db.driver()->dbmsType() == QSqlDriver::PostgreSQL) {
        const QString text = params.isEmpty() ? sql : withLiterals(db, sql, params);
        if (!query.exec(text))
            throw DbError(query.lastError(), sql);
        return query;
    }
    if (!query.prepare(sql))
        throw DbError(query.lastError(), sql);
    for (const QVariant& p : params)
        query.addBindValue(p);
    if (!query.exec())
        throw DbError(query.lastError(), sql);
    return query;
}

void execDirect(const QSqlDatabase& db, const QString& sql)
{
    noteStatement(sql);
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DbError(query.lastError(), sql);
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery query = exec(db, sql, params);
    // A NULL in the column and an answer without rows both give a null QVariant, so isNull()
    // cannot tell them apart.
    return nextRow(query) ? query.value(0) : QVariant();
}

sqlite3* openSqlite(const QString& path, int flags, QString* error)
{
    sqlite3* db = nullptr;
    // A failed open usually still yields a handle, which holds the message and has to be closed
    // after reading it. It is null only when memory ran out, and closing null does nothing.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    char* message = nullptr;
    if (sqlite3_exec(db, kSqliteDurableCommits, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = QString::fromUtf8(message ? message : "synchronous");
        sqlite3_free(message);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace store
