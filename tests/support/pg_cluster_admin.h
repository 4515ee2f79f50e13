#pragma once
// Statements on a PostgreSQL test cluster's administrator database, to take
// one test database away from its servers and give it back, as a database
// restart does, without disturbing the other tests' databases.

#include "server/store/pg_conninfo.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace testsupport {

// Statements on the cluster's administrator database (LISHU_TEST_PG),
// which the ended backends of the test's database never include.
class ClusterAdmin
{
public:
    ClusterAdmin() : m_name(QStringLiteral("restart-admin-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        const auto info = store::PgConnInfo::parse(qEnvironmentVariable("LISHU_TEST_PG"));
        if (info)
            info->applyTo(db);
        if (!db.open())
            qWarning("cannot reach LISHU_TEST_PG: %s", qPrintable(db.lastError().text()));
    }
    ~ClusterAdmin() { QSqlDatabase::removeDatabase(m_name); }

    // Ends every backend of `database` and waits until each is gone;
    // returns how many there were.
    int endBackends(const QString& database)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.prepare(QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) FROM "
                                 "pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()"));
        q.addBindValue(database);
        if (!q.exec() || !q.next()) {
            qWarning("pg_terminate_backend: %s", qPrintable(q.lastError().text()));
            return -1;
        }
        return q.value(0).toInt();
    }

    // A database that refuses every new connection is down as far as its
    // servers can tell.
    bool allowConnections(const QString& database, bool allow)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2")
                        .arg(database, QLatin1String(allow ? "true" : "false")))) {
            qWarning("ALTER DATABASE: %s", qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

private:
    const QString m_name;
};

} // namespace testsupport
