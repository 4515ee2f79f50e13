// Many clients at once: writers inserting numbered and coded rooms,
// updating and deleting them while readers page through the list. Nothing
// may be lost or doubled, every generated code must be unique, and no call
// may fail (in particular never with "database is locked").

#include "server/server_fixture.h"

#include <QMutex>
#include <QThread>

using namespace servertest;

// Runs eight writer and four reader threads against one server, each thread with its own logged-in
// RpcClient. Worker threads do not assert: they record errors, the ids they still own and the
// number of deletes in shared variables under one mutex. Readers keep paging until the last writer
// has finished. When every thread has been joined, the main thread compares those records with row
// counts read directly from the database.
class TestConcurrency : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the test function once for each global data row added here.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void readersAndWritersAtOnce();

private:
    Servers m_servers;
};

void TestConcurrency::readersAndWritersAtOnce()
{
    TestServer& s = m_servers.server();
    constexpr int kWriters = 8;
    constexpr int kReaders = 4;
    constexpr int kRounds = 20;

    // Guards failures, kept and deleted while the threads run. It is not recursive, so fail() must
    // not be called by a thread that already holds it.
    QMutex lock;
    QStringList failures;
    QList<qint64> kept;
    int deleted = 0;
    // A QVERIFY inside a worker would only leave the lambda, so errors are collected here and
    // checked after the join.
    auto fail = [&](const QString& what) {
        QMutexLocker guard(&lock);
        failures << what;
    };

    QList<QThread*> threads;
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by value because the loop variable changes before the
        // thread runs. The rest is captured by reference, so this function must not return before
        // the threads have ended.
        threads << QThread::create([&, w] {
            RpcClient c(s);
            const QString why = c.login(1, s.adminStaffId(), s.adminPassword());
            if (!why.isEmpty())
                return fail(why);
            QList<qint64> mine;
            for (int i = 0; i < kRounds; ++i) {
                // Every other room is numbered by the server: the codes of
                // all writers must come out distinct.
                const bool numbered = i % 2 == 0;
                // The name is unique per writer and round, such as 并发3-7 for writer 3 in round 7,
                // and its prefix lets the final counts pick out this test's rooms.
                const QString name = QStringLiteral("并发%1-%2").arg(w).arg(i);
                const QStringList insert =
                    numbered ? QStringList{"aa_adr",
                                           "name,acreage,tablecode",
                                           "'" + name + "',12.5",
                                           "tablecode=''",
                                           "编号",
                                           "adrid",
                                           "1",
                                           "1",
                                           "1"}
                             : QStringList{"aa_adr",
                                           "tablecode,name,acreage",
                                           QStringLiteral("'W%1-%2','%3',12.5").arg(w).arg(i).arg(name),
                                           QStringLiteral("tablecode='W%1-%2'").arg(w).arg(i),
                                           "编号",
                                           "adrid",
                                           "0",
                                           "1",
                                           "1"};
                RpcReply r = c.callArray("AA_Insert2", insert);
                // An insert counts as done only with an empty message in field 0 and a positive id
                // in field 1. Otherwise the round is given up, since the update and delete need
                // that id.
                if (r.isError() || !r.at(0).isEmpty() || r.at(1).toLongLong() <= 0) {
                    fail("insert: " + r.describe());
                    continue;
                }
                const QString id = r.at(1);
                mine << id.toLongLong();
                r = c.callArray("AA_Update1", {"aa_adr", QStringLiteral("remark='第%1次'").arg(i),
                                               "adrid=" + id, "adrid<0", "adrid=" + id});
                if (r.isError() || !r.at(0).isEmpty())
                    fail("update: " + r.describe());
                r = c.callArray("AA_GetDataSet",
                                {"1", "aa_adr a", "adrid,tablecode,name", "adrid desc", "1", " 1=1"});
                // Only the success of the call is checked: which rows the page holds depends on
                // how far the other writers have got.
                if (r.isError())
                    fail("page: " + r.describe());
                // True in rounds 3, 7, 11, 15 and 19, so five deletes per writer. The oldest id
                // goes first: round 3 removes the room of round 0. The list cannot be empty here,
                // because this round's own id was just added.
                if (i % 4 == 3) {
                    r = c.callArray("AA_Delete1", {"aa_adr", "adrid=" + QString::number(mine.takeFirst())});
                    if (r.isError() || !r.at(0).isEmpty())
                        fail("delete: " + r.describe());
                    else {
                        QMutexLocker guard(&lock);
                        // Counted only after a successful delete, so the expected total follows
                        // what the server confirmed.
                        ++deleted;
                    }
                }
            }
            QMutexLocker guard(&lock);
            kept << mine;
        });
    }
    std::atomic<bool> writing{true};
    for (int rd = 0; rd < kReaders; ++rd) {
        threads << QThread::create([&] {
            RpcClient c(s);
            const QString why = c.login(1, s.adminStaffId(), s.adminPassword());
            if (!why.isEmpty())
                return fail(why);
            int page = 1;
            while (writing) {
                RpcReply r = c.callArray("AA_GetRowsPages",
                                         {"2", "aa_adr a", "*", "adrid asc", "1", "name like '并发%'"});
                if (r.isError())
                    fail("count: " + r.describe());
                r = c.callArray("AA_GetDataSet", {"1", "aa_adr a", "*", "adrid asc", "1", QString()});
                // The page number cycles through 2, 3, 4, 5, 1 and so on, so readers also ask for
                // pages that may not be filled yet.
                r = c.callArray("AA_GetDataSet", {"1", "aa_adr a", "*", "adrid asc",
                                                  QString::number(page++ % 5 + 1), "name like '并发%'"});
                if (r.isError())
                    fail("read: " + r.describe());
            }
        });
    }
    for (QThread* t : threads)
        t->start();
    // Writers were added first, so indexes 0 to 7 are theirs. Clearing the flag before they finish
    // would end the reading too early, and waiting for a reader before clearing it would hang.
    for (int w = 0; w < kWriters; ++w)
        threads[w]->wait();
    writing = false;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }

    // No lock is needed from here on, as the threads have been joined. At most five messages are
    // shown.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join('\n')));
    // Without failures this is 8 * 20 = 160 inserts less 8 * 5 = 40 deletes, so 120 rooms.
    const qint64 expected = qint64(kWriters) * kRounds - deleted;
    QCOMPARE(qint64(kept.size()), expected);
    store::Store& db = m_servers.db();
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM aa_adr WHERE name LIKE '并发%'").toLongLong(), expected);
    // Two rooms sharing a code would lower this count, and so would a room whose code is NULL,
    // which DISTINCT counts leave out.
    QCOMPARE(scalar(db, "SELECT COUNT(DISTINCT tablecode) FROM aa_adr WHERE name LIKE '并发%'").toLongLong(),
             expected);
    // Finds rooms whose update was reported as done but left the remark empty.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM aa_adr WHERE name LIKE '并发%' AND remark = ''").toLongLong(),
             0);
    // Equal totals could hide one room lost and another wrongly left behind, so each kept id is
    // looked up by itself.
    for (qint64 id : std::as_const(kept))
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM aa_adr WHERE adrid = ?", {id}).toInt(), 1);
    // Catches a lock error that reached the server's log without failing a call.
    QVERIFY(!s.serverOutput().contains("database is locked"));
}

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
