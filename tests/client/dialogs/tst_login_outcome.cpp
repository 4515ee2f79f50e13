// 更换操作员 whose login reply is lost: the server has switched the session to
// the new operator, the client has heard nothing. The dialog settles the
// login before it goes on, and a cancel after it leaves client and server
// on the same operator (the idle lock of that operator unlocks).

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/json_array.h"
#include "client/connection/login_request.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/server_trust.h"
#include "client/connection/share_dm.h"
#include "client/dialogs/login_dialog.h"
#include "client_support/case_messages.h"
#include "client_support/client_session.h"
#include "platform/localdb/local_files.h"
#include "support/call_relay.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using connection::JsonArray;

class TestLoginOutcome : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void lostLoginReplyIsSettled_data();
    void lostLoginReplyIsSettled();

private:
    // The lock's dialog for the operator the client names, with his password.
    bool unlockAs(const QString& password);
    void loginAdministratorDirectly();

    std::unique_ptr<testsupport::ClientSession> m_session;
    std::unique_ptr<testsupport::CallRelay> m_relay;
    testsupport::CaseMessages m_messages;
    int m_collector = 0;
};

void TestLoginOutcome::initTestCase()
{
    // Plain HTTP, so that the relay sees the calls.
    testsupport::TestServer::Options options;
    options.tls = false;
    m_session = std::make_unique<testsupport::ClientSession>(options);
    QVERIFY2(m_session->isReady(), qPrintable(m_session->errorString()));
    const JsonArray added = ServerProxy->AA_MutliTB(
        JsonArray{"0", "0", "1", "0"}, JsonArray{"0", "3", FormatInt(OperatorId)},
        JsonArray{"aa_staff", "tablecode,name,type,loginflag", "'C41','收款员丁','收款人',1",
                  "tablecode='C41'", "编号", "staffid", "0"},
        JsonArray(), JsonArray{"xt_authoritydetail"}, JsonArray(), JsonArray(), JsonArray(), JsonArray(),
        JsonArray(), JsonArray());
    QVERIFY2(added.text(0).isEmpty(), qPrintable(added.text(0)));
    m_collector = added.toInt(1);

    // The client talks to the server through the relay from here on.
    testsupport::TestServer& server = m_session->server();
    m_relay = std::make_unique<testsupport::CallRelay>(server.port());
    QVERIFY(m_relay->port() != 0);
    ServerTrust trust;
    trust.plainNoticeShown = true;
    SaveServerTrust(localdb::localFilePath(m_session->appDir(), localdb::LocalFile::Local),
                    ServerEntry{0, server.host(), m_relay->port()}, trust);
}

void TestLoginOutcome::loginAdministratorDirectly()
{
    m_relay->pass();
    ServerPort = m_relay->port();
    QVERIFY(ReconnectServer());
    QVERIFY(m_session->loginAsAdministrator());
    OperatorId = int(m_session->server().adminStaffId());
    OperatorName = m_session->server().adminName();
    ServerPort = m_relay->port(); // the login above names the server's own
}

void TestLoginOutcome::init()
{
    loginAdministratorDirectly();
    m_messages.start();
}

void TestLoginOutcome::cleanup()
{
    m_relay->pass();
    m_messages.finish();
}

bool TestLoginOutcome::unlockAs(const QString& password)
{
    LoggedIn = false;
    TForm_XT_UserLogin lock;
    lock.LoginMode = 3;
    lock.show();
    lock.MaskEdit1->setText(password);
    QTest::mouseClick(lock.BitBtn1, Qt::LeftButton);
    return LoggedIn && !lock.isVisible();
}

void TestLoginOutcome::lostLoginReplyIsSettled_data()
{
    QTest::addColumn<bool>("serverAway"); // the server is out of reach after the lost reply
    QTest::newRow("the server answers again: the change goes on") << false;
    QTest::newRow("the server stays away: 取消 keeps the previous operator") << true;
}

void TestLoginOutcome::lostLoginReplyIsSettled()
{
    QFETCH(bool, serverAway);
    const int admin = OperatorId;
    const QString adminName = OperatorName;

    TForm_XT_UserLogin dialog;
    dialog.LoginMode = 2;
    dialog.show();
    dialog.BoxOp->setCurrentIndex(dialog.BoxOp->findData(m_collector));
    QCOMPARE(dialog.BoxOp->currentText(), QStringLiteral("收款员丁"));
    dialog.MaskEdit1->clear();
    LoggedIn = true;
    m_relay->loseReplyOf("XT_LoginUser", serverAway);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QVERIFY(m_relay->hasCut());

    if (!serverAway) {
        // Settled at once: the new operator is logged in on both sides.
        QVERIFY2(!dialog.isVisible(), qPrintable(m_messages->texts().join('|')));
        QVERIFY(LoggedIn);
        QCOMPARE(OperatorId, m_collector);
        QCOMPARE(OperatorName, QStringLiteral("收款员丁"));
        m_messages->clear();
        QVERIFY2(unlockAs(QString()), qPrintable(m_messages->texts().join('|')));
        return;
    }

    // The server cannot be reached: the dialog says so and stays.
    QVERIFY2(dialog.isVisible(), qPrintable(m_messages->texts().join('|')));
    QCOMPARE(m_messages->texts(), QStringList{ConnectFailedText});
    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(OperatorId, admin);
    QCOMPARE(OperatorName, adminName);

    // The server answers again: the previous operator works on, and his lock
    // opens with his own password.
    m_relay->pass();
    m_messages->clear();
    QVERIFY2(unlockAs(m_session->server().adminPassword()), qPrintable(m_messages->texts().join('|')));
    QCOMPARE(OperatorId, admin);
    const JsonArray reply = ServerProxy->XT_LoginUser(
        LoginRequest(3, admin, admin, m_session->server().adminPassword(), AccountSetId, SessionId));
    QVERIFY2(ReadLoginReply(reply).accepted(), qPrintable(reply.text(1)));
}

QTEST_MAIN(TestLoginOutcome)
#include "tst_login_outcome.moc"
