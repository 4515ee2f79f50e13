// Connections that wait cost the server no thread: a kept-alive connection
// stays open for the keep-alive time the server states in every reply and
// is then closed cleanly; connections that hold back their request, many
// more than there are worker threads, leave the office's clients served;
// beyond the server's own limit new connections are closed at once; a TLS
// client on a plain port learns at once that it is one; and stopping the
// server does not wait for idle connections.
//
// The server runs plain HTTP (set explicitly): these tests send raw bytes.

#include "raw_connection.h"
#include "server/server_settings.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QtTest>
#include <memory>
#include <vector>

using testsupport::RpcClient;
using testsupport::TestServer;

namespace {

using Clock = std::chrono::steady_clock;

// --keep-alive-timeout: long enough that the waiting connections below
// (made one by one, then a login on a loaded machine) cannot idle out
// before they are counted.
constexpr int kKeepAlive = 15;
constexpr int kRequestTimeout = 60;  // --request-timeout: far beyond any wait of these tests
constexpr int kMaxConnections = 100; // --max-connections
constexpr int kPerAddress = 50;      // --connections-per-address

QByteArray echo(const QByteArray& extraHeaders = QByteArray())
{
    return "POST /rpc/EchoString HTTP/1.1\r\nHost: 127.0.0.1\r\n" + QByteArray(protocol::HeaderSession) +
           ": " + RpcClient::newSessionId().toLatin1() + "\r\nContent-Length: 5\r\n" + extraHeaders +
           "\r\n[\"x\"]";
}

// Reads until `count` replies have arrived (or 30 s passed).
bool readReplies(Raw& raw, int count)
{
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    while (raw.got().count("HTTP/1.1 ") < count && Clock::now() < end)
        if (raw.readUntilClosed(100))
            break;
    return raw.got().count("HTTP/1.1 ") >= count && raw.got().endsWith('}');
}

} // namespace

class TestKeepAlive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }

    void settings_data();
    void settings();
    void idleConnectionKeptThenClosed();
    void callsRightAfterAReply_data();
    void callsRightAfterAReply();
    void waitingConnectionsHoldNoWorker();
    void connectionsBeyondTheLimitClosedAtOnce();
    void tlsClientOnPlainPortAlerted();
    void stopDoesNotWaitForIdleConnections();

private:
    // One office call on a new client: "" when it worked.
    QString officeCall();

    std::unique_ptr<TestServer> m_server;
};

void TestKeepAlive::initTestCase()
{
    TestServer::Options o;
    o.store = TestServer::Options::Store::SQLite;
    o.tls = false;
    o.serveArgs = QStringList{"--threads", "2"} << "--keep-alive-timeout" << QString::number(kKeepAlive)
                                                << "--request-timeout" << QString::number(kRequestTimeout)
                                                << "--max-connections" << QString::number(kMaxConnections)
                                                << "--connections-per-address"
                                                << QString::number(kPerAddress);
    m_server = std::make_unique<TestServer>(o);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

QString TestKeepAlive::officeCall()
{
    RpcClient office(m_server->port());
    return office.login(m_server->accountSetId(), m_server->adminStaffId(), m_server->adminPassword());
}

void TestKeepAlive::settings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("keepAlive");      // -1: refused
    QTest::addColumn<int>("maxConnections"); // -1: refused
    QTest::newRow("defaults") << QStringList{} << 60 << 10000;
    QTest::newRow("set") << QStringList{"--keep-alive-timeout", "5", "--max-connections", "300"} << 5 << 300;
    QTest::newRow("no connection at all") << QStringList{"--max-connections", "0"} << -1 << -1;
    QTest::newRow("not a number") << QStringList{"--max-connections", "many"} << -1 << -1;
    QTest::newRow("keep-alive of no time") << QStringList{"--keep-alive-timeout", "0"} << -1 << -1;
}

void TestKeepAlive::settings()
{
    QFETCH(QStringList, args);
    QFETCH(int, keepAlive);
    QFETCH(int, maxConnections);
    const server::SettingsResult r =
        server::parseSettings(QStringLiteral("serve"), QStringList{"--data", "/srv/d"} + args);
    if (keepAlive < 0) {
        QVERIFY(!r.error.isEmpty());
        return;
    }
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.settings.keepAliveSeconds, keepAlive);
    QCOMPARE(r.settings.maxConnections, maxConnections);
}

void TestKeepAlive::idleConnectionKeptThenClosed()
{
    Raw raw("127.0.0.2", m_server->port());
    QVERIFY(raw.ok());
    QVERIFY(raw.send(echo()));
    QVERIFY2(readReplies(raw, 1), raw.got().constData());
    // The client learns how long it may reuse the connection.
    QCOMPARE(raw.header("Keep-Alive"), QByteArray("timeout=") + QByteArray::number(kKeepAlive));
    QCOMPARE(raw.header("Connection"), QByteArray("keep-alive"));

    // Two requests more on the same connection, one of them pipelined.
    QVERIFY(raw.send(echo() + echo()));
    QVERIFY2(readReplies(raw, 3), raw.got().constData());

    // Idle, it stays open for the keep-alive time, then the server ends it
    // with a clean close (not a reset, which could destroy a reply).
    const Clock::time_point idleFrom = Clock::now();
    QVERIFY(raw.readUntilClosed(60000));
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idleFrom).count();
    QVERIFY2(idle >= kKeepAlive * 1000 - 200, qPrintable(QString::number(idle)));
    QCOMPARE(raw.got().count("HTTP/1.1 "), 3);
}

void TestKeepAlive::callsRightAfterAReply_data()
{
    // The next request as the client sends it the moment it has its reply:
    // the worker that answered may still be watching the connection.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("rest"); // sent a moment after `first`
    QTest::addColumn<bool>("closed");     // the server ends the connection after it
    QTest::addColumn<QByteArray>("lastReply");
    const QByteArray call = echo();
    QTest::newRow("whole") << call << QByteArray() << false << QByteArray("unknown_session");
    QTest::newRow("in two pieces") << call.left(30) << call.mid(30) << false << QByteArray("unknown_session");
    QTest::newRow("two at once") << call + call << QByteArray() << false << QByteArray("unknown_session");
    QTest::newRow("asks to close") << echo("Connection: close\r\n") << QByteArray() << true
                                   << QByteArray("unknown_session");
    QTest::newRow("refused on its headers")
        << echo("Content-Encoding: gzip\r\n") << QByteArray() << true << QByteArray("请求格式错误");
    QTest::newRow("unknown method") << QByteArray(call).replace("EchoString", "NoSuchCall") << QByteArray()
                                    << false << QByteArray("服务器没有此方法");
}

void TestKeepAlive::callsRightAfterAReply()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, rest);
    QFETCH(bool, closed);
    QFETCH(QByteArray, lastReply);
    Raw raw("127.0.0.9", m_server->port());
    QVERIFY(raw.ok());
    QVERIFY(raw.send(echo()));
    QVERIFY2(readReplies(raw, 1), raw.got().constData());
    QVERIFY(raw.send(first));
    if (!rest.isEmpty()) {
        QTest::qWait(100); // longer than a worker watches a connection
        QVERIFY(raw.send(rest));
    }
    const int expected = 1 + int(first.count("POST "));
    QVERIFY2(readReplies(raw, expected), raw.got().constData());
    QCOMPARE(raw.got().count("HTTP/1.1 "), expected);
    QVERIFY2(raw.got().mid(raw.got().lastIndexOf("HTTP/1.1 ")).contains(lastReply), raw.got().constData());
    if (closed) {
        QVERIFY(raw.readUntilClosed(30000));
        return;
    }
    // Still kept alive: one more call is answered.
    QVERIFY(raw.send(echo()));
    QVERIFY2(readReplies(raw, expected + 1), raw.got().constData());
    QVERIFY(!raw.closedNow());
}

void TestKeepAlive::waitingConnectionsHoldNoWorker()
{
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(officeCall(), QString());
    const qint64 baseline = timer.elapsed();

    // Many more waiting connections than the server has workers (2 here),
    // from other machines: kept-alive ones between calls, and ones that
    // sent their headers and hold back the body.
    std::vector<std::unique_ptr<Raw>> waiting;
    for (int i = 0; i < 20; ++i) {
        auto raw =
            std::make_unique<Raw>(qPrintable(QStringLiteral("127.0.3.%1").arg(i + 1)), m_server->port());
        QVERIFY(raw->ok() && raw->send(echo()));
        QVERIFY(readReplies(*raw, 1));
        waiting.push_back(std::move(raw));
    }
    for (int i = 0; i < 40; ++i) {
        auto raw =
            std::make_unique<Raw>(qPrintable(QStringLiteral("127.0.4.%1").arg(i % 20 + 1)), m_server->port());
        QVERIFY(raw->ok());
        raw->send("POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n[");
        waiting.push_back(std::move(raw));
    }

    timer.restart();
    QCOMPARE(officeCall(), QString());
    const qint64 during = timer.elapsed();
    QVERIFY2(during < 1000 + 3 * baseline,
             qPrintable(
                 QStringLiteral("%1 ms with waiting connections, %2 ms without").arg(during).arg(baseline)));
    // None of them was given up on meanwhile.
    for (auto& raw : waiting)
        QVERIFY(!raw->closedNow());
}

void TestKeepAlive::connectionsBeyondTheLimitClosedAtOnce()
{
    // Each from its own address, so that only the server's limit applies.
    constexpr int kTried = kMaxConnections + 30;
    std::vector<std::unique_ptr<Raw>> raws;
    for (int i = 0; i < kTried; ++i) {
        raws.push_back(std::make_unique<Raw>(
            qPrintable(QStringLiteral("127.0.%1.%2").arg(10 + i / 200).arg(i % 200 + 1)), m_server->port()));
        QVERIFY(raws.back()->ok());
    }
    // The refused ones end at once; the others wait for a request that
    // never comes (for a minute). Connections of earlier tests may still be
    // closing, so a few more may be refused.
    auto closedCount = [&] {
        int closed = 0;
        for (auto& raw : raws)
            closed += raw->closedNow() ? 1 : 0;
        return closed;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closedCount() >= kTried - kMaxConnections, 20000);
    QVERIFY2(closedCount() <= kTried - kMaxConnections + 10, qPrintable(QString::number(closedCount())));
    QVERIFY(m_server->serverOutput().contains(
        QStringLiteral("connection refused, %1 connections open already").arg(kMaxConnections)));

    // Once they close, new connections are taken again.
    raws.clear();
    QTRY_COMPARE_WITH_TIMEOUT(officeCall(), QString(), 30000);
}

void TestKeepAlive::tlsClientOnPlainPortAlerted()
{
    // The first bytes of a TLS handshake: answered at once with the alert
    // "protocol version" and closed, so the client can say what is wrong.
    Raw raw("127.0.0.7", m_server->port());
    QVERIFY(raw.ok());
    QVERIFY(raw.send(QByteArray::fromHex("16030100c4010000c00303") + QByteArray(40, 'r')));
    QVERIFY(raw.readUntilClosed(30000));
    QCOMPARE(raw.got(), QByteArray::fromHex("15030100020246"));
    QVERIFY(m_server->serverOutput().contains(
        QStringLiteral("peer=127.0.0.7: TLS handshake on the plain HTTP port refused")));
}

void TestKeepAlive::stopDoesNotWaitForIdleConnections()
{
    m_server->setServeArgs({"--keep-alive-timeout", "600"});
    QVERIFY(m_server->restart());
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 10; ++i) {
        auto raw = std::make_unique<Raw>("127.0.0.8", m_server->port());
        QVERIFY(raw->ok() && raw->send(echo()));
        QVERIFY(readReplies(*raw, 1));
        idle.push_back(std::move(raw));
    }
    QElapsedTimer timer;
    timer.start();
    m_server->stop();
    // Stopped by itself (the helper kills a server that takes 15 s), and
    // every idle connection was closed.
    QVERIFY2(timer.elapsed() < 14000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(m_server->serverOutput().endsWith(QStringLiteral("stopped\n")));
    for (auto& raw : idle)
        QVERIFY(raw->readUntilClosed(5000));
}

QTEST_GUILESS_MAIN(TestKeepAlive)
#include "tst_keep_alive.moc"
