#pragma once
// Sets a table of the session's account set aside (renamed) for as long as
// the object lives, on either store, so that the server's reads of it fail
// while every other read goes on: how a test makes one read of a window
// fail and the reads before it succeed.

#include "client_support/client_session.h"
#include "server/store/pg_conninfo.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace testsupport {

class TableAside
{
public:
    TableAside(ClientSession& session, const QString& table)
        : m_table(table), m_connection(QStringLiteral("aside-") + QUuid::createUuid().toString())
    {
        TestServer& server = session.server();
        const bool pg = server.usesPostgres();
        QSqlDatabase db =
            QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_connection);
        if (pg) {
            if (const auto info = store::PgConnInfo::parse(server.pgConnInfo()))
                info->applyTo(db);
            m_prefix = QStringLiteral("as_1.");
        } else {
            const QDir dir(server.dataDir());
            for (const QString& name : dir.entryList({QStringLiteral("*.db")}, QDir::Files))
                if (name != QStringLiteral("catalogue.db"))
                    db.setDatabaseName(dir.filePath(name));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        }
        if (!db.open()) {
            m_error = db.lastError().text();
            return;
        }
        m_aside = run(QStringLiteral("alter table %1%2 rename to %2_aside").arg(m_prefix, m_table));
    }
    ~TableAside()
    {
        if (m_aside)
            run(QStringLiteral("alter table %1%2_aside rename to %2").arg(m_prefix, m_table));
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    TableAside(const TableAside&) = delete;
    TableAside& operator=(const TableAside&) = delete;

    // False, with error(), when the table could not be set aside.
    bool isAside() const { return m_aside; }
    QString error() const { return m_error; }

private:
    bool run(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (q.exec(sql))
            return true;
        m_error = q.lastError().text();
        return false;
    }

    QString m_table;
    QString m_connection;
    QString m_prefix;
    QString m_error;
    bool m_aside = false;
};

} // namespace testsupport
