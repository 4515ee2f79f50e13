// The server's TLS: served unless switched off by setting; init makes a
// self-signed certificate with a key only the server's user can read (and a
// start makes a new one when it is missing); serving with it, a client sees
// exactly that certificate (the fingerprint the server logs), calls work
// over it, a plain request gets no answer, and a connection that never
// finishes its handshake is closed at the request deadline.

#include "server/server_settings.h"
#include "server/transport/tls.h"
#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QtTest>

using testsupport::TestServer;

// Runs one real server over TLS and inspects it from three sides: the certificate and key files on
// disk, the text the server logs, and what a client meets on the socket. The server starts once
// and is shared; Qt Test runs the slots in declaration order, and one of them replaces the
// certificate midway, so the tests read the fingerprint from the file again instead of keeping an
// earlier one. The settings rows need no server and go straight to the parser.
class TestTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }
    void settings_data();
    void settings();
    void certificateMadeByInit();
    void certificateMadeAtStartWhenMissing();
    void callsOverTls();
    void plainRequestRefused();
    void stalledHandshakeClosed();

private:
    QString certPath() const { return m_server->dataDir() + QStringLiteral("/tls/server.crt"); }
    // Stays null when the start is skipped; resetting it in the cleanup is harmless then.
    std::unique_ptr<TestServer> m_server;
};

void TestTls::initTestCase()
{
    // A skip in initTestCase skips the whole class, so no test meets a null m_server.
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    TestServer::Options o;
    o.store = TestServer::Options::Store::SQLite;
    o.tls = true;
    // stalledHandshakeClosed relies on this short deadline: its 30 s wait must be far longer than
    // the server's.
    o.serveArgs = {"--request-timeout", "2"};
    m_server = std::make_unique<TestServer>(o);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString() + m_server->serverOutput()));
}

void TestTls::settings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("cert"); // "" when the settings are refused
    QTest::newRow("HTTPS by default, with the certificate init makes")
        << QStringList{"--data", "/srv/d"} << true << "/srv/d/tls/server.crt";
    // The certificate path is still filled in with its default when TLS is off.
    QTest::newRow("plain HTTP only when switched off")
        << QStringList{"--data", "/srv/d", "--tls", "off"} << false << "/srv/d/tls/server.crt";
    QTest::newRow("the office's own certificate and key")
        << QStringList{"--data", "/srv/d", "--tls-cert", "/etc/o.crt", "--tls-key", "/etc/o.key"} << true
        << "/etc/o.crt";
    QTest::newRow("a certificate without its key")
        << QStringList{"--data", "/srv/d", "--tls-cert", "/etc/o.crt"} << true << "";
    QTest::newRow("neither on nor off") << QStringList{"--data", "/srv/d", "--tls", "yes"} << true << "";
}

void TestTls::settings()
{
    QFETCH(QStringList, args);
    QFETCH(bool, tls);
    QFETCH(QString, cert);
    const server::SettingsResult r = server::parseSettings(QStringLiteral("serve"), args);
    // The tls column is not looked at in a refused row; its value there is a filler.
    if (cert.isEmpty()) {
        QVERIFY(!r.error.isEmpty());
        return;
    }
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.settings.tls, tls);
    QCOMPARE(r.settings.tlsCert, cert);
    // The rows tell the two origins apart by path: /etc/o.crt must set the flag,
    // /srv/d/tls/server.crt must not.
    QCOMPARE(r.settings.tlsOwnFiles, cert.startsWith(QLatin1String("/etc")));
}

void TestTls::certificateMadeByInit()
{
    const QString key = m_server->dataDir() + QStringLiteral("/tls/server.key");
    QVERIFY(QFileInfo::exists(certPath()));
    // Masking leaves the group and other bits, which must all be clear: mode 0600 passes, 0640
    // would leave ReadGroup and fail. The owner's bits are not judged.
    QCOMPARE(QFileInfo(key).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // The directory holding the key is checked as well; its execute bits matter because they let a
    // user reach files inside.
    QCOMPARE(QFileInfo(QFileInfo(key).absolutePath()).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    const QString fingerprint = server::tls::fingerprint(certPath());
    // A SHA-256 digest has 32 bytes, each two hex digits, with a colon between neighbours: 32 * 3
    // - 1 = 95 characters.
    QCOMPARE(fingerprint.size(), 32 * 3 - 1);
    // The administrator compares what a client shows with what the server logs.
    QVERIFY2(m_server->serverOutput().contains(fingerprint),
             qPrintable(m_server->serverOutput().right(2000)));
}

void TestTls::certificateMadeAtStartWhenMissing()
{
    // Must be read before the renewal, which replaces the file.
    const QString before = server::tls::fingerprint(certPath());
    QVERIFY2(m_server->renewCertificate(), qPrintable(m_server->errorString()));
    const QString after = server::tls::fingerprint(certPath());
    // An empty fingerprint would also differ from the old one, so it is ruled out separately.
    QVERIFY(!after.isEmpty() && after != before);
    QCOMPARE(m_server->certificateFingerprint(), after);
    QVERIFY(m_server->serverOutput().contains(after));
    // The key was written anew, so the permissions found after init prove nothing about it.
    QCOMPARE(QFileInfo(m_server->dataDir() + QStringLiteral("/tls/server.key")).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    // Calls work with the new certificate.
    testsupport::RpcClient client(m_server->port(), m_server->host(), after);
    const testsupport::RpcReply reply =
        client.call(QStringLiteral("XT_CheckSrvState"), QJsonArray{QString()});
    QVERIFY2(reply.transportOk && reply.at(0) == QLatin1String("1"), qPrintable(reply.describe()));
    // ... and with no other.
    testsupport::RpcClient stranger(m_server->port(), m_server->host(), before);
    // transportOk must be false: the call has to fail on the connection itself, not come back as
    // an error reply from the server.
    QVERIFY(!stranger.call(QStringLiteral("XT_CheckSrvState"), QJsonArray{QString()}).transportOk);
}

void TestTls::callsOverTls()
{
    QSslSocket socket;
    // With Qt's default for clients, verification would fail the handshake on a self-signed
    // certificate.
    socket.setPeerVerifyMode(QSslSocket::QueryPeer); // pinned below, not by an authority
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
    QVERIFY2(socket.waitForEncrypted(20000), qPrintable(socket.errorString()));
    // Colons and upper case give the digest the same spelling as server::tls::fingerprint, so the
    // strings compare directly.
    const QByteArray seen = socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex(':').toUpper();
    QCOMPARE(QString::fromLatin1(seen), server::tls::fingerprint(certPath()));

    // Content-Length counts bytes, not characters: in UTF-8 the ü takes two, so these 12
    // characters are sent as 13.
    const QByteArray body = "[\"über TLS\"]";
    const QByteArray session = testsupport::RpcClient::newSessionId().toLatin1();
    socket.write("POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Lishu-Session: " +
                 session + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // The reply is a JSON object, so its first closing brace is enough to judge it by.
    while (timer.elapsed() < 20000 && !answer.contains("}")) {
        if (socket.waitForReadyRead(200))
            answer += socket.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    // The session id is new and was never announced to the server, so a refusal naming it is
    // accepted too: either text shows that the request was read through TLS.
    QVERIFY2(answer.contains("unknown_session") || answer.contains("über TLS"), answer.constData());
}

void TestTls::plainRequestRefused()
{
    // Plain HTTP to a TLS port gets no answer a client could take for one.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    // The body is exactly the four bytes declared, so the server cannot be waiting for the rest of
    // the request.
    socket.write("POST /rpc/EchoString HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n[\"\"]");
    QElapsedTimer timer;
    timer.start();
    QByteArray got;
    while (timer.elapsed() < 20000 && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(200))
            got += socket.readAll();
    }
    // The loop also ends on its time limit; the state tells a closed connection from one that
    // merely ran out of time.
    QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
    // Bytes may still arrive, such as a TLS alert, so what is ruled out is a successful reply, not
    // any data.
    QVERIFY(!got.contains("result"));
}

void TestTls::stalledHandshakeClosed()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    QElapsedTimer timer;
    timer.start();
    // Nothing sent: the handshake counts as reading the request (2 s here).
    while (timer.elapsed() < 30000 && socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForReadyRead(200);
    QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
