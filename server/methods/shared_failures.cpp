/*
 * Counts failed attempts per key in a PostgreSQL table and turns the count into a time until which
 * the key has to wait. A failure raises the count and may push next_at forward, a wait query reads
 * what is left of it, and a success deletes the row so that counting starts afresh. Each of these
 * makes sure of the table first. The catalogue holding it is addressed as account set 0.
 */
#include "server/methods/shared_failures.h"

#include "server/methods/call.h"
#include "server/store/db.h"

#include <mutex>

namespace server::methods {

namespace {

class StoreFailures : public SharedFailures
{
public:
    explicit StoreFailures(Services& services) : m_services(services) {}

    qint64 waitSeconds(const QString& key) override
    {
        prepare();
        qint64 wait = 0;
        m_services.store.read(0, [&](const QSqlDatabase& db) {
            // CEIL rounds up, so 0.2 seconds left is reported as 1 and not as 0, which would mean
            // no wait. A key with no row, or whose time has passed, gives 0.
            wait = store::scalar(
                       db,
                       QStringLiteral("SELECT CAST(CEIL(EXTRACT(EPOCH FROM next_at - clock_timestamp())) "
                                      "AS bigint) FROM lishu_login_failures WHERE key = ? AND "
                                      "next_at > clock_timestamp()"),
                       {key})
                       .toLongLong();
        });
        return qMax<qint64>(wait, 0);
    }

    void failed(const QString& key, const LoginGuard& guard) override
    {
        prepare();
        write([&](const QSqlDatabase& db) {
            // Keys that have not failed for a long while are forgotten, so
            // that failures from ever new addresses do not pile up.
            store::exec(db,
                        QStringLiteral("DELETE FROM lishu_login_failures WHERE last_at < clock_timestamp() - "
                                       "interval '1 hour' AND next_at < clock_timestamp()"));
            // Adding and reading the count are one statement, so two servers failing the same key
            // at once get different counts, not the same one twice. A new row starts with next_at
            // at the present time, which is no wait; a conflict leaves next_at as it was.
            const int failures =
                store::scalar(db,
                              QStringLiteral("INSERT INTO lishu_login_failures AS f (key, failures, next_at, "
                                             "last_at) VALUES (?, 1, clock_timestamp(), clock_timestamp()) "
                                             "ON CONFLICT (key) DO UPDATE SET failures = f.failures + 1, "
                                             "last_at = clock_timestamp() RETURNING failures"),
                              {key})
                    .toInt();
            // A delay of zero leaves next_at alone. The count is multiplied by one second in the
            // SQL and cast to integer, so it must be in seconds and fit 32 bits.
            const qint64 delay = guard.delayAfter(failures).count();
            if (delay > 0)
                store::exec(db,
                            QStringLiteral("UPDATE lishu_login_failures SET next_at = clock_timestamp() + "
                                           "CAST(? AS integer) * interval '1 second' WHERE key = ?"),
                            {delay, key});
        });
    }

    void succeeded(const QString& key) override
    {
        prepare();
        write([&](const QSqlDatabase& db) {
            store::exec(db, QStringLiteral("DELETE FROM lishu_login_failures WHERE key = ?"), {key});
        });
    }

private:
    // Both writers lock rows only and are not shown as a change to the stored data.
    void write(const store::Store::Work& work)
    {
        m_services.store.write(0, work, store::Store::Writers::RowLocks, store::Store::Shown::Unchanged);
    }

    // The table, made on first use by whichever server needs it first.
    void prepare()
    {
        // Held while the table is being made, so a second thread waits until it exists. m_prepared
        // is set last, so a failed creation is tried again at the next call.
        std::lock_guard guard(m_lock);
        if (m_prepared)
            return;
        m_services.store.createCatalogueTable(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS lishu_login_failures (key text PRIMARY KEY, failures integer "
            "NOT NULL, next_at timestamptz NOT NULL, last_at timestamptz NOT NULL)"));
        m_prepared = true;
    }

    Services& m_services;
    std::mutex m_lock;
    bool m_prepared = false;
};

} // namespace

std::unique_ptr<SharedFailures> makeSharedFailures(Services& services)
{
    // The statements above use clock_timestamp(), timestamptz and interval, which SQLite does not
    // have. Callers must be ready for a null pointer.
    if (services.store.dialect() != sql::Dialect::PostgreSQL)
        return nullptr;
    return std::make_unique<StoreFailures>(services);
}

} // namespace server::methods
