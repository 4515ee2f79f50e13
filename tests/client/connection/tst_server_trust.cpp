// The encryption of the connection as the operator meets it, against a real
// server that serves HTTPS with the certificate init made: the first
// connection shows the certificate's fingerprint and remembers it only when
// the operator confirms it; a certificate that changed later is refused
// with both fingerprints and nothing asked; a server switched to plain HTTP
// is refused once a certificate was confirmed, and otherwise used with a
// notice shown once; a server that turns encryption on again is pinned at
// the next connection.
#include "client/connection/server_trust.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client_support/case_messages.h"
#include "tst_login_support.h"

#include <QLineEdit>
#include <QPushButton>

using namespace logintest;
using testsupport::TestServer;

class TestServerTrust : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstConnection_data();
    void firstConnection();
    void firstConnectionThroughTheDialog();
    void changedCertificateRefused();
    void plainServer();

private:
    QString localDb() const { return localdb::localFilePath(AppDir, localdb::LocalFile::Local); }
    QString pinned() const;
    bool serveTls(bool on);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ClientFolder> m_folder;
    testsupport::CaseMessages m_messages;
};

void TestServerTrust::initTestCase()
{
    TestServer::Options options;
    options.store = TestServer::Options::Store::SQLite;
    options.tls = true;
    m_server = std::make_unique<TestServer>(options);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY(!m_server->certificateFingerprint().isEmpty());
    m_folder = std::make_unique<ClientFolder>();
}

void TestServerTrust::cleanupTestCase()
{
    ServerProxy.reset();
    ShareDM1->ShareConn.Close();
    m_server.reset();
}

void TestServerTrust::init()
{
    m_messages.start();
    SessionId = newSessionId();
    Connected = false;
    ConCfgParentIsMain = false;
    pointAt(*m_server);
    // Every case begins with a workstation that knows nothing of the server.
    m_folder->execLocal(QStringLiteral("delete from ServerCert"));
}

void TestServerTrust::cleanup()
{
    m_messages.finish();
}

QString TestServerTrust::pinned() const
{
    return LoadServerTrust(localDb(), ServerEntry{ConType, ServerHost, ServerPort}).fingerprint;
}

bool TestServerTrust::serveTls(bool on)
{
    if (m_server->usesTls() == on)
        return true;
    ShareDM1->ShareConn.Close();
    m_server->setTls(on);
    return m_server->restart();
}

void TestServerTrust::firstConnection_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed: remembered, not asked again") << true;
    QTest::newRow("declined: not connected, nothing remembered") << false;
}

void TestServerTrust::firstConnection()
{
    QFETCH(bool, confirm);
    QVERIFY(serveTls(true));
    const QString fingerprint = m_server->certificateFingerprint();
    // What the administrator compares the question with.
    QVERIFY(m_server->serverOutput().contains(fingerprint));

    m_messages->answerNext(confirm ? ui::Answer::Yes : ui::Answer::No);
    QString refusal;
    bool accepted = false;
    try {
        accepted = openSession();
    } catch (const TrustRefused& e) {
        refusal = e.message();
    }
    QCOMPARE(m_messages->count(), 1);
    const testsupport::RecordedMessage question = m_messages->messages().first();
    QCOMPARE(question.icon, ui::Icon::Question);
    QVERIFY2(question.text.contains(fingerprint), qPrintable(question.text));
    QVERIFY(question.text.contains(QStringLiteral("%1:%2").arg(m_server->host()).arg(m_server->port())));

    if (!confirm) {
        QVERIFY(!accepted);
        QCOMPARE(refusal, CertificateNotConfirmedText);
        QCOMPARE(pinned(), QString());
        return;
    }
    QVERIFY2(accepted, qPrintable(refusal));
    QCOMPARE(pinned(), fingerprint);
    QVERIFY(!ShareDM1->ShareConn.plainHttp());
    QVERIFY(loginAsAdmin(*m_server, m_server->adminPassword()).isEmpty());

    m_messages->clear();
    SessionId = newSessionId();
    QVERIFY(openSession());
    QCOMPARE(m_messages->count(), 0);
}

void TestServerTrust::firstConnectionThroughTheDialog()
{
    QVERIFY(serveTls(true));
    m_messages->answerNext(ui::Answer::Yes);
    TFrm_Clt_ConCfg dialog;
    dialog.ConnectMode = 3;
    dialog.show();
    dialog.Edit1->setText(m_server->host());
    dialog.Edit2->setText(QString::number(m_server->port()));
    dialog.Edit3->clear();
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isConnecting(), 20000);
    QVERIFY2(Connected, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(m_messages->lastText().contains(m_server->certificateFingerprint()));
    QCOMPARE(pinned(), m_server->certificateFingerprint());
}

void TestServerTrust::changedCertificateRefused()
{
    QVERIFY(serveTls(true));
    const QString before = m_server->certificateFingerprint();
    SaveServerTrust(localDb(), ServerEntry{ConType, ServerHost, ServerPort}, ServerTrust{before, false});
    QVERIFY(openSession());

    ShareDM1->ShareConn.Close();
    QVERIFY2(m_server->renewCertificate(), qPrintable(m_server->errorString()));
    const QString after = m_server->certificateFingerprint();
    QVERIFY(!after.isEmpty() && after != before);

    // Both through the connect procedure and through the dialog: refused,
    // nothing asked, the remembered certificate kept.
    SessionId = newSessionId();
    QString refusal;
    try {
        openSession();
    } catch (const TrustRefused& e) {
        refusal = e.message();
    }
    QVERIFY2(refusal.contains(QStringLiteral("已拒绝连接")), qPrintable(refusal));
    QVERIFY(refusal.contains(before));
    QVERIFY(refusal.contains(after));
    QVERIFY(refusal.contains(QStringLiteral("系统管理员")));

    TFrm_Clt_ConCfg dialog;
    dialog.ConnectMode = 3;
    dialog.show();
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isConnecting(), 20000);
    QVERIFY(!Connected);
    QCOMPARE(m_messages->unexpectedQuestions(), 0);
    QCOMPARE(m_messages->lastText(), refusal);
    QCOMPARE(pinned(), before);

    // A connection already open when the certificate changes fails too.
    ShareDM1->ShareConn.setPinnedFingerprint(before);
    ShareDM1->ShareConn.Open();
    QVERIFY_THROWS_EXCEPTION(connection::ServerCallError, ServerProxy->EchoString(QStringLiteral("x")));
    QCOMPARE(ShareDM1->ShareConn.lastFailure(), connection::TransportFailure::Untrusted);
}

void TestServerTrust::plainServer()
{
    QVERIFY(serveTls(true));
    const QString fingerprint = m_server->certificateFingerprint();
    SaveServerTrust(localDb(), ServerEntry{ConType, ServerHost, ServerPort}, ServerTrust{fingerprint, false});
    QVERIFY(serveTls(false));

    // A server whose certificate was confirmed may not drop encryption.
    QString refusal;
    try {
        openSession();
    } catch (const TrustRefused& e) {
        refusal = e.message();
    }
    QCOMPARE(refusal, PlainServerRefusedText(ServerEntry{ConType, ServerHost, ServerPort}));
    QCOMPARE(m_messages->count(), 0);

    // Without one: plain HTTP, and the notice once.
    m_folder->execLocal(QStringLiteral("delete from ServerCert"));
    QVERIFY(openSession());
    QVERIFY(ShareDM1->ShareConn.plainHttp());
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->messages().first().icon, ui::Icon::Warning);
    QVERIFY(m_messages->lastText().contains(QStringLiteral("未加密")));
    QVERIFY(loginAsAdmin(*m_server, m_server->adminPassword()).isEmpty());
    SessionId = newSessionId();
    QVERIFY(openSession());
    QCOMPARE(m_messages->count(), 1);

    // Encryption on again: the next connection asks for the certificate.
    QVERIFY(serveTls(true));
    m_messages->answerNext(ui::Answer::Yes);
    SessionId = newSessionId();
    QVERIFY(openSession());
    QVERIFY(!ShareDM1->ShareConn.plainHttp());
    QCOMPARE(m_messages->count(), 2);
    QVERIFY(m_messages->lastText().contains(fingerprint));
    QCOMPARE(pinned(), fingerprint);
}

QTEST_MAIN(TestServerTrust)
#include "tst_server_trust.moc"
