/*
 * Keeps sessions as rows of sys_session in the database of the account set they belong to, and
 * reads back the operator behind one. Methods that are given an account set go straight to its
 * database, while find and purge walk through the account sets in turn. Those that touch
 * sys_session go through ensureTable first, except purge, which passes over account sets not yet
 * prepared. The set of prepared account sets is the state the calls share, and a mutex guards it.
 */
#include "server/methods/session_records.h"

#include "server/methods/operators.h"
#include "server/store/db.h"

#include <mutex>
#include <set>

namespace server::methods {

namespace {

// IF NOT EXISTS matters because each process runs this again for an account set it has not
// prepared, even when the table is there already. The primary key on sessionid is what the ON
// CONFLICT clause in save relies on.
const char* const kTable =
    "CREATE TABLE IF NOT EXISTS sys_session (sessionid varchar(64) NOT NULL PRIMARY KEY, "
    "tokenhash varchar(64) NOT NULL, accountsetid integer NOT NULL, "
    "staffid bigint NOT NULL, lastuse bigint NOT NULL)";

class StoreSessionRecords : public SessionRecords
{
public:
    explicit StoreSessionRecords(Services& services) : m_services(services) {}

    // Inserts or replaces by session id: saving the same id twice leaves one row, holding the
    // second record's values.
    void save(const QString& sessionId, const SessionRecord& record) override
    {
        ensureTable(record.accountSetId);
        // Counted as a change (of sys_session): the other servers' sessions
        // checked under the old mark are checked again at their next call.
        m_services.store.write(
            record.accountSetId,
            [&](const QSqlDatabase& db) {
                store::exec(
                    db,
                    QStringLiteral("INSERT INTO sys_session (sessionid, tokenhash, accountsetid, staffid, "
                                   "lastuse) VALUES (?, ?, ?, ?, ?) ON CONFLICT (sessionid) DO UPDATE SET "
                                   "tokenhash = excluded.tokenhash, accountsetid = excluded.accountsetid, "
                                   "staffid = excluded.staffid, lastuse = excluded.lastuse"),
                    {sessionId, QString::fromLatin1(record.tokenHash), record.accountSetId, record.staffId,
                     record.lastUse});
            },
            store::Store::Writers::RowLocks);
    }

    // Moves the time of last use and nothing else. A session already removed is not brought back,
    // since the UPDATE then matches no row. Shown::Unchanged is passed here and not in save or
    // remove: check does not read lastuse, so a renewal gives the other servers nothing to check
    // again.
    void touch(int accountSetId, const QString& sessionId, qint64 lastUse) override
    {
        ensureTable(accountSetId);
        m_services.store.write(
            accountSetId,
            [&](const QSqlDatabase& db) {
                store::exec(db, QStringLiteral("UPDATE sys_session SET lastuse = ? WHERE sessionid = ?"),
                            {lastUse, sessionId});
            },
            store::Store::Writers::RowLocks, store::Store::Shown::Unchanged);
    }

    // Removing an id that has no row simply deletes nothing. Like save, this leaves out
    // Shown::Unchanged, because an ended session is something the other servers have to notice.
    void remove(int accountSetId, const QString& sessionId) override
    {
        ensureTable(accountSetId);
        m_services.store.write(
            accountSetId,
            [&](const QSqlDatabase& db) {
                store::exec(db, QStringLiteral("DELETE FROM sys_session WHERE sessionid = ?"), {sessionId});
            },
            store::Store::Writers::RowLocks);
    }

    std::optional<SessionRecord> find(const QString& sessionId) override
    {
        // A session's row is in its own account set only; one account set
        // that is broken or away must not keep the sessions of the others
        // from being restored.
        std::exception_ptr unread;
        // The first hit ends the search, even when an earlier account set failed. Say set 1 cannot
        // be read and set 3 has the row: the row is returned. If set 3 has none either, the error
        // from set 1 is thrown at the end. An empty result therefore means that the listed account
        // sets were all read and none had the session.
        for (const store::AccountSet& set : m_services.store.accountSets()) {
            std::optional<SessionRecord> found;
            try {
                ensureTable(set.id);
                m_services.store.read(set.id, [&](const QSqlDatabase& db) {
                    QSqlQuery q =
                        store::exec(db,
                                    QStringLiteral("SELECT tokenhash, staffid, lastuse FROM sys_session "
                                                   "WHERE sessionid = ?"),
                                    {sessionId});
                    // The columns come in the order of the SELECT, not of SessionRecord, hence the
                    // indexes 1, 0, 2. The account set is the one being read, not the accountsetid
                    // column.
                    if (q.next())
                        found = SessionRecord{set.id, q.value(1).toLongLong(),
                                              q.value(0).toString().toLatin1(), q.value(2).toLongLong()};
                });
            } catch (const std::exception&) {
                if (!unread)
                    unread = std::current_exception();
                continue;
            }
            if (found)
                return found;
        }
        if (unread)
            std::rethrow_exception(unread);
        return std::nullopt;
    }

    // A missing staff row and one that may not log in both give an empty result, so a caller
    // cannot tell them apart. Rights are read in the same store read as the staff row, and only
    // when that row exists.
    std::optional<OperatorInfo> loadOperator(int accountSetId, qint64 staffId) override
    {
        std::optional<StaffRow> row;
        QStringList rights;
        m_services.store.read(accountSetId, [&](const QSqlDatabase& db) {
            row = readStaff(db, staffId);
            if (row)
                rights = readRights(db, staffId);
        });
        if (!row || !row->loginAllowed)
            return std::nullopt;
        return toOperator(*row, rights);
    }

    // The comparison is strict: with a cutoff of 1000, a row last used at 999 goes and one at 1000
    // stays. The cutoff must be in the same unit as the lastUse values given to save and touch.
    void purge(qint64 cutoff) override
    {
        // One account set away keeps none of the others' old rows.
        std::exception_ptr failed;
        for (const store::AccountSet& set : m_services.store.accountSets()) {
            // Asks isReady rather than calling ensureTable, so that cleaning up does not create
            // the table. Any method that calls ensureTable makes an account set ready, lookups
            // included.
            if (!isReady(set.id))
                continue; // nothing written there by this process yet
            try {
                m_services.store.write(set.id, [&](const QSqlDatabase& db) {
                    store::exec(db, QStringLiteral("DELETE FROM sys_session WHERE lastuse < ?"), {cutoff});
                });
            } catch (const std::exception&) {
                // Only the first error is kept. It is thrown after the loop, when the remaining
                // account sets have had their turn.
                if (!failed)
                    failed = std::current_exception();
            }
        }
        if (failed)
            std::rethrow_exception(failed);
    }

    bool shared() const override { return m_services.store.dialect() == sql::Dialect::PostgreSQL; }

    // The LEFT JOIN from a one-row SELECT yields a row even when the session is gone, so both
    // marks are still filled in. staffid is NOT NULL in the table, so a NULL here can only mean
    // that no session matched; staffId and tokenHash then keep their defaults.
    SessionCheck check(int accountSetId, const QString& sessionId) override
    {
        ensureTable(accountSetId);
        // The row and the mark of what an operator is read from, in one
        // statement: one round trip per call is what knowing at once costs.
        static const QString sql =
            QStringLiteral("SELECT s.staffid, s.tokenhash, (%1), (%2) FROM (SELECT 1) AS one "
                           "LEFT JOIN sys_session s ON s.sessionid = ?")
                .arg(*store::Store::markQuery(operatorTables()), *store::Store::markQuery(checkedTables()));
        SessionCheck out;
        m_services.store.readStatement(accountSetId, [&](const QSqlDatabase& db) {
            QSqlQuery q = store::execCached(db, {sql, {sessionId}});
            if (!q.next())
                return;
            if (!q.value(0).isNull()) {
                out.staffId = q.value(0).toLongLong();
                out.tokenHash = q.value(1).toString().toLatin1();
            }
            out.operatorMark = q.value(2).toULongLong();
            out.sessionsMark = q.value(3).toULongLong();
        });
        return out;
    }

    // The tables behind sessionsMark. operatorMark is built from operatorTables() alone, which
    // lets a caller tell a change to the operator's own data from one that may be just another
    // session being saved or removed.
    QStringList checkedTables() const override { return operatorTables() << QStringLiteral("sys_session"); }

private:
    // Takes m_lock itself, so it must not be called with the lock held: std::mutex is not
    // recursive.
    bool isReady(int accountSetId)
    {
        std::lock_guard guard(m_lock);
        return m_ready.count(accountSetId) != 0;
    }

    // The table is made on first use, so that databases made before it
    // existed gain it without a schema step.
    void ensureTable(int accountSetId)
    {
        // The lock is not held during the database work, so a slow account set does not block
        // calls for the others. Two threads may both get past this test; the set simply ignores
        // the second insert.
        if (isReady(accountSetId))
            return;
        m_services.store.prepareAccountSet(accountSetId);
        m_services.store.write(accountSetId,
                               [](const QSqlDatabase& db) { store::execDirect(db, QLatin1String(kTable)); });
        // Marked only after the write has returned. If it throws, the account set stays unmarked
        // and the next call tries again.
        std::lock_guard guard(m_lock);
        m_ready.insert(accountSetId);
    }

    // Held by reference: the services must outlive this object.
    Services& m_services;
    std::mutex m_lock;
    // Account sets whose table this process has made or found; ids are added and not taken out.
    std::set<int> m_ready;
};

} // namespace

std::unique_ptr<SessionRecords> makeSessionRecords(Services& services)
{
    return std::make_unique<StoreSessionRecords>(services);
}

} // namespace server::methods
