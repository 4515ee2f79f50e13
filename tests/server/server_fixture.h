#pragma once
// Shared by the server suites: every test function runs once per store
// (global data rows "sqlite" and, when LISHU_TEST_PG is set, "postgresql"),
// each against its own lishu-server started on first use; fixtures that no
// method can make yet (staff members with rights, bills) are written
// straight into the account set's database through the server's store.

#include "server/session/passwords.h"
#include "server/store/db.h"
#include "server/store/store.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QThread>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

namespace servertest {

using testsupport::RpcClient;
using testsupport::RpcReply;
using testsupport::TestServer;

// For initTestCase_data().
inline void addStoreRows()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    if (!qEnvironmentVariableIsEmpty("LISHU_TEST_PG"))
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

class Servers
{
public:
    // `tls` off only for the tests that are about the plain HTTP wire.
    explicit Servers(QStringList serveArgs = {}, bool tls = true)
        : m_serveArgs(std::move(serveArgs)), m_tls(tls)
    {
    }

    // The store of the running test function's global data row (only
    // inside test functions, init() and cleanup()).
    QString currentStore() const
    {
        return *static_cast<QString*>(QTest::qGlobalData("store", qMetaTypeId<QString>()));
    }

    TestServer& server() { return server(currentStore()); }
    TestServer& server(const QString& store)
    {
        auto& slot = m_servers[store];
        if (!slot) {
            TestServer::Options o;
            o.serveArgs = m_serveArgs;
            o.tls = m_tls;
            o.store = store == QLatin1String("postgresql") ? TestServer::Options::Store::PostgreSQL
                                                           : TestServer::Options::Store::SQLite;
            slot = std::make_unique<TestServer>(o);
            if (!slot->isRunning())
                qFatal("test server (%s) did not start: %s", qPrintable(store),
                       qPrintable(slot->errorString()));
        }
        return *slot;
    }

    // The account set's database, as the server sees it.
    store::Store& db() { return db(currentStore()); }
    store::Store& db(const QString& store)
    {
        auto& slot = m_stores[store];
        if (!slot) {
            TestServer& s = server(store);
            store::Store::Options o;
            o.dataDir = s.dataDir();
            if (s.usesPostgres())
                o.pg = *store::PgConnInfo::parse(s.pgConnInfo());
            slot = std::make_unique<store::Store>(o);
        }
        return *slot;
    }

    // A logged-in administrator session of the current store, kept for the
    // whole test case (for tests that leave its session as they found it).
    RpcClient& adminClient()
    {
        auto& slot = m_admins[currentStore()];
        if (!slot) {
            TestServer& s = server();
            slot = std::make_unique<RpcClient>(s);
            const QString why = slot->login(s.accountSetId(), s.adminStaffId(), s.adminPassword());
            if (!why.isEmpty())
                qWarning("administrator login failed: %s", qPrintable(why));
        }
        return *slot;
    }

    void stopAll()
    {
        m_admins.clear();
        m_stores.clear();
        m_servers.clear();
    }

private:
    QStringList m_serveArgs;
    bool m_tls = true;
    std::map<QString, std::unique_ptr<RpcClient>> m_admins;
    std::map<QString, std::unique_ptr<TestServer>> m_servers;
    std::map<QString, std::unique_ptr<store::Store>> m_stores;
};

// Runs statements on the account set of a test server.
inline void execAll(store::Store& db, const QList<QPair<QString, QVariantList>>& statements)
{
    db.write(1, [&](const QSqlDatabase& c) {
        for (const auto& [sql, params] : statements)
            store::exec(c, sql, params);
    });
}

inline QVariant scalar(store::Store& db, const QString& sql, const QVariantList& params = {})
{
    QVariant v;
    db.read(1, [&](const QSqlDatabase& c) { v = store::scalar(c, sql, params); });
    return v;
}

// A staff member who may log in, with a password and right codes.
inline qint64 addStaff(store::Store& db, const QString& code, const QString& name, const QString& type,
                       const QString& password, const QStringList& rights = {},
                       const QString& department = QString(), bool loginAllowed = true, int idleMinutes = 0)
{
    qint64 id = 0;
    // Argon2id is slow by design; one hash per password text serves every fixture.
    static QHash<QString, QVariant> hashes;
    if (!hashes.contains(password))
        hashes.insert(password, server::passwords::hashForStorage(password));
    const QVariant hash = hashes.value(password);
    db.write(1, [&](const QSqlDatabase& c) {
        store::exec(c,
                    QStringLiteral(
                        "INSERT INTO aa_staff (tablecode, name, namecode, departmentname, type, loginflag, "
                        "loginflag_mobile, idlemin, pwdhash) VALUES (?, ?, '', ?, ?, ?, ?, ?, ?)"),
                    {code, name, department.isNull() ? QStringLiteral("") : department, type, loginAllowed,
                     true, idleMinutes, hash});
        id = store::scalar(c, QStringLiteral("SELECT staffid FROM aa_staff WHERE tablecode = ?"), {code})
                 .toLongLong();
        for (const QString& r : rights)
            store::exec(c,
                        QStringLiteral("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (?, ?)"),
                        {id, r});
    });
    return id;
}

// A client that went through the login dialog's steps.
inline std::unique_ptr<RpcClient> loggedIn(TestServer& s, qint64 staffId, const QString& password)
{
    auto c = std::make_unique<RpcClient>(s);
    const QString why = c->login(s.accountSetId(), staffId, password);
    if (!why.isEmpty())
        qWarning("login of staff %lld failed: %s", staffId, qPrintable(why));
    return c;
}

inline std::unique_ptr<RpcClient> admin(TestServer& s)
{
    return loggedIn(s, s.adminStaffId(), s.adminPassword());
}

// Restarts the server with the crash point `failpoint` (LISHU_FAILPOINT),
// makes the call `send`, at which the server must kill itself, and starts
// it again without one on the same data (its sessions stay). The call's
// reply is lost; empty on success, else what went otherwise.
inline QString lostInACrash(TestServer& s, const QByteArray& failpoint, const std::function<RpcReply()>& send)
{
    qputenv("LISHU_FAILPOINT", failpoint);
    const bool started = s.restart();
    qunsetenv("LISHU_FAILPOINT");
    if (!started)
        return QStringLiteral("the server did not start with the crash point: ") + s.errorString();
    const RpcReply lost = send();
    if (lost.transportOk)
        return QStringLiteral("the server answered instead of dying: ") + lost.describe();
    if (!QTest::qWaitFor([&] { return !s.isRunning(); }, 20000))
        return QStringLiteral("the server still runs");
    if (!s.restart())
        return QStringLiteral("the server did not start again: ") + s.errorString();
    return QString();
}

// Reads a data set or fails the test with the reply.
inline protocol::DataSetPayload rows(const RpcReply& r)
{
    protocol::DataSetPayload data;
    QString why;
    if (!r.dataSet(data, &why))
        qWarning("not a data set: %s", qPrintable(why));
    return data;
}

inline QVariant cell(const protocol::DataSetPayload& d, int row, const QString& field)
{
    const int col = d.indexOf(field);
    if (row >= d.rows.size() || col < 0)
        return QVariant();
    return d.rows[row][col];
}

// Runs body(0) .. body(n - 1) on n threads started together and returns
// when every one has finished.
inline void runTogether(int n, const std::function<void(int)>& body)
{
    QList<QThread*> threads;
    for (int i = 0; i < n; ++i)
        threads << QThread::create(body, i);
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
}

} // namespace servertest
