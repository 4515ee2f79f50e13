#include "server/store/store.h"

#include "server/server_log.h"
#include "server/sql/gateway.h"
#include "server/store/db.h"
#include "server/store/migrations.h"
#include "server/store/pg_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace store {

namespace {

std::atomic<quint64> g_nextInstance{1};

// This thread's open connections, closed and removed when the thread ends.
struct ThreadConnections
{
    struct Entry
    {
        QSqlDatabase db;
        QString name;
        int schema = 0; // PostgreSQL: the account set its search path names (0: the catalogue)
    };
    std::unordered_map<std::string, Entry> entries;
    // Transactions running on each connection (by name).
    QHash<QString, int> busy;
    // Prepared statements of execCached, by connection name and SQL text,
    // and when each was last used.
    QHash<QString, QHash<QString, QSqlQuery>> statements;
    QHash<QString, QHash<QString, quint64>> lastUse;
    quint64 uses = 0;
    // Statements execRows prepared through libpq, by connection name and
    // SQL text, under names of this thread's own.
    struct Prepared
    {
        QByteArray name;
        quint64 lastUse = 0;
    };
    QHash<QString, QHash<QString, Prepared>> prepared;
    quint64 preparedNames = 0;

    ~ThreadConnections() { clear(std::string()); }

    void clearNamed(const QString& name)
    {
        for (const auto& [key, entry] : entries)
            if (entry.name == name)
                return clear(key);
    }

    void clear(const std::string& prefix)
    {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->first.compare(0, prefix.size(), prefix) != 0) {
                ++it;
                continue;
            }
            const QString name = it->second.name;
            statements.remove(name);
            lastUse.remove(name);
            prepared.remove(name);
            it->second.db.close();
            it->second.db = QSqlDatabase();
            it = entries.erase(it);
            QSqlDatabase::removeDatabase(name);
        }
    }
};

thread_local ThreadConnections t_connections;

std::string connectionKey(quint64 instance, int accountSetId, int purpose)
{
    return std::to_string(instance) + '/' + std::to_string(accountSetId) + '/' + std::to_string(purpose);
}

// The key of a thread's one PostgreSQL connection, which serves the
// catalogue and every account set.
constexpr int kEverySchema = -1;

// A transaction running on a connection, counted while it runs.
class BusyConnection
{
public:
    explicit BusyConnection(const QSqlDatabase& db) : m_name(db.connectionName())
    {
        ++t_connections.busy[m_name];
    }
    ~BusyConnection()
    {
        if (--t_connections.busy[m_name] <= 0)
            t_connections.busy.remove(m_name);
    }
    BusyConnection(const BusyConnection&) = delete;
    BusyConnection& operator=(const BusyConnection&) = delete;

private:
    const QString m_name;
};

std::string instancePrefix(quint64 instance)
{
    return std::to_string(instance) + '/';
}

const char* const kCatalogueTableSqlite = "CREATE TABLE IF NOT EXISTS sys_accountset ("
                                          "sysinfoid INTEGER PRIMARY KEY, "
                                          "accountname TEXT NOT NULL, "
                                          "dbkind TEXT NOT NULL, "
                                          "dbpath TEXT NOT NULL, "
                                          "username TEXT NOT NULL DEFAULT '', "
                                          "backupdir TEXT NOT NULL DEFAULT '', "
                                          "createdate TEXT)";
const char* const kCatalogueTablePg = "CREATE TABLE IF NOT EXISTS sys_accountset ("
                                      "sysinfoid integer PRIMARY KEY, "
                                      "accountname varchar(50) NOT NULL, "
                                      "dbkind varchar(10) NOT NULL, "
                                      "dbpath text NOT NULL, "
                                      "username text NOT NULL DEFAULT '', "
                                      "backupdir text NOT NULL DEFAULT '', "
                                      "createdate timestamp(0))";
const char* const kSchemaTable = "CREATE TABLE IF NOT EXISTS sys_schema (version integer NOT NULL, "
                                 "applieddate varchar(19) NOT NULL)";

// Per table of an account set, how many writes to it were committed, by
// any server on the database: what a remembered page count or page edge is
// checked against. Each counter is split over a few slots (chosen by the
// writing connection), so that writers of one table side by side seldom
// wait for each other's counter row; a mark adds up every slot.
const char* const kChangesTablePg = "CREATE TABLE IF NOT EXISTS lishu_changes ("
                                    "tablename varchar(64) NOT NULL, "
                                    "slot integer NOT NULL, "
                                    "version bigint NOT NULL, "
                                    "PRIMARY KEY (tablename, slot))";
// The requests whose writes were committed, under the key their client
// gave each (per operator), with a digest of the request and the reply it
// got: the same request sent again is answered from here.
const char* const kRequestsTable = "CREATE TABLE IF NOT EXISTS lishu_requests ("
                                   "operid integer NOT NULL, "
                                   "requestkey varchar(200) NOT NULL, "
                                   "method varchar(40) NOT NULL, "
                                   "digest varchar(64) NOT NULL, "
                                   "reply text, "
                                   "created varchar(19) NOT NULL, "
                                   "PRIMARY KEY (operid, requestkey))";
// The counter every mark includes: writes whose tables could not be told.
const QString kEveryTable = QStringLiteral("*");
// The first key of the advisory lock that serialises the writes of an
// account set across servers (the second is the account set's id).
constexpr int kSerialisedWritesLock = 0x6c697368;

QString tableList(QStringList tables)
{
    tables.append(kEveryTable);
    tables.sort();
    tables.removeDuplicates();
    return tables.join(u',');
}

QString pgSchemaName(int accountSetId)
{
    return QStringLiteral("as_%1").arg(accountSetId);
}

QString searchPath(int accountSetId)
{
    return accountSetId == 0 ? QStringLiteral("SET search_path TO public")
                             : QStringLiteral("SET search_path TO %1").arg(pgSchemaName(accountSetId));
}

// The rows of a libpq result that succeeded; a failed one as DbError,
// told as QtSql tells it: a lost connection, or a statement's failure
// with its SQLSTATE.
PgRows succeeded(PGconn* conn, PGresult* result, const QString& sql)
{
    PgRows rows(result);
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        return rows;
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    const QString text = QString::fromUtf8(message && *message ? message : PQerrorMessage(conn)).trimmed();
    if (PQstatus(conn) != CONNECTION_OK)
        throw DbError(QSqlError(text, QString(), QSqlError::ConnectionError), sql);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    throw DbError(
        QSqlError(text, QString(), QSqlError::StatementError, QString::fromLatin1(state ? state : "")), sql);
}

} // namespace

// Resets every kept statement of a connection, so that none stays active
// (holding its read snapshot) past the end of the transaction.
void finishCached(const QSqlDatabase& db)
{
    auto it = t_connections.statements.find(db.connectionName());
    if (it == t_connections.statements.end())
        return;
    for (QSqlQuery& q : *it)
        q.finish();
}

QSqlQuery execCached(const QSqlDatabase& db, const sql::Statement& statement)
{
    noteStatement(statement.sql);
    // A statement made anew is planned anew, and PostgreSQL plans the first
    // runs of a kept one for their values too, which for a view costs more
    // than reading a page: so the statements a connection keeps are many,
    // and the one left longest unused makes room for a new one.
    constexpr int kStatementsPerConnection = 160;
    auto& cache = t_connections.statements[db.connectionName()];
    auto& lastUse = t_connections.lastUse[db.connectionName()];
    for (int attempt = 0;; ++attempt) {
        auto it = cache.find(statement.sql);
        const bool kept = it != cache.end();
        if (!kept) {
            if (cache.size() >= kStatementsPerConnection) {
                const auto oldest = std::min_element(lastUse.cbegin(), lastUse.cend());
                cache.remove(oldest.key());
                lastUse.erase(oldest);
            }
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.prepare(statement.sql))
                throw DbError(query.lastError(), statement.sql);
            it = cache.insert(statement.sql, std::move(query));
        }
        lastUse[statement.sql] = ++t_connections.uses;
        // The copy shares the kept statement, which is the point of keeping it.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QSqlQuery query = *it;
        QT_WARNING_POP
        query.finish();
        for (int i = 0; i < statement.params.size(); ++i)
            query.bindValue(i, statement.params[i]);
        if (query.exec())
            return query;
        // A kept statement may have outlived the schema it was prepared
        // for (views are dropped and made again): prepare it once more.
        const DbError error(query.lastError(), statement.sql);
        cache.remove(statement.sql);
        lastUse.remove(statement.sql);
        if (!kept || attempt > 0 || error.isConnectionLost())
            throw error;
    }
}

std::optional<PgRows> execRows(const QSqlDatabase& db, const sql::Statement& statement, bool fresh)
{
    PGconn* conn = pgConnection(db);
    // A QtSql query still reading its rows holds the connection: only QtSql
    // may run another statement then.
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        return std::nullopt;
    const std::optional<QList<QByteArray>> params = textParameters(statement.params);
    if (!params)
        return std::nullopt;
    QVarLengthArray<const char*, 16> values;
    for (const QByteArray& p : *params)
        values.append(p.isNull() ? nullptr : p.constData());
    const int count = int(values.size());
    if (fresh) {
        const std::optional<QByteArray> text = numberedPlaceholders(statement.sql, count);
        if (!text)
            return std::nullopt;
        noteStatement(statement.sql);
        return succeeded(
            conn, PQexecParams(conn, text->constData(), count, nullptr, values.data(), nullptr, nullptr, 0),
            statement.sql);
    }
    // As many as execCached keeps, and for the same reason.
    constexpr int kStatementsPerConnection = 160;
    auto& kept = t_connections.prepared[db.connectionName()];
    for (int attempt = 0;; ++attempt) {
        auto it = kept.find(statement.sql);
        const bool wasKept = it != kept.end();
        if (!wasKept) {
            const std::optional<QByteArray> text = numberedPlaceholders(statement.sql, count);
            if (!text)
                return std::nullopt;
            if (kept.size() >= kStatementsPerConnection) {
                const auto oldest =
                    std::min_element(kept.begin(), kept.end(),
                                     [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
                // Freed on the database too, where a failed transaction
                // allows it; else it goes with the connection.
                if (PQtransactionStatus(conn) != PQTRANS_INERROR)
                    PQclear(PQexec(conn, ("DEALLOCATE " + oldest->name).constData()));
                kept.erase(oldest);
            }
            const QByteArray name = "lishu_" + QByteArray::number(++t_connections.preparedNames);
            succeeded(conn, PQprepare(conn, name.constData(), text->constData(), count, nullptr),
                      statement.sql);
            it = kept.insert(statement.sql, {name, 0});
        }
        it->lastUse = ++t_connections.uses;
        noteStatement(statement.sql);
        try {
            return succeeded(
                conn, PQexecPrepared(conn, it->name.constData(), count, values.data(), nullptr, nullptr, 0),
                statement.sql);
        } catch (const DbError& e) {
            kept.erase(it);
            // A kept statement may have outlived the schema it was prepared
            // for (views are dropped and made again): prepared once more,
            // unless the failure ended a transaction, in which nothing more
            // can run.
            if (!wasKept || attempt > 0 || e.isConnectionLost() || PQtransactionStatus(conn) != PQTRANS_IDLE)
                throw;
        }
    }
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// SQLite keeps memory statistics behind one process-wide mutex that every
// allocation takes; with a pool of threads reading at once it becomes the
// bottleneck, and the server reads no statistics. This only works before
// the library's first use, so it is done before the first connection.
void configureSqliteLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Store::Store(Options options) : m_options(std::move(options)), m_instance(g_nextInstance++)
{
    if (!m_options.pg)
        configureSqliteLibrary();
}

Store::~Store()
{
    t_connections.clear(instancePrefix(m_instance));
}

QString Store::describe() const
{
    if (m_options.pg)
        return QStringLiteral("PostgreSQL %1").arg(m_options.pg->describe());
    return QStringLiteral("SQLite in %1").arg(QDir(m_options.dataDir).absolutePath());
}

QString Store::sqlitePath(const AccountSet& set) const
{
    if (QFileInfo(set.dbPath).isAbsolute())
        return set.dbPath;
    return QDir(m_options.dataDir).filePath(set.dbPath);
}

QSqlDatabase Store::openConnection(int accountSetId, Purpose purpose, const QString& name)
{
    const bool pg = m_options.pg.has_value();
    QSqlDatabase db =
        QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (pg) {
        m_options.pg->applyTo(db);
    } else {
        QString path;
        if (accountSetId == 0) {
            path = QDir(m_options.dataDir).filePath(QStringLiteral("catalogue.db"));
        } else {
            const auto set = accountSet(accountSetId);
            if (!set)
                throw DbError(QStringLiteral("unknown account set %1").arg(accountSetId));
            path = sqlitePath(*set);
            if (!QFileInfo::exists(path))
                throw DbError(QStringLiteral("the database of account set %1 is missing: %2")
                                  .arg(accountSetId)
                                  .arg(path));
        }
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_options.busyTimeoutMs));
    }
    if (!db.open())
        throw DbError(db.lastError(), QStringLiteral("open"));

    if (pg) {
        execDirect(db, QStringLiteral("SET client_min_messages TO warning"));
        execDirect(db, searchPath(accountSetId));
    } else {
        execDirect(db, QStringLiteral("PRAGMA foreign_keys=ON"));
        execDirect(db, QLatin1String(kSqliteDurableCommits));
        // Pages read through a memory map instead of a copy per page: long
        // lists page with OFFSET, and every connection of the pool shares
        // the operating system's cache instead of filling its own.
        execDirect(db, QStringLiteral("PRAGMA mmap_size=1073741824"));
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            sqlite3* raw = *static_cast<sqlite3* const*>(handle.data());
            if (raw)
                sql::registerSqliteFunctions(raw);
        }
        if (purpose == Purpose::Read)
            execDirect(db, QStringLiteral("PRAGMA query_only=1"));
    }
    return db;
}

QSqlDatabase Store::connection(int accountSetId, Purpose purpose)
{
    if (!m_options.pg)
        return keptConnection(connectionKey(m_instance, accountSetId, int(purpose)), accountSetId, purpose);
    // One connection per thread serves the catalogue and every account set,
    // its search path moved between transactions: what a server holds of
    // PostgreSQL's connections grows with its threads, not with its
    // threads times the account sets. Reads run in read-only transactions
    // on it. A transaction of another account set begun while one runs on
    // it (a read nested in a write) gets a connection of its own.
    const std::string key = connectionKey(m_instance, kEverySchema, 0);
    auto it = t_connections.entries.find(key);
    if (it != t_connections.entries.end() && t_connections.busy.value(it->second.name) == 0 &&
        connectionBroken(it->second.db)) {
        // Closed by the database while it waited for this call (a restart,
        // a fail-over): opened again before anything runs on it.
        t_connections.clear(key);
        it = t_connections.entries.end();
    }
    if (it == t_connections.entries.end())
        return keptConnection(key, accountSetId, purpose);
    ThreadConnections::Entry& entry = it->second;
    if (entry.schema == accountSetId)
        return entry.db;
    if (t_connections.busy.value(entry.name) > 0)
        return keptConnection(connectionKey(m_instance, accountSetId, 0), accountSetId, purpose);
    // Not through execDirect: a write notes the tables of its statements,
    // and this one changes none.
    QSqlQuery move(entry.db);
    if (!move.exec(searchPath(accountSetId))) {
        const DbError error(move.lastError(), searchPath(accountSetId));
        // The database closed it just now (a restart): the driver may say
        // only that it could not make the query, but the connection tells.
        if (!error.isConnectionLost() && !connectionBroken(entry.db))
            throw error;
        t_connections.clear(key);
        return keptConnection(key, accountSetId, purpose);
    }
    entry.schema = accountSetId;
    return entry.db;
}

QSqlDatabase Store::keptConnection(const std::string& key, int accountSetId, Purpose purpose)
{
    auto it = t_connections.entries.find(key);
    if (it != t_connections.entries.end()) {
        if (!m_options.pg || t_connections.busy.value(it->second.name) > 0 ||
            !connectionBroken(it->second.db))
            return it->second.db;
        t_connections.clear(key);
    }
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    const QString name = QStringLiteral("lishu-%1-%2-%3")
                             .arg(QString::fromStdString(key))
                             .arg(accountSetId)
                             .arg(QString::fromStdString(tid.str()));
    QSqlDatabase db;
    try {
        db = openConnection(accountSetId, purpose, name);
    } catch (const DbError& e) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (e.isConnectionLost())
            databaseLost(e);
        throw;
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    t_connections.entries[key] = {db, name, accountSetId};
    databaseReached();
    return db;
}

void Store::dropConnection(int accountSetId, Purpose purpose)
{
    if (m_options.pg) {
        t_connections.clear(connectionKey(m_instance, kEverySchema, 0));
        t_connections.clear(connectionKey(m_instance, accountSetId, 0));
        return;
    }
    t_connections.clear(connectionKey(m_instance, accountSetId, int(purpose)));
}

void Store::dropConnection(const QSqlDatabase& db)
{
    t_connections.clearNamed(db.connectionName());
}

QSqlDatabase Store::connectionForThisThread(int accountSetId)
{
    return connection(accountSetId, Purpose::Write);
}

std::mutex& Store::writeLock(int accountSetId)
{
    std::lock_guard guard(m_lock);
    auto& slot = m_writeLocks[accountSetId];
    if (!slot)
        slot = std::make_shared<std::mutex>();
    return *slot;
}

namespace {

const QByteArray g_failpoint = qgetenv("LISHU_FAILPOINT");
std::atomic<bool> g_failpointReached{false};

// For the tests of a database that ends its connections in the middle of a
// write (LISHU_FAILPOINT, read at start, reached once): the first write of
// a call sent with a request key ends every connection of its database,
// its own included, just before its COMMIT (`pg-lost-before-commit`) or
// just after it, so that the COMMIT's answer is lost (`pg-lost-at-commit`).
bool failpointHere(const char* name)
{
    if (g_failpoint != name || !CallWrites::current() || g_failpointReached.exchange(true))
        return false;
    server::log::warning(QStringLiteral("failpoint %1 reached: every connection of the database is ended")
                             .arg(QLatin1String(name)));
    return true;
}

void endEveryBackend(const QSqlDatabase& db)
{
    QSqlQuery(db).exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname "
                                      "= current_database() AND pid <> pg_backend_pid()"));
    execDirect(db, QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())"));
}

} // namespace

void Store::databaseLost(const DbError& error)
{
    std::lock_guard guard(m_healthLock);
    if (m_lost.load())
        return;
    m_lostAtMs = QDateTime::currentMSecsSinceEpoch();
    m_lost.store(true);
    server::log::error(QStringLiteral("waiting for the database, which cannot be reached: %1")
                           .arg(error.text().simplified().left(300)));
}

void Store::databaseBack()
{
    std::lock_guard guard(m_healthLock);
    if (!m_lost.load())
        return;
    m_lost.store(false);
    server::log::info(QStringLiteral("the database answers again after %1 s")
                          .arg(double(QDateTime::currentMSecsSinceEpoch() - m_lostAtMs) / 1000.0, 0, 'f', 1));
}

// One transaction. A connection that breaks under it before its COMMIT
// (the database restarted or ended it) leaves nothing committed: the work
// runs again once on a fresh connection. One that breaks at the COMMIT of
// a write leaves its outcome unknown, which is thrown as such and never
// tried again here (it may have been committed). `tryAgain` says whether
// any other failure is worth another attempt.
void Store::inTransaction(int accountSetId, Purpose purpose, const QString& begin, const Work& work,
                          const std::function<bool(const DbError&, int attempt)>& tryAgain)
{
    const bool pg = m_options.pg.has_value();
    for (int attempt = 0;; ++attempt) {
        QSqlDatabase db = connection(accountSetId, purpose);
        bool committing = false;
        try {
            const BusyConnection busy(db);
            if (!begin.isEmpty()) // empty: the work starts the transaction itself
                execDirect(db, begin);
            work(db);
            finishCached(db);
            if (pg && purpose == Purpose::Write && failpointHere("pg-lost-before-commit"))
                endEveryBackend(db);
            committing = true;
            execDirect(db, QStringLiteral("COMMIT"));
            if (pg && purpose == Purpose::Write && failpointHere("pg-lost-at-commit"))
                endEveryBackend(db);
            databaseReached();
            return;
        } catch (const DbError& e) {
            finishCached(db);
            const bool lost = e.isConnectionLost() || (pg && connectionBroken(db));
            if (lost) {
                dropConnection(db);
            } else {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            }
            if (lost && committing && purpose == Purpose::Write)
                throw DbError::lostAtCommit(e);
            if (lost && attempt == 0)
                continue;
            if (lost) {
                databaseLost(e);
                throw DbError::lostConnection(e);
            }
            if (tryAgain(e, attempt))
                continue;
            throw;
        } catch (...) {
            finishCached(db);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

void Store::read(int accountSetId, const Work& work)
{
    // One transaction, so that the statements of a read (the page size and
    // the page, the data mark and the rows) see one state of the data: on
    // PostgreSQL that takes a snapshot per transaction, not per statement
    // (read-only, it never fails for it).
    inTransaction(accountSetId, Purpose::Read,
                  m_options.pg ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                               : QStringLiteral("BEGIN"),
                  work, [](const DbError& e, int attempt) { return e.isBusy() && attempt < 2; });
}

void Store::readStatement(int accountSetId, const Work& work)
{
    if (!m_options.pg)
        return read(accountSetId, work);
    for (int attempt = 0;; ++attempt) {
        QSqlDatabase db = connection(accountSetId, Purpose::Read);
        try {
            const BusyConnection busy(db);
            work(db);
            finishCached(db);
            databaseReached();
            return;
        } catch (const DbError& e) {
            finishCached(db);
            if (!e.isConnectionLost() && !connectionBroken(db))
                throw;
            dropConnection(db);
            if (attempt == 0)
                continue;
            databaseLost(e);
            throw DbError::lostConnection(e);
        }
    }
}

std::optional<quint64> Store::readMarked(int accountSetId, const QStringList& tables, const MarkedWork& work)
{
    if (m_options.pg) {
        std::optional<quint64> mark;
        // The transaction's start and its mark in one round trip to the
        // database, so that the mark costs a read next to nothing.
        const QString begin = QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        const std::optional<QString> markSql = sharedMarkSql(tables);
        inTransaction(
            accountSetId, Purpose::Read, markSql ? QString() : begin,
            [&](const QSqlDatabase& db) {
                mark = markSql ? execSeveral(db, begin + u';' + *markSql) : sharedMark(db, tables);
                work(db, mark);
            },
            [](const DbError& e, int attempt) { return e.isBusy() && attempt < 2; });
        return mark;
    }
    const std::optional<quint64> before = localMark(accountSetId, tables);
    read(accountSetId, [&](const QSqlDatabase& db) { work(db, before); });
    if (before && localMark(accountSetId, tables) == before)
        return before;
    return std::nullopt;
}

quint64 Store::sharedMark(const QSqlDatabase& db, const QStringList& tables)
{
    QSqlQuery q =
        execCached(db, {QStringLiteral("SELECT CAST(COALESCE(SUM(version), 0) AS bigint) FROM "
                                       "lishu_changes WHERE tablename = ANY(string_to_array(?, ','))"),
                        {tableList(tables)}});
    const quint64 mark = q.next() ? q.value(0).toULongLong() : 0;
    q.finish();
    return mark;
}

std::optional<QString> Store::sharedMarkSql(const QStringList& tables)
{
    // Made once per set of tables: every read of a list asks for the same
    // few, and making one costs a page read a noticeable part of its time.
    static std::mutex lock;
    static QHash<QString, std::optional<QString>> made;
    const QString key = tables.join(u',');
    {
        std::lock_guard guard(lock);
        const auto it = made.constFind(key);
        if (it != made.constEnd())
            return *it;
    }
    // Table names go into the text as literals: only plain names do.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_*]{1,64}$"));
    QStringList literals;
    for (const QString& t : tableList(tables).split(u','))
        if (plain.match(t).hasMatch())
            literals << u'\'' + t + u'\'';
        else
            return std::nullopt;
    const QString sql = QStringLiteral("SELECT CAST(COALESCE(SUM(version), 0) AS bigint) FROM lishu_changes "
                                       "WHERE tablename IN (%1)")
                            .arg(literals.join(u','));
    std::lock_guard guard(lock);
    if (made.size() >= 1000)
        made.clear();
    made.insert(key, sql);
    return sql;
}

std::optional<QStringList> Store::markColumns(const QList<QStringList>& tableSets)
{
    QStringList columns;
    for (const QStringList& tables : tableSets) {
        const std::optional<QString> markSql = sharedMarkSql(tables);
        if (!markSql)
            return std::nullopt;
        columns << u'(' + *markSql + u')';
    }
    return columns;
}

std::optional<sql::SelectStatement> Store::carryingMarks(const sql::SelectStatement& statement,
                                                         const QList<QStringList>& tableSets) const
{
    const std::optional<QStringList> marks = m_options.pg ? markColumns(tableSets) : std::nullopt;
    if (!marks)
        return std::nullopt;
    // The statement's own order is kept: the outer query only scans it.
    sql::SelectStatement out = statement;
    out.sql = QStringLiteral("SELECT lishu_rows.*, %1 FROM (%2) AS lishu_rows")
                  .arg(marks->join(QStringLiteral(", ")), statement.sql);
    return out;
}

quint64 Store::execSeveral(const QSqlDatabase& db, const QString& sql)
{
    // QtSql reads only the first result of a text with several statements;
    // libpq returns the last one.
    PGconn* conn = pgConnection(db);
    if (!conn)
        throw DbError(QStringLiteral("no PostgreSQL connection handle"));
    const PgRows rows = succeeded(conn, PQexec(conn, sql.toUtf8().constData()), sql);
    return rows.rows() > 0
               ? QByteArray(rows.text(0, 0).data(), qsizetype(rows.text(0, 0).size())).toULongLong()
               : 0;
}

void Store::countSharedChanges(const QSqlDatabase& db, const WriteNotes& notes)
{
    QStringList tables{kEveryTable};
    if (!notes.everything) {
        tables = QStringList(notes.tables.cbegin(), notes.tables.cend());
        // The server's own bookkeeping, which no list shows.
        tables.removeAll(QStringLiteral("lishu_changes"));
        tables.removeAll(QStringLiteral("lishu_requests"));
        if (tables.isEmpty())
            return;
    }
    // In a fixed order, so that two writers never wait for each other's
    // counter rows crosswise.
    tables.sort();
    execCached(db,
               {QStringLiteral(
                    "INSERT INTO lishu_changes (tablename, slot, version) "
                    "SELECT t, pg_backend_pid() % 8, 1 FROM unnest(string_to_array(?, ',')) AS t ORDER BY t "
                    "ON CONFLICT (tablename, slot) DO UPDATE SET version = lishu_changes.version + 1"),
                {tables.join(u',')}})
        .finish();
}

// Writes counted as they start and as they end, and per table the writes
// that changed it; `everything` counts the writes that may have changed
// any table.
struct Store::Changes
{
    std::atomic<quint64> started{0};
    std::atomic<quint64> finished{0};
    std::mutex lock;
    quint64 everything = 0;
    QHash<QString, quint64> tables;
};

std::shared_ptr<Store::Changes> Store::changes(int accountSetId)
{
    std::lock_guard guard(m_lock);
    auto& slot = m_changes[accountSetId];
    if (!slot)
        slot = std::make_shared<Changes>();
    return slot;
}

std::optional<quint64> Store::dataMark(int accountSetId, const QStringList& tables)
{
    if (!m_options.pg)
        return localMark(accountSetId, tables);
    const std::optional<QVector<quint64>> marks = dataMarks(accountSetId, {tables});
    return marks ? std::optional<quint64>(marks->first()) : std::nullopt;
}

std::optional<QVector<quint64>> Store::dataMarks(int accountSetId, const QList<QStringList>& tableSets)
{
    const std::optional<QStringList> columns =
        m_options.pg && !tableSets.isEmpty() ? markColumns(tableSets) : std::nullopt;
    if (!columns)
        return std::nullopt;
    QSqlDatabase db;
    try {
        db = connection(accountSetId, Purpose::Read);
        QSqlQuery q = execCached(db, {QStringLiteral("SELECT ") + columns->join(QStringLiteral(", ")), {}});
        if (!q.next())
            return std::nullopt;
        QVector<quint64> marks;
        for (int i = 0; i < columns->size(); ++i)
            marks << q.value(i).toULongLong();
        q.finish();
        return marks;
    } catch (const DbError& e) {
        // Nothing is answered from memory then; the read that follows
        // reports the failure.
        if (e.isConnectionLost() && db.isValid())
            dropConnection(db);
        return std::nullopt;
    }
}

std::optional<quint64> Store::localMark(int accountSetId, const QStringList& tables)
{
    const std::shared_ptr<Changes> c = changes(accountSetId);
    // Equal counts: every write that had started had also ended, its
    // tables counted before it was; one that starts later either ends
    // before `finished` is read (and the counts differ) or has not
    // committed yet.
    const quint64 started = c->started.load();
    if (c->finished.load() != started)
        return std::nullopt;
    std::lock_guard guard(c->lock);
    quint64 mark = c->everything;
    for (const QString& t : tables)
        mark += c->tables.value(t);
    return mark;
}

void Store::write(int accountSetId, const Work& work, Writers writers, Shown shown)
{
    const bool pg = m_options.pg.has_value();
    std::unique_lock<std::mutex> guard;
    if (!pg || writers == Writers::Serialised)
        guard = std::unique_lock(writeLock(accountSetId));
    // Counted as started before its transaction starts and as finished
    // after it has ended, so that a read between the two never takes its
    // mark; its tables are counted before it is counted as finished.
    const std::shared_ptr<Changes> c = !pg && shown == Shown::Changes ? changes(accountSetId) : nullptr;
    if (c)
        ++c->started;
    WriteNotes notes;
    struct Finish
    {
        Changes* c;
        const WriteNotes& notes;
        ~Finish()
        {
            if (!c)
                return;
            {
                std::lock_guard guard(c->lock);
                if (notes.everything)
                    ++c->everything;
                else
                    for (const QString& t : notes.tables)
                        ++c->tables[t];
            }
            ++c->finished;
        }
    } finish{c.get(), notes};
    // On PostgreSQL other servers may write to the same account set: the
    // serialised writes wait for each other in the database as well, and
    // every write counts the tables it changed where all servers see it.
    CallWrites* const record = shown == Shown::Changes ? CallWrites::current() : nullptr;
    CallWrites* const recorded = record && record->accountSetId() == accountSetId ? record : nullptr;
    const Work counted = [&](const QSqlDatabase& db) {
        if (pg) // the transaction and its lock in one round trip
            execSeveral(db, writers == Writers::Serialised
                                ? QStringLiteral("BEGIN;SELECT pg_advisory_xact_lock(%1, %2)")
                                      .arg(kSerialisedWritesLock)
                                      .arg(accountSetId)
                                : QStringLiteral("BEGIN"));
        if (recorded)
            recorded->begin(db);
        work(db);
        if (recorded)
            recorded->beforeCommit(db);
        if (pg && shown == Shown::Changes)
            countSharedChanges(db, notes);
    };
    inTransaction(accountSetId, Purpose::Write, pg ? QString() : QStringLiteral("BEGIN IMMEDIATE"), counted,
                  [](const DbError& e, int attempt) {
                      if (!(e.isRetryable() || e.isBusy()) || attempt >= 3)
                          return false;
                      QThread::msleep(20 * (attempt + 1));
                      return true;
                  });
    if (recorded)
        recorded->committed();
}

namespace {
thread_local CallWrites* t_callWrites = nullptr;
}

CallWrites* CallWrites::current()
{
    return t_callWrites;
}

CallWrites::Scope::Scope(CallWrites* writes) : m_outer(t_callWrites)
{
    t_callWrites = writes;
}

CallWrites::Scope::~Scope()
{
    t_callWrites = m_outer;
}

bool Store::catalogueExists()
{
    if (!m_options.pg && !QFileInfo::exists(QDir(m_options.dataDir).filePath(QStringLiteral("catalogue.db"))))
        return false;
    QSqlDatabase db = connection(0, Purpose::Write);
    const QString probe = m_options.pg
                              ? QStringLiteral("SELECT to_regclass('public.sys_accountset') IS NOT NULL")
                              : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                               "name='sys_accountset'");
    return scalar(db, probe).toBool();
}

void Store::createCatalogue()
{
    if (!m_options.pg)
        QDir().mkpath(m_options.dataDir);
    QSqlDatabase db = connection(0, Purpose::Write);
    if (!m_options.pg)
        execDirect(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    execDirect(db, QLatin1String(m_options.pg ? kCatalogueTablePg : kCatalogueTableSqlite));
    std::lock_guard guard(m_lock);
    m_accountSetsLoaded = false;
}

void Store::loadAccountSets()
{
    QSqlDatabase db = connection(0, Purpose::Write);
    QSqlQuery q =
        exec(db, QStringLiteral("SELECT sysinfoid, accountname, dbkind, dbpath, username, backupdir, "
                                "createdate FROM sys_accountset ORDER BY sysinfoid"));
    QHash<int, AccountSet> sets;
    while (nextRow(q)) {
        AccountSet s;
        s.id = q.value(0).toInt();
        s.name = q.value(1).toString();
        s.dbKind = q.value(2).toString();
        s.dbPath = q.value(3).toString();
        s.userName = q.value(4).toString();
        s.backupDir = q.value(5).toString();
        const QVariant created = q.value(6);
        s.createDate = created.typeId() == QMetaType::QDateTime
                           ? created.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                           : created.toString();
        sets.insert(s.id, s);
    }
    std::lock_guard guard(m_lock);
    m_accountSets = std::move(sets);
    m_accountSetsLoaded = true;
}

QVector<AccountSet> Store::accountSets()
{
    loadAccountSets();
    std::lock_guard guard(m_lock);
    QVector<AccountSet> out;
    for (const AccountSet& s : std::as_const(m_accountSets))
        out.append(s);
    std::sort(out.begin(), out.end(), [](const AccountSet& a, const AccountSet& b) { return a.id < b.id; });
    return out;
}

std::optional<AccountSet> Store::accountSet(int id)
{
    {
        std::lock_guard guard(m_lock);
        if (m_accountSetsLoaded) {
            auto it = m_accountSets.constFind(id);
            if (it != m_accountSets.constEnd())
                return *it;
        }
    }
    // Not known yet: another process (init) may have added it since.
    loadAccountSets();
    std::lock_guard guard(m_lock);
    auto it = m_accountSets.constFind(id);
    if (it == m_accountSets.constEnd())
        return std::nullopt;
    return *it;
}

void Store::createSchema(const QSqlDatabase& db)
{
    const sql::Dialect d = dialect();
    execDirect(db, QLatin1String(kSchemaTable));
    if (d == sql::Dialect::PostgreSQL)
        execDirect(db, QLatin1String(kChangesTablePg));
    execDirect(db, QLatin1String(kRequestsTable));
    for (const QString& s : sql::createTableStatements(d))
        execDirect(db, s);
    for (const QString& s : sql::createFunctionStatements(d))
        execDirect(db, s);
    for (const QString& s : sql::createViewStatements(d))
        execDirect(db, s);
    for (const QString& s : sql::seedStatements(d))
        execDirect(db, s);
    exec(db, QStringLiteral("INSERT INTO sys_schema (version, applieddate) VALUES (?, ?)"),
         {sql::schemaVersion(), nowText()});
}

AccountSet Store::createAccountSet(const QString& name, const QString& userName)
{
    AccountSet set;
    {
        QSqlDatabase cat = connection(0, Purpose::Write);
        set.id =
            scalar(cat, QStringLiteral("SELECT COALESCE(MAX(sysinfoid), 0) + 1 FROM sys_accountset")).toInt();
    }
    set.name = name;
    set.userName = userName.isNull() ? QString::fromLatin1("") : userName;
    set.backupDir = QStringLiteral("backup");
    set.createDate = nowText();
    if (m_options.pg) {
        set.dbKind = QStringLiteral("pgsql");
        set.dbPath = pgSchemaName(set.id);
        QSqlDatabase cat = connection(0, Purpose::Write);
        execDirect(cat, QStringLiteral("CREATE SCHEMA %1").arg(set.dbPath));
    } else {
        set.dbKind = QStringLiteral("sqlite");
        set.dbPath = QStringLiteral("accountset-%1.db").arg(set.id);
        const QString path = sqlitePath(set);
        if (QFileInfo::exists(path))
            throw DbError(
                QStringLiteral("%1 exists already; it belongs to no account set of the catalogue").arg(path));
        QFile touch(path);
        if (!touch.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("cannot create %1").arg(path));
        touch.close();
    }

    // The catalogue row first (the connection looks the database up there),
    // removed again when the schema cannot be created.
    {
        QSqlDatabase cat = connection(0, Purpose::Write);
        exec(cat,
             QStringLiteral(
                 "INSERT INTO sys_accountset (sysinfoid, accountname, dbkind, dbpath, username, backupdir, "
                 "createdate) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {set.id, set.name, set.dbKind, set.dbPath, set.userName, set.backupDir,
              m_options.pg
                  ? QVariant(QDateTime::fromString(set.createDate, QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                  : QVariant(set.createDate)});
    }
    loadAccountSets();
    try {
        QSqlDatabase db = connection(set.id, Purpose::Write);
        if (!m_options.pg)
            execDirect(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execDirect(db, m_options.pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        try {
            createSchema(db);
            execDirect(db, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    } catch (...) {
        dropConnection(set.id, Purpose::Write);
        QSqlDatabase cat = connection(0, Purpose::Write);
        QSqlQuery(cat).exec(QStringLiteral("DELETE FROM sys_accountset WHERE sysinfoid = %1").arg(set.id));
        if (m_options.pg)
            QSqlQuery(cat).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(set.dbPath));
        else
            QFile::remove(sqlitePath(set));
        loadAccountSets();
        throw;
    }
    {
        std::lock_guard guard(m_lock);
        m_prepared.insert(set.id);
    }
    return set;
}

QStringList Store::unsafeCommitSettings()
{
    if (!m_options.pg)
        return {};
    QSqlDatabase db = connection(0, Purpose::Write);
    QStringList unsafe;
    for (const char* name : {"fsync", "synchronous_commit"}) {
        const QString value =
            scalar(db, QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(name))).toString();
        if (value == QLatin1String("off"))
            unsafe << QStringLiteral("%1=off").arg(QLatin1String(name));
    }
    return unsafe;
}

void Store::createCatalogueTable(const QString& createSql)
{
    try {
        write(
            0, [&](const QSqlDatabase& db) { execDirect(db, createSql); }, Writers::RowLocks,
            Shown::Unchanged);
    } catch (const DbError& e) {
        // Two servers' CREATE TABLE IF NOT EXISTS at one moment: one of
        // them meets the other's new type name.
        if (!e.isUniqueViolation())
            throw;
    }
}

int Store::storedSchemaVersion(int accountSetId)
{
    QSqlDatabase db = connection(accountSetId, Purpose::Write);
    return scalar(db, QStringLiteral("SELECT MAX(version) FROM sys_schema")).toInt();
}

void Store::migrate(const QSqlDatabase& db, int accountSetId)
{
    const int target = sql::schemaVersion();
    const int stored = scalar(db, QStringLiteral("SELECT MAX(version) FROM sys_schema")).toInt();
    if (stored == target)
        return;
    if (stored > target)
        throw DbError(QStringLiteral("account set %1 has schema version %2, newer than this server's %3")
                          .arg(accountSetId)
                          .arg(stored)
                          .arg(target));
    QList<QStringList> steps;
    for (int v = stored + 1; v <= target; ++v) {
        const auto step = migrations::step(v, dialect());
        if (!step)
            throw DbError(QStringLiteral("no migration of account set %1 from schema version %2 to %3")
                              .arg(accountSetId)
                              .arg(v - 1)
                              .arg(v));
        steps.append(*step);
    }
    server::log::info(QStringLiteral("account set %1: migrating schema %2 -> %3")
                          .arg(accountSetId)
                          .arg(stored)
                          .arg(target));
    for (const QString& s : sql::dropViewStatements(dialect()))
        execDirect(db, s);
    for (int i = 0; i < steps.size(); ++i) {
        for (const QString& s : steps[i])
            execDirect(db, s);
        exec(db, QStringLiteral("INSERT INTO sys_schema (version, applieddate) VALUES (?, ?)"),
             {stored + 1 + i, nowText()});
    }
    for (const QString& s : sql::createViewStatements(dialect()))
        execDirect(db, s);
}

void Store::prepareAccountSet(int id)
{
    {
        std::lock_guard guard(m_lock);
        if (m_prepared.count(id))
            return;
    }
    std::lock_guard prepareGuard(m_prepareLock);
    {
        std::lock_guard guard(m_lock);
        if (m_prepared.count(id))
            return;
    }
    if (!accountSet(id))
        throw DbError(QStringLiteral("unknown account set %1").arg(id));
    if (!m_options.pg) {
        QSqlDatabase db = connection(id, Purpose::Write);
        execDirect(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    // Bringing the schema forward is no write of the call that needs it.
    const CallWrites::Scope noCall(nullptr);
    write(id, [&](const QSqlDatabase& db) {
        // Account sets made before these tables.
        if (m_options.pg)
            execDirect(db, QLatin1String(kChangesTablePg));
        execDirect(db, QLatin1String(kRequestsTable));
        migrate(db, id);
    });
    std::lock_guard guard(m_lock);
    m_prepared.insert(id);
}

} // namespace store
