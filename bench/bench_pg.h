#pragma once
// A throw-away PostgreSQL database for one benchmark run: made fresh from
// the administrator connection string given with --pg, dropped again at
// the end with the server's leftover connections forced out.

#include "server/store/db.h"
#include "server/store/pg_conninfo.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <stdexcept>

namespace bench {

class ScratchPgDatabase
{
public:
    // `prefix` names the database, the process id makes it unique.
    ScratchPgDatabase(const QString& adminConnInfo, const QString& prefix)
    {
        const auto admin = store::PgConnInfo::parse(adminConnInfo);
        if (!admin)
            throw std::runtime_error("bad --pg connection string");
        m_admin = *admin;
        m_name = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
        withAdmin(QStringLiteral("bench-admin"), [this](QSqlDatabase& db) {
            if (!db.isOpen())
                throw std::runtime_error("cannot connect to PostgreSQL");
            store::execDirect(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
            store::execDirect(db, QStringLiteral("CREATE DATABASE %1").arg(m_name));
        });
    }

    store::PgConnInfo connInfo() const
    {
        store::PgConnInfo info = m_admin;
        info.database = m_name;
        return info;
    }

    // After the server has stopped: its connections belong to finished
    // pool threads, so they are forced out with the database.
    void drop()
    {
        withAdmin(QStringLiteral("bench-drop"), [this](QSqlDatabase& db) {
            if (db.isOpen())
                QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        });
    }

private:
    template <class F> void withAdmin(const QString& connection, F&& use)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            m_admin.applyTo(db);
            db.open();
            use(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    store::PgConnInfo m_admin;
    QString m_name;
};

} // namespace bench
