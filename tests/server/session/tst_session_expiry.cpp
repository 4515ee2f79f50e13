// Idle sessions are dropped (here after 3 seconds instead of 30 minutes); a
// client that keeps calling keeps its session.

#include "server/server_fixture.h"

#include <QElapsedTimer>
#include <QThread>

using namespace servertest;

class TestSessionExpiry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void idleSessionExpires();

private:
    Servers m_servers{{"--session-timeout", "3"}};
};

void TestSessionExpiry::idleSessionExpires()
{
    TestServer& s = m_servers.server();
    auto idle = admin(s);
    auto busy = admin(s);
    const QStringList pages{"2", "aa_adr a", "*", "adrid asc", "1", ""};
    QVERIFY(!idle->callArray("AA_GetRowsPages", pages).isError());

    // The keep-alive echo every 250 ms keeps one session; the other idles
    // well past the time-out, measured rather than counted so that a slow,
    // loaded machine still leaves the idle one long enough to expire.
    QElapsedTimer idleFor;
    idleFor.start();
    while (idleFor.elapsed() < 5000) {
        QThread::msleep(250);
        QVERIFY(!busy->call("EchoString", QJsonArray{""}).isError());
    }
    QVERIFY(!busy->callArray("AA_GetRowsPages", pages).isError());
    const RpcReply r = idle->callArray("AA_GetRowsPages", pages);
    QCOMPARE(r.errorKind(), QStringLiteral("unknown_session"));
    QCOMPARE(idle->call("EchoString", QJsonArray{""}).errorKind(), QStringLiteral("unknown_session"));
}

QTEST_GUILESS_MAIN(TestSessionExpiry)
#include "tst_session_expiry.moc"
