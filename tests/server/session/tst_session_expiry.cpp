// Idle sessions are dropped (here after 3 seconds instead of 30 minutes); a
// client that keeps calling keeps its session; a restart does not bring
// back a session that was idle past the time-out.
//
// The test measures its own margins: a run in which the machine was too
// slow to tell (the kept session's calls further apart than the time-out,
// or the idle one's first call later than it) is not a verdict and is run
// again, a few times at most.

#include "server/server_fixture.h"

#include <QElapsedTimer>
#include <QThread>

using namespace servertest;

namespace {

const qint64 kTimeoutMs = 3000;
const QStringList kPages{"2", "aa_adr a", "*", "adrid asc", "1", ""};

} // namespace

class TestSessionExpiry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void idleSessionExpires();
    void restartDoesNotReviveExpired();

private:
    Servers m_servers{{"--session-timeout", "3"}};
};

void TestSessionExpiry::idleSessionExpires()
{
    TestServer& s = m_servers.server();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        auto idle = admin(s);
        if (idle->callArray("AA_GetRowsPages", kPages).isError()) {
            qWarning("attempt %d: the login took longer than the time-out; again", attempt);
            continue;
        }
        // The server saw the idle session last no later than now.
        QElapsedTimer sinceIdleCall;
        sinceIdleCall.start();

        // The keep-alive echo keeps one session while the other idles well
        // past the time-out; the longest gap between two echoes must stay
        // well inside the time-out for the kept one to count.
        auto busy = admin(s);
        QElapsedTimer gap;
        gap.start();
        qint64 longestGap = 0;
        bool busyFailed = false;
        while (sinceIdleCall.elapsed() < kTimeoutMs + 2000) {
            QThread::msleep(200);
            busyFailed = busyFailed || busy->call("EchoString", QJsonArray{""}).isError();
            longestGap = std::max(longestGap, gap.restart());
        }
        if (longestGap > kTimeoutMs - 500) {
            qWarning("attempt %d: echoes %lld ms apart, too slow to tell; again", attempt, longestGap);
            continue;
        }
        QVERIFY(!busyFailed);
        QVERIFY(!busy->callArray("AA_GetRowsPages", kPages).isError());
        QCOMPARE(idle->callArray("AA_GetRowsPages", kPages).errorKind(), QStringLiteral("unknown_session"));
        QCOMPARE(idle->call("EchoString", QJsonArray{""}).errorKind(), QStringLiteral("unknown_session"));
        return;
    }
    QFAIL("the machine was too slow for every attempt to measure the time-out");
}

void TestSessionExpiry::restartDoesNotReviveExpired()
{
    TestServer& s = m_servers.server();
    auto c = admin(s);
    QElapsedTimer sinceCall;
    sinceCall.start();
    QVERIFY(!c->callArray("AA_GetRowsPages", kPages).isError());
    s.stop();
    while (sinceCall.elapsed() < kTimeoutMs + 1500)
        QThread::msleep(100);
    QVERIFY(s.start());
    QCOMPARE(c->callArray("AA_GetRowsPages", kPages).errorKind(), QStringLiteral("unknown_session"));
    // Its row is gone as well: the id cannot come back later.
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM sys_session WHERE sessionid = ?", {c->sessionId()})
                 .toInt(),
             0);
}

QTEST_GUILESS_MAIN(TestSessionExpiry)
#include "tst_session_expiry.moc"
