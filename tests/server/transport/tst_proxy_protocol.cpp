// A server behind a load balancer (HAProxy in mode tcp) learns each
// client's address from the PROXY header the balancer sends first: the
// address then is the one logged, counted against the connections per
// address and shown to the methods. Only the balancers the server names
// may send one; from anyone else a header is a spoofing attempt and
// refused, and a balancer's connection without a valid header is refused.
//
// Clients connect from chosen loopback addresses: 127.0.0.2 and 127.0.0.3
// are the balancers, 127.0.0.5 is not.

#include "server/server_settings.h"
#include "support/haproxy.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QtTest>
#include <memory>
#include <vector>

using testsupport::RpcClient;
using testsupport::TestServer;

namespace {

constexpr int kPerAddress = 3; // --connections-per-address
const char* const kBalancer = "127.0.0.2";
const char* const kStranger = "127.0.0.5";

// A version 2 header (PROXY command, TCP) naming `source` as the client.
QByteArray v2(const QString& source)
{
    const QHostAddress address(source);
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    QByteArray out("\r\n\r\n\0\r\nQUIT\n", 12);
    out += char(0x21);
    out += char(v4 ? 0x11 : 0x21);
    QByteArray addresses;
    if (v4) {
        const quint32 a = address.toIPv4Address();
        for (int shift : {24, 16, 8, 0})
            addresses += char((a >> shift) & 0xff);
        addresses += QByteArray::fromHex("c0000201"); // 192.0.2.1, the balancer's own side
    } else {
        const Q_IPV6ADDR a = address.toIPv6Address();
        addresses += QByteArray(reinterpret_cast<const char*>(a.c), 16);
        addresses += QByteArray(15, '\0') + char(1);
    }
    addresses += QByteArray::fromHex("d4311f40"); // ports 54321 and 8000
    out += char(addresses.size() >> 8);
    out += char(addresses.size() & 0xff);
    return out + addresses;
}

QByteArray v1(const QString& source)
{
    const bool v4 = QHostAddress(source).protocol() == QAbstractSocket::IPv4Protocol;
    return "PROXY " + QByteArray(v4 ? "TCP4 " : "TCP6 ") + source.toLatin1() +
           (v4 ? " 192.0.2.1" : " 2001:db8::1") + " 54321 8016\r\n";
}

// A connection from a chosen address that may send bytes (a PROXY header)
// before it speaks TLS and HTTP.
class Client
{
public:
    Client(const char* from, quint16 port, const QByteArray& first)
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (!m_socket.bind(QHostAddress(QString::fromLatin1(from))))
            return;
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(10000))
            return;
        if (!first.isEmpty()) {
            m_socket.write(first);
            if (!m_socket.waitForBytesWritten(10000))
                return;
        }
        m_connected = true;
    }
    bool connected() const { return m_connected; }
    // More bytes, a moment after the ones before, so that they arrive apart.
    bool send(const QByteArray& bytes)
    {
        QTest::qWait(30);
        m_socket.write(bytes);
        return m_socket.waitForBytesWritten(10000);
    }
    // The TLS handshake; false when the server refused the connection.
    bool startTls()
    {
        m_socket.startClientEncryption();
        return m_socket.waitForEncrypted(30000);
    }
    // XT_CheckSrvState with a new session; "" when it was answered.
    QString checkState()
    {
        const QByteArray body = "[\"\"]";
        m_socket.write("POST /rpc/XT_CheckSrvState HTTP/1.1\r\nHost: x\r\n" +
                       QByteArray(protocol::HeaderSession) + ": " + RpcClient::newSessionId().toLatin1() +
                       "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && !got.endsWith(']') && !got.endsWith('}')) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(200) &&
                m_socket.state() != QAbstractSocket::ConnectedState)
                break;
            got += m_socket.readAll();
        }
        const QJsonObject reply = QJsonDocument::fromJson(got.mid(got.indexOf("\r\n\r\n") + 4)).object();
        return reply.value(QStringLiteral("result")).toArray().at(0).toString() == QLatin1String("1")
                   ? QString()
                   : QString::fromUtf8(got);
    }
    // Whether the server ends the connection (within 30 s).
    bool closedByServer()
    {
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                return true;
            m_socket.waitForReadyRead(200);
            m_socket.readAll();
        }
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }

private:
    QSslSocket m_socket;
    bool m_connected = false;
};

} // namespace

class TestProxyProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }

    void settings_data();
    void settings();
    void headerNamesTheClient_data();
    void headerNamesTheClient();
    void malformedHeaderRefused_data();
    void malformedHeaderRefused();
    void capsCountTheNamedAddress();
    void headerFromStrangerRefused_data();
    void headerFromStrangerRefused();
    void throughHaproxy();

private:
    bool logged(const QString& text) const { return m_server->serverOutput().contains(text); }

    std::unique_ptr<TestServer> m_server;
};

void TestProxyProtocol::initTestCase()
{
    TestServer::Options o;
    o.store = TestServer::Options::Store::SQLite;
    o.serveArgs = QStringList{"--proxy-protocol-from", QStringLiteral("%1, 127.0.0.3").arg(kBalancer),
                              "--connections-per-address", QString::number(kPerAddress)};
    m_server = std::make_unique<TestServer>(o);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

void TestProxyProtocol::settings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("from"); // {"refused"}: the setting is refused
    QTest::newRow("none by default") << QStringList{} << QStringList{};
    QTest::newRow("one") << QStringList{"--proxy-protocol-from", "10.0.0.5"} << QStringList{"10.0.0.5"};
    QTest::newRow("several, IPv6") << QStringList{"--proxy-protocol-from", "10.0.0.5, fd00::7"}
                                   << QStringList{"10.0.0.5", "fd00::7"};
    QTest::newRow("a name") << QStringList{"--proxy-protocol-from", "haproxy.local"}
                            << QStringList{"refused"};
    QTest::newRow("a network") << QStringList{"--proxy-protocol-from", "10.0.0.0/8"}
                               << QStringList{"refused"};
}

void TestProxyProtocol::settings()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, from);
    const server::SettingsResult r =
        server::parseSettings(QStringLiteral("serve"), QStringList{"--data", "/srv/d"} + args);
    if (from == QStringList{"refused"}) {
        QVERIFY(!r.error.isEmpty());
        return;
    }
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.settings.proxyProtocolFrom, from);
}

void TestProxyProtocol::headerNamesTheClient_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("client"); // the address the server must see
    QTest::newRow("v1 IPv4") << v1("198.51.100.11") << "198.51.100.11";
    QTest::newRow("v1 IPv6") << v1("2001:db8::12") << "2001:db8::12";
    QTest::newRow("v2 IPv4") << v2("198.51.100.13") << "198.51.100.13";
    QTest::newRow("v2 IPv6") << v2("2001:db8::14") << "2001:db8::14";
    QTest::newRow("v2 with extensions after the addresses") << [] {
        QByteArray h = v2("198.51.100.15");
        const QByteArray tlv = QByteArray::fromHex("0500047a7a7a7a"); // a unique id
        h[15] = char(h[15] + tlv.size());
        return h + tlv;
    }() << "198.51.100.15";
    // The balancer speaking for itself (its health checks): its own address.
    QTest::newRow("v2 LOCAL") << QByteArray("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16) << kBalancer;
    QTest::newRow("v1 UNKNOWN") << QByteArray("PROXY UNKNOWN\r\n") << kBalancer;
}

void TestProxyProtocol::headerNamesTheClient()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, client);
    // Sent in two pieces: the server takes the header as it arrives and
    // leaves the TLS handshake after it on the socket.
    Client c(kBalancer, m_server->port(), header.left(7));
    QVERIFY(c.connected());
    QVERIFY(c.send(header.mid(7)));
    QVERIFY(c.startTls());
    QCOMPARE(c.checkState(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("peer=%1 session=").arg(client)), 10000);
    // The methods see it too (the address sessions and password delays
    // are kept by).
    QVERIFY(logged(QStringLiteral("new session from %1 ").arg(client)));
}

void TestProxyProtocol::malformedHeaderRefused_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("none: TLS at once") << QByteArray::fromHex("16030100c4010000c00303");
    QTest::newRow("none: HTTP at once") << QByteArray("POST /rpc/EchoString HTTP/1.1\r\n");
    QTest::newRow("v1 without ports") << QByteArray("PROXY TCP4 198.51.100.20 192.0.2.1\r\n");
    QTest::newRow("v1 of another transport")
        << QByteArray("PROXY UDP4 198.51.100.20 192.0.2.1 54321 8016\r\n");
    QTest::newRow("v1 address of the wrong family")
        << QByteArray("PROXY TCP4 2001:db8::20 192.0.2.1 54321 8016\r\n");
    QTest::newRow("v1 port out of range") << QByteArray("PROXY TCP4 198.51.100.20 192.0.2.1 65536 8016\r\n");
    QTest::newRow("v1 line end without CR") << QByteArray("PROXY TCP4 198.51.100.20 192.0.2.1 54321 8016\n");
    QTest::newRow("v1 endless line") << "PROXY TCP4 " + QByteArray(200, '1');
    QTest::newRow("v2 of version 3") << [] {
        QByteArray h = v2("198.51.100.20");
        h[12] = char(0x31);
        return h;
    }();
    QTest::newRow("v2 addresses cut short") << [] {
        QByteArray h = v2("198.51.100.20").left(16 + 6);
        h[15] = char(6);
        return h;
    }();
    QTest::newRow("v2 longer than any balancer sends") << [] {
        QByteArray h = v2("198.51.100.20").left(16);
        h[14] = char(0xff);
        h[15] = char(0xff);
        return h;
    }();
}

void TestProxyProtocol::malformedHeaderRefused()
{
    QFETCH(QByteArray, header);
    Client c("127.0.0.3", m_server->port(), header);
    QVERIFY(c.connected());
    QVERIFY(c.closedByServer());
    QTRY_VERIFY_WITH_TIMEOUT(
        logged(QStringLiteral("peer=127.0.0.3: connection without a valid PROXY header")), 10000);
}

void TestProxyProtocol::capsCountTheNamedAddress()
{
    // More connections from the balancer than one address may hold, for
    // several clients: each client is held to the limit by itself.
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < kPerAddress; ++i) {
        for (const char* client : {"198.51.100.30", "198.51.100.31"}) {
            held.push_back(std::make_unique<Client>(kBalancer, m_server->port(), v2(client)));
            QVERIFY(held.back()->startTls());
            QCOMPARE(held.back()->checkState(), QString());
        }
    }
    Client over(kBalancer, m_server->port(), v1("198.51.100.30"));
    QVERIFY(over.connected());
    QVERIFY(!over.startTls());
    QTRY_VERIFY_WITH_TIMEOUT(
        logged(QStringLiteral("peer=198.51.100.30: connection refused, %1 open from this address already")
                   .arg(kPerAddress)),
        10000);
    Client other(kBalancer, m_server->port(), v1("198.51.100.32"));
    QVERIFY(other.startTls());
    QCOMPARE(other.checkState(), QString());
    // The balancer's own address is limited by none of it.
    QVERIFY(!logged(QStringLiteral("peer=%1: connection refused").arg(kBalancer)));
}

void TestProxyProtocol::headerFromStrangerRefused_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("TLS, v1") << true << v1("198.51.100.40");
    QTest::newRow("TLS, v2") << true << v2("198.51.100.41");
    QTest::newRow("plain HTTP, v1") << false << v1("198.51.100.42");
    QTest::newRow("plain HTTP, v2") << false << v2("198.51.100.43");
}

void TestProxyProtocol::headerFromStrangerRefused()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, header);
    if (m_server->usesTls() != tls) {
        m_server->setTls(tls);
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorString()));
    }
    // Its first byte alone, then the rest: the server tells the header from
    // a request or a handshake only once it has enough of it.
    Client c(kStranger, m_server->port(), header.left(1));
    QVERIFY(c.connected());
    c.send(header.mid(1, 3));
    c.send(header.mid(4) + "POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(c.closedByServer());
    QTRY_VERIFY_WITH_TIMEOUT(
        logged(QStringLiteral("peer=%1: PROXY header from an address not trusted to send one refused")
                   .arg(kStranger)),
        10000);
    QVERIFY(!m_server->serverOutput().contains(QStringLiteral("198.51.100.4")));
    // Clients that connect directly are served as ever.
    RpcClient ordinary(*m_server);
    QCOMPARE(ordinary.checkState(), QString());
}

void TestProxyProtocol::throughHaproxy()
{
    if (testsupport::Haproxy::binary().isEmpty())
        QSKIP("haproxy is not installed (scripts/setup-deps installs it)");
    if (!m_server->usesTls()) {
        m_server->setTls(true);
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorString()));
    }
    // The package's example configuration, connecting from a balancer
    // address the server names and checking often.
    testsupport::Haproxy proxy({m_server->port()}, true, [](QString& config) {
        config.replace(QStringLiteral("    balance roundrobin\n"),
                       QStringLiteral("    balance roundrobin\n    source %1\n").arg(kBalancer));
        config.replace(QStringLiteral("inter 3s"), QStringLiteral("inter 200ms"));
    });
    QVERIFY2(proxy.isRunning(), qPrintable(proxy.errorString()));

    Client first("127.0.0.66", proxy.port(), QByteArray());
    QVERIFY(first.startTls());
    QCOMPARE(first.checkState(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("new session from 127.0.0.66 ")), 10000);
    // Its health checks pass the server's PROXY check too: after several,
    // the server is still up and serves a second client.
    QTest::qWait(1500);
    QVERIFY2(!proxy.output().contains(QStringLiteral(" is DOWN")), qPrintable(proxy.output()));
    Client second("127.0.0.67", proxy.port(), QByteArray());
    QVERIFY(second.startTls());
    QCOMPARE(second.checkState(), QString());
    QVERIFY(logged(QStringLiteral("new session from 127.0.0.67 ")));
    QVERIFY(!logged(QStringLiteral("peer=%1: connection without a valid PROXY header").arg(kBalancer)));
}

QTEST_GUILESS_MAIN(TestProxyProtocol)
#include "tst_proxy_protocol.moc"
