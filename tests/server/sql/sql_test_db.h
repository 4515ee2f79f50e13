/*
 * Gives SQL tests a real database to run gateway statements against, on either dialect. A
 * TestDatabase owns one named Qt connection: open() makes the database, createSchema() fills in
 * tables, views and seed rows, then exec(), insert() and keys() run prepared statements on it
 * until close() takes it all down. BothStores holds one such object per dialect and runs these
 * steps in that order, with the test's own rows last. Failed SQL in these steps is thrown as
 * std::runtime_error with the driver's text, while a missing PostgreSQL setting is an ordinary
 * false from open().
 */
#pragma once
// Opens a fresh account-set database for the SQL tests: SQLite in memory,
// and PostgreSQL in a uniquely named database when LISHU_TEST_PG names a
// server (dropped again by close()). Header-only: every test executable of
// this folder includes it.

#include "server/sql/catalogue.h"
#include "server/sql/gateway.h"
#include "server/store/pg_conninfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace sqltest {

inline QString dialectName(sql::Dialect d)
{
    return d == sql::Dialect::SQLite ? "sqlite" : "pg";
}

class TestDatabase
{
public:
    explicit TestDatabase(sql::Dialect dialect) : m_dialect(dialect) {}
    ~TestDatabase() { close(); }

    sql::Dialect dialect() const { return m_dialect; }
    bool isOpen() const { return m_open; }
    // Looks the connection up by name on every call; false keeps the lookup from opening a closed
    // connection. The handle returned shares the connection, so callers must let go of it before
    // close() removes the name.
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }

    // Returns false with `why` when the database cannot be had (PostgreSQL
    // without LISHU_TEST_PG); throws when it should be there and is not.
    bool open(const QString& tag, QString* why)
    {
        // Qt connection names are global to the process, so the random part keeps two databases
        // with the same tag and dialect apart: tag "t" on SQLite with 123 drawn gives
        // "t_sqlite_123".
        m_connection = QStringLiteral("%1_%2_%3")
                           .arg(tag, dialectName(m_dialect))
                           .arg(QRandomGenerator::global()->generate());
        if (m_dialect == sql::Dialect::SQLite) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            // An in-memory database belongs to its one connection: a second connection would see
            // an empty one, and closing this one discards the data.
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (!db.open())
                throw std::runtime_error(db.lastError().text().toStdString());
            // The variant holds a sqlite3*, so data() points at that pointer, hence the extra
            // dereference. SQLite keeps custom functions per connection, so they have to be
            // registered on this very handle.
            const QVariant handle = db.driver()->handle();
            sql::registerSqliteFunctions(*static_cast<sqlite3* const*>(handle.data()));
            m_open = true;
            return true;
        }
        const QString conninfo = qEnvironmentVariable("LISHU_TEST_PG");
        if (conninfo.isEmpty()) {
            *why = QStringLiteral("LISHU_TEST_PG is not set");
            return false;
        }
        // PostgreSQL cannot drop the database a session is connected to, so this second connection
        // stays open until close() has dropped it.
        m_admin = m_connection + QStringLiteral("_admin");
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_admin);
        configure(admin, conninfo);
        if (!admin.open())
            throw std::runtime_error(admin.lastError().text().toStdString());
        // Only lower-case letters, digits and underscores, so the name can go unquoted into CREATE
        // and DROP DATABASE, which take no bound parameters.
        m_pgName = QStringLiteral("lishu_sqltest_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate());
        run(admin, QStringLiteral("CREATE DATABASE %1").arg(m_pgName));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        configure(db, conninfo);
        // Set after configure(), so that the new database's name is the one that stands.
        db.setDatabaseName(m_pgName);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        // "Today" of the database is the test's today.
        run(db, QStringLiteral("SET TIME ZONE '%1'").arg(QString::fromUtf8(QTimeZone::systemTimeZoneId())));
        m_open = true;
        return true;
    }

    void createSchema()
    {
        // The order matters: views select from the tables, and seed rows need them to exist.
        QStringList all = sql::createTableStatements(m_dialect);
        all += sql::createViewStatements(m_dialect);
        all += sql::seedStatements(m_dialect);
        for (const QString& s : all)
            run(db(), s);
    }

    void close()
    {
        if (!m_open)
            return;
        // Cleared first, so a second call, such as the destructor's after an explicit close(),
        // returns at once.
        m_open = false;
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
        if (!m_admin.isEmpty()) {
            {
                // The inner block ends the query and the handle before removeDatabase(), which
                // warns and leaves queries broken if a connection is still in use.
                QSqlDatabase admin = QSqlDatabase::database(m_admin, false);
                QSqlQuery q(admin);
                // FORCE ends sessions still connected to the database, which would otherwise make
                // the drop fail.
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
                admin.close();
            }
            QSqlDatabase::removeDatabase(m_admin);
        }
    }

    static void run(QSqlDatabase db, const QString& sqlText)
    {
        QSqlQuery q(db);
        if (!q.exec(sqlText))
            throw std::runtime_error((sqlText + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }

    // Runs a gateway statement; the rows come back as lists of values.
    QList<QVariantList> exec(const sql::Statement& st) const
    {
        QSqlQuery q(db());
        if (!q.prepare(st.sql))
            throw std::runtime_error((st.sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        // Values bind by position, so st.params must follow the order of the placeholders in
        // st.sql.
        for (const QVariant& p : st.params)
            q.addBindValue(p);
        if (!q.exec())
            throw std::runtime_error((st.sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }

    // Runs an insert and returns the new key (RETURNING on PostgreSQL).
    qint64 insert(const sql::Statement& st) const
    {
        QSqlQuery q(db());
        if (!q.prepare(st.sql))
            throw std::runtime_error((st.sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        for (const QVariant& p : st.params)
            q.addBindValue(p);
        if (!q.exec())
            throw std::runtime_error((st.sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        // PostgreSQL's key is the first column of the returned row, so a row starting with 7 gives
        // 7. SQLite, or a statement that returned no row, falls through to the driver's last
        // insert id.
        if (m_dialect == sql::Dialect::PostgreSQL && q.next())
            return q.value(0).toLongLong();
        return q.lastInsertId().toLongLong();
    }

    // The first column of every row, as integers.
    QList<qint64> keys(const sql::Statement& st) const
    {
        QList<qint64> out;
        for (const QVariantList& row : exec(st))
            out << row.value(0).toLongLong();
        return out;
    }

private:
    static void configure(QSqlDatabase& db, const QString& conninfo)
    {
        QString error;
        // A malformed setting throws, unlike an empty one, so a typing mistake fails the tests
        // instead of skipping PostgreSQL.
        const auto info = store::PgConnInfo::parse(conninfo, &error);
        if (!info)
            throw std::runtime_error("LISHU_TEST_PG: " + error.toStdString());
        info->applyTo(db);
    }

    sql::Dialect m_dialect;
    QString m_connection;
    // Stays empty for SQLite; close() reads that as having no server database to drop.
    QString m_admin;
    QString m_pgName;
    bool m_open = false;
};

// Both stores of one test executable, each opened with the schema once and
// given the test's own rows by `fill`. Without LISHU_TEST_PG the PostgreSQL
// store stays closed and get() answers nullptr for it.
class BothStores
{
public:
    void open(const QString& tag, const std::function<void(TestDatabase&)>& fill = {})
    {
        for (sql::Dialect d : {sql::Dialect::SQLite, sql::Dialect::PostgreSQL}) {
            auto test = std::make_unique<TestDatabase>(d);
            QString why;
            if (test->open(tag, &why)) {
                test->createSchema();
                if (fill)
                    fill(*test);
            }
            // Stored even when it did not open, which is why get() also asks isOpen(). Opening
            // again replaces the earlier object, whose destructor closes it.
            slot(d) = std::move(test);
        }
    }

    void close()
    {
        // Destroying each object closes its database; get() then answers nullptr until the next
        // open().
        for (auto& db : m_db)
            db.reset();
    }

    TestDatabase* get(sql::Dialect d)
    {
        auto& db = slot(d);
        return db && db->isOpen() ? db.get() : nullptr;
    }

private:
    std::unique_ptr<TestDatabase>& slot(sql::Dialect d) { return m_db[d == sql::Dialect::SQLite ? 0 : 1]; }

    std::unique_ptr<TestDatabase> m_db[2];
};

} // namespace sqltest
