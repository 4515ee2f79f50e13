#include "server/store/db.h"

#include "server/sql/table_use.h"

#include <QFile>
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
    if (ok && ((code & 0xff) == 5 || (code & 0xff) == 6)) // SQLITE_BUSY, SQLITE_LOCKED
        return true;
    return m_text.contains(QLatin1String("database is locked")) ||
           m_text.contains(QLatin1String("database table is locked"));
}

bool DbError::isUniqueViolation() const
{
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
    return m_code == QLatin1String("40001") || m_code == QLatin1String("40P01");
}

bool DbError::isConnectionLost() const
{
    return m_connection || m_code.startsWith(QLatin1String("08")) || m_code == QLatin1String("57P01") ||
           m_code == QLatin1String("57P02") || m_code == QLatin1String("57P03");
}

namespace {
thread_local WriteNotes* t_notes = nullptr;
} // namespace

WriteNotes::WriteNotes() : m_outer(t_notes)
{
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

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    noteStatement(sql);
    QSqlQuery query(db);
    query.setForwardOnly(true);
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
    return nextRow(query) ? query.value(0) : QVariant();
}

sqlite3* openSqlite(const QString& path, int flags, QString* error)
{
    sqlite3* db = nullptr;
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
