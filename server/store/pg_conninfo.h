#pragma once
// A PostgreSQL connection string as libpq takes it ("host=... port=...
// dbname=... user=..." or "postgresql://user@host:port/db?sslmode=..."),
// split into what QtSql's PostgreSQL driver wants.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace store {

struct PgConnInfo
{
    QString host;
    int port = -1;
    QString database;
    QString user;
    QString password;
    QStringList options; // other libpq keywords as "key=value"

    // Returns nullopt and fills `error` when the text is not a connection string.
    static std::optional<PgConnInfo> parse(const QString& text, QString* error = nullptr);
    void applyTo(QSqlDatabase& db) const;
    // For messages and logs: never shows the password.
    QString describe() const;
    // The key=value connection string again, password included (for a
    // process started on the same database).
    QString connectionString() const;
};

} // namespace store
