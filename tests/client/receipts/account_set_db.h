#pragma once
// The database of the session's account set, reached beside the server on
// either store: how a test sets a table aside (renamed, so that the
// server's reads of it fail while every other read goes on) or moves a key
// sequence, states the server's own methods never make.

#include "client_support/client_session.h"
#include "server/store/pg_conninfo.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace testsupport {

class AccountSetDb
{
public:
    explicit AccountSetDb(ClientSession& session) : AccountSetDb(session.server()) {}
    explicit AccountSetDb(TestServer& server)
        : m_connection(QStringLiteral("account-set-") + QUuid::createUuid().toString())
    {
        m_pg = server.usesPostgres();
        QSqlDatabase db = QSqlDatabase::addDatabase(
            m_pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_connection);
        if (m_pg) {
            if (const auto info = store::PgConnInfo::parse(server.pgConnInfo()))
                info->applyTo(db);
        } else {
            const QDir dir(server.dataDir());
            for (const QString& name : dir.entryList({QStringLiteral("*.db")}, QDir::Files))
                if (name != QStringLiteral("catalogue.db"))
                    db.setDatabaseName(dir.filePath(name));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        }
        if (!db.open())
            m_error = db.lastError().text();
    }
    ~AccountSetDb()
    {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    AccountSetDb(const AccountSetDb&) = delete;
    AccountSetDb& operator=(const AccountSetDb&) = delete;

    bool usesPostgres() const { return m_pg; }
    // A table's name as a statement names it.
    QString table(const QString& name) const { return m_pg ? QStringLiteral("as_1.") + name : name; }
    // False, with error(), when the statement failed.
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (q.exec(sql))
            return true;
        m_error = q.lastError().text();
        return false;
    }
    QString error() const { return m_error; }

private:
    QString m_connection;
    QString m_error;
    bool m_pg = false;
};

// A table set aside for as long as the object lives.
class TableAside
{
public:
    TableAside(ClientSession& session, const QString& table) : TableAside(session.server(), table) {}
    TableAside(TestServer& server, const QString& table) : m_db(server), m_table(table)
    {
        m_aside =
            m_db.exec(QStringLiteral("alter table %1 rename to %2_aside").arg(m_db.table(m_table), m_table));
    }
    ~TableAside()
    {
        if (m_aside)
            m_db.exec(QStringLiteral("alter table %1_aside rename to %2").arg(m_db.table(m_table), m_table));
    }
    TableAside(const TableAside&) = delete;
    TableAside& operator=(const TableAside&) = delete;

    // False, with error(), when the table could not be set aside.
    bool isAside() const { return m_aside; }
    QString error() const { return m_db.error(); }

private:
    AccountSetDb m_db;
    QString m_table;
    bool m_aside = false;
};

} // namespace testsupport
