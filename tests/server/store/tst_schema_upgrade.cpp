// An account set made by an older server is brought up to date when a newer
// server first serves it: the indexes its lists and the receipt summary
// rely on, the bills' edit counts and, on PostgreSQL, the function that
// numbers its bills exist afterwards, and the data is untouched.

#include "server/server_fixture.h"
#include "server/sql/catalogue.h"
#include "server/store/db.h"

using namespace servertest;

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void olderAccountSetGetsItsIndexes();

private:
    Servers m_servers;

    int indexCount(const QSqlDatabase& db, const QString& name)
    {
        const bool pg = m_servers.server().usesPostgres();
        const QString probe = pg ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = ?")
                                 : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                                  "AND name = ?");
        QSqlQuery q = store::exec(db, probe, {name});
        return q.next() ? q.value(0).toInt() : -1;
    }
};

void TestSchemaUpgrade::olderAccountSetGetsItsIndexes()
{
    TestServer& s = m_servers.server();
    RpcClient& admin = m_servers.adminClient();
    // A room written before the upgrade must still be there after it.
    RpcReply r =
        admin.callArray("AA_Insert2", {"aa_adr", "tablecode,name,acreage", "'UP-1','升级前的房间',10",
                                       "tablecode='UP-1'", "编号", "adrid", "0", "1", "1"});
    QVERIFY2(!r.isError() && r.at(0).isEmpty(), qPrintable(r.describe()));

    // Make the database look as an account set of schema version 1 did
    // before the date indexes were added.
    s.stop();
    try {
        QSqlDatabase db = m_servers.db().connectionForThisThread(s.accountSetId());
        store::execDirect(db, QStringLiteral("DROP INDEX ix_ss_sale_billdate"));
        store::execDirect(db, QStringLiteral("DROP INDEX ix_ss_service_billdate"));
        // Account sets on PostgreSQL made before bills were numbered by a
        // function of the database lack it.
        if (s.usesPostgres())
            store::execDirect(db, QStringLiteral("DROP FUNCTION lishu_number_bill"));
        // Account sets on SQLite made before the receipt summary read its
        // totals from an index lack it.
        else
            store::execDirect(db, QStringLiteral("DROP INDEX ix_ss_sale_room_totals"));
        // Account sets made before the bills counted their edits lack
        // the count (a column the views name: they go first).
        for (const QString& statement :
             sql::dropViewStatements(s.usesPostgres() ? sql::Dialect::PostgreSQL : sql::Dialect::SQLite))
            store::execDirect(db, statement);
        store::execDirect(db, QStringLiteral("ALTER TABLE ss_sale DROP COLUMN editqty"));
        store::execDirect(db, QStringLiteral("ALTER TABLE ss_service DROP COLUMN editqty"));
        store::exec(db, QStringLiteral("UPDATE sys_schema SET version = 1"));
        QCOMPARE(indexCount(db, QStringLiteral("ix_ss_sale_billdate")), 0);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    QVERIFY2(s.start(), qPrintable(s.errorString()));

    RpcClient client(s);
    const QString why = client.login(s.accountSetId(), s.adminStaffId(), s.adminPassword());
    QVERIFY2(why.isEmpty(), qPrintable(why + s.serverOutput()));
    r = client.callArray("AA_GetRowsPages", {"2", "aa_adr", "*", "adrid asc", "1", "tablecode='UP-1'"});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));

    QSqlDatabase db = m_servers.db().connectionForThisThread(s.accountSetId());
    QCOMPARE(indexCount(db, QStringLiteral("ix_ss_sale_billdate")), 1);
    QCOMPARE(indexCount(db, QStringLiteral("ix_ss_service_billdate")), 1);
    QCOMPARE(indexCount(db, QStringLiteral("ix_ss_sale_room_totals")), s.usesPostgres() ? 0 : 1);
    if (s.usesPostgres())
        QCOMPARE(store::scalar(
                     db, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'lishu_number_bill' "
                                        "AND pronamespace = current_schema()::regnamespace"))
                     .toInt(),
                 1);
    QSqlQuery q = store::exec(db, QStringLiteral("SELECT MAX(version) FROM sys_schema"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), sql::schemaVersion());
    q = store::exec(db, QStringLiteral("SELECT name FROM aa_adr WHERE tablecode = 'UP-1'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("升级前的房间"));
    // The bills count their edits from 0, and the receipt list reads them.
    QCOMPARE(store::scalar(db, QStringLiteral("SELECT COUNT(editqty) FROM ss_sale")).toInt(), 0);
    r = client.callArray("AA_GetRowsPages", {"2", "v_ss_sale", "saleid,editqty", "saleid asc", "1", ""});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
    r = client.callArray("AA_GetRowsPages",
                         {"2", "v_ss_service", "serviceid,editqty", "serviceid asc", "1", ""});
    QVERIFY2(!r.isError(), qPrintable(r.describe()));
}

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schema_upgrade.moc"
