#pragma once
// Where the data lives: a server catalogue of account sets (`sys_accountset`)
// and one database per account set. SQLite files under the data folder by
// default ("catalogue.db", "accountset-<id>.db"); with PostgreSQL the
// catalogue is a table of the given database and each account set a schema
// "as_<id>" in it.
//
// QtSql connections belong to the thread that opened them, and the HTTP
// server runs calls on a pool of threads, so every thread gets its own
// connection per account set, opened on first use. Writes to one account
// set are serialised: a duplicate check and the insert it guards can then
// never interleave with another call's, and SQLite never has to answer
// "database is locked" to one of our own writers. On PostgreSQL several
// servers may share one database, so that lock is the database's too.
//
// What a server remembers about the data (page counts, page edges) is
// kept under a data mark of the tables it was read from. On SQLite one
// server owns the folder and counts its own writes. On PostgreSQL every
// write adds to a change counter per table in the account set's schema
// ("lishu_changes"), in the writing transaction, and a read takes its mark
// from the same snapshot as its rows: a write committed through any server
// changes the mark every server reads from then on.

#include "server/sql/gateway.h"
#include "server/store/pg_conninfo.h"
#include "server/store/pg_rows.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace store {

class DbError;
struct WriteNotes;

// What the write transactions of one server call add to themselves: the
// record that the call's request was carried out (and what it answered), so
// that the same request sent again is answered from it instead of run a
// second time. Set for the length of one call on the thread that runs it;
// Store::write consults it for writes to `accountSetId()` that change data.
class CallWrites
{
public:
    virtual ~CallWrites() = default;
    virtual int accountSetId() const = 0;
    // Inside the transaction, before the work: may throw to end the write
    // unrun (everything is rolled back).
    virtual void begin(const QSqlDatabase& db) = 0;
    // Inside the transaction, after the work, before the commit.
    virtual void beforeCommit(const QSqlDatabase& db) = 0;
    // After the commit.
    virtual void committed() = 0;

    static CallWrites* current();
    // Makes `writes` the current one of this thread while it lives.
    class Scope
    {
    public:
        explicit Scope(CallWrites* writes);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallWrites* m_outer;
    };
};

struct AccountSet
{
    int id = 0; // sysinfoid
    QString name;
    QString dbKind; // "sqlite" | "pgsql"
    QString dbPath; // file name under the data folder, or schema name
    QString userName;
    QString backupDir;
    QString createDate;
};

class Store
{
public:
    struct Options
    {
        QString dataDir;
        std::optional<PgConnInfo> pg;
        int busyTimeoutMs = 10000;
    };

    explicit Store(Options options);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    sql::Dialect dialect() const { return m_options.pg ? sql::Dialect::PostgreSQL : sql::Dialect::SQLite; }
    const QString& dataDir() const { return m_options.dataDir; }
    QString describe() const;

    // The catalogue. createCatalogue is idempotent.
    bool catalogueExists();
    void createCatalogue();
    QVector<AccountSet> accountSets();
    std::optional<AccountSet> accountSet(int id);

    // A new account set with the whole schema, views and seed rows.
    AccountSet createAccountSet(const QString& name, const QString& userName = QString());
    // Opens an account set's database and brings it to the current schema
    // version; done once per process, later calls return at once.
    void prepareAccountSet(int id);

    using Work = std::function<void(const QSqlDatabase& db)>;
    // A read on this thread's connection, inside a read-only transaction
    // (PostgreSQL) or on a connection that refuses writes (SQLite).
    void read(int accountSetId, const Work& work);
    // A read that is also told the data mark of `tables` its rows stand
    // under (nullopt: none can be told); returns the mark when what was
    // read may be remembered under it, nullopt otherwise.
    using MarkedWork = std::function<void(const QSqlDatabase& db, std::optional<quint64> mark)>;
    // A read of one statement outside any transaction: a single round trip
    // to PostgreSQL (the statement is its own snapshot). On SQLite, read().
    void readStatement(int accountSetId, const Work& work);
    // On PostgreSQL, a query of one value, the data mark of `tables`, to be
    // nested in another statement (nullopt for names that cannot be told).
    static std::optional<QString> markQuery(const QStringList& tables) { return sharedMarkSql(tables); }
    // On PostgreSQL, `statement` answering besides its own columns one
    // more per set of tables, its data mark taken from the same snapshot as
    // the rows: a read and its marks in one statement, outside any
    // transaction (readStatement). Nullopt on SQLite and for names that
    // cannot be told.
    std::optional<sql::SelectStatement> carryingMarks(const sql::SelectStatement& statement,
                                                      const QList<QStringList>& tableSets) const;
    std::optional<quint64> readMarked(int accountSetId, const QStringList& tables, const MarkedWork& work);
    // How a write meets the other writes of its account set. SQLite has one
    // writer at a time whatever is asked.
    enum class Writers
    {
        // One at a time in this process: a duplicate check and the insert
        // it guards never interleave with another call's.
        Serialised,
        // On PostgreSQL beside the other writes: the work takes the row or
        // advisory locks it needs itself.
        RowLocks,
    };
    // Whether a write changes what the lists show. The server's own
    // bookkeeping (a session's last use) does not, and must not make every
    // remembered page count stale once a minute per client.
    enum class Shown
    {
        Changes,
        Unchanged,
    };
    // One write transaction, run again on a transient failure (so `work`
    // must not keep state between runs). Any exception rolls everything back.
    void write(int accountSetId, const Work& work, Writers writers = Writers::Serialised,
               Shown shown = Shown::Changes);

    // Where the given tables of an account set stand (every write goes
    // through write()): the same mark twice for the same tables means that
    // no write to them was committed in between; nullopt when that cannot
    // be told (on SQLite while any write is running, whose rows a read may
    // or may not see yet).
    std::optional<quint64> dataMark(int accountSetId, const QStringList& tables);
    // On PostgreSQL, the data marks of several sets of tables in one round
    // trip, in their order; nullopt on SQLite, for names that cannot be
    // told, and when the database cannot be asked.
    std::optional<QVector<quint64>> dataMarks(int accountSetId, const QList<QStringList>& tableSets);

    // On PostgreSQL, the server settings under which a commit it reported
    // may still be lost in a crash ("fsync=off", "synchronous_commit=off");
    // empty when there are none, and always on SQLite, whose connections
    // the server sets itself.
    QStringList unsafeCommitSettings();

    // Runs a "CREATE TABLE IF NOT EXISTS" on the catalogue, for a table the
    // servers make on first use; another server making it at the same
    // moment is no failure.
    void createCatalogueTable(const QString& createSql);

    // The schema version stored in an account set's database.
    int storedSchemaVersion(int accountSetId);

    // Runs statements on the catalogue (id 0) or an account set, outside the
    // serialised write path: for init and for tests and benchmarks that
    // fill databases directly.
    QSqlDatabase connectionForThisThread(int accountSetId);

private:
    enum class Purpose
    {
        Read,
        Write,
    };
    QSqlDatabase connection(int accountSetId, Purpose purpose);
    // This thread's connection under `key`, opened when it has none.
    QSqlDatabase keptConnection(const std::string& key, int accountSetId, Purpose purpose);
    QSqlDatabase openConnection(int accountSetId, Purpose purpose, const QString& name);
    // A connection that cannot be opened, or a call that broke on a fresh
    // one, means the database is away; the first call that reaches it
    // again ends that. Each is logged once, not per call.
    void databaseLost(const DbError& error);
    void databaseReached()
    {
        if (m_lost.load(std::memory_order_relaxed))
            databaseBack();
    }
    void databaseBack();
    void dropConnection(int accountSetId, Purpose purpose);
    void dropConnection(const QSqlDatabase& db);
    void inTransaction(int accountSetId, Purpose purpose, const QString& begin, const Work& work,
                       const std::function<bool(const DbError&, int attempt)>& tryAgain);
    std::mutex& writeLock(int accountSetId);
    std::optional<quint64> localMark(int accountSetId, const QStringList& tables);
    static quint64 sharedMark(const QSqlDatabase& db, const QStringList& tables);
    static std::optional<QString> sharedMarkSql(const QStringList& tables);
    // One parenthesised mark query per set of tables, to stand as columns.
    static std::optional<QStringList> markColumns(const QList<QStringList>& tableSets);
    // Runs a text of several statements in one round trip; the first value
    // of the last one's answer.
    static quint64 execSeveral(const QSqlDatabase& db, const QString& sql);
    static void countSharedChanges(const QSqlDatabase& db, const WriteNotes& notes);
    struct Changes;
    std::shared_ptr<Changes> changes(int accountSetId);
    QString sqlitePath(const AccountSet& set) const;
    void createSchema(const QSqlDatabase& db);
    void migrate(const QSqlDatabase& db, int accountSetId);
    void loadAccountSets();

    Options m_options;
    const quint64 m_instance;

    std::mutex m_lock; // guards the members below
    QHash<int, AccountSet> m_accountSets;
    bool m_accountSetsLoaded = false;
    std::set<int> m_prepared;
    QHash<int, std::shared_ptr<std::mutex>> m_writeLocks;
    QHash<int, std::shared_ptr<Changes>> m_changes;
    std::mutex m_prepareLock;
    std::atomic<bool> m_lost{false};
    std::mutex m_healthLock;
    qint64 m_lostAtMs = 0; // steady clock, guarded by m_healthLock
};

// Text form of the timestamps the server writes: "yyyy-mm-dd hh:mm:ss".
QString nowText();

// Runs a statement through a prepared query kept for this thread's
// connection (preparing a list's SQL costs more than running it for a
// short page). The query shares its result with the kept one, so it is
// good until the next run of the same SQL on this thread; read() and
// write() reset every kept statement when their transaction ends.
QSqlQuery execCached(const QSqlDatabase& db, const sql::Statement& statement);

// Runs a read on PostgreSQL straight through libpq, kept prepared for this
// thread's connection as execCached keeps its statements, or with `fresh`
// planned for its values at this run. Nullopt when QtSql must run it
// instead: not PostgreSQL, a value only QtSql writes, or a QtSql query
// still reading on the connection.
std::optional<PgRows> execRows(const QSqlDatabase& db, const sql::Statement& statement, bool fresh);

} // namespace store
