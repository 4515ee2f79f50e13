// 更换操作员 whose login reply is lost: the server has switched the session to
// the new operator, the client has heard nothing. The dialog settles the
// login before it goes on, and a cancel after it leaves client and server
// on the same operator (the idle lock of that operator unlocks).

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/json_array.h"
#include "client/connection/login_request.h"
#include "client/connection/password_dialog.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/server_trust.h"
#include "client/connection/share_dm.h"
#include "client/dialogs/login_dialog.h"
#include "client_support/case_messages.h"
#include "client_support/client_session.h"
#include "platform/localdb/local_files.h"
#include "support/call_relay.h"
#include "support/when_shown.h"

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
    void emptyPasswordIsSetFirst_data();
    void emptyPasswordIsSetFirst();

private:
    // The lock's dialog for the operator the client names, with his password.
    bool unlockAs(const QString& password);
    void loginAdministratorDirectly();

    std::unique_ptr<testsupport::ClientSession> m_session;
    std::unique_ptr<testsupport::CallRelay> m_relay;
    testsupport::CaseMessages m_messages;
    int m_collector = 0;
    QString m_collectorPassword; // set at his first login
    int m_serial = 0;
};

namespace {

// A staff member who may log in on a PC, made (as every new one is) without
// a password; his id, 0 when the server refused.
int addStaffMember(const QString& code, const QString& name)
{
    const JsonArray added =
        ServerProxy->AA_MutliTB(JsonArray{"0", "0", "1", "0"}, JsonArray{"0", "3", FormatInt(OperatorId)},
                                JsonArray{"aa_staff", "tablecode,name,type,loginflag",
                                          QStringLiteral("'%1','%2','收款人',1").arg(code, name),
                                          QStringLiteral("tablecode='%1'").arg(code), "编号", "staffid", "0"},
                                JsonArray(), JsonArray{"xt_authoritydetail"}, JsonArray(), JsonArray(),
                                JsonArray(), JsonArray(), JsonArray(), JsonArray());
    return added.text(0).isEmpty() ? added.toInt(1) : 0;
}

// Answers the password that a first login asks for with `chosen`, or, when
// it is empty, presses 保存 once with nothing typed and then 退出.
void answerFirstPassword(QObject* context, const QString& chosen)
{
    testsupport::whenShown<TForm_XT_UserChangePWD>(
        [chosen](TForm_XT_UserChangePWD* dialog) {
            dialog->MaskEdit2->setText(chosen);
            dialog->MaskEdit3->setText(chosen);
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
            if (dialog->isVisible())
                QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
        },
        context);
}

} // namespace

void TestLoginOutcome::initTestCase()
{
    // Plain HTTP, so that the relay sees the calls.
    testsupport::TestServer::Options options;
    options.tls = false;
    m_session = std::make_unique<testsupport::ClientSession>(options);
    QVERIFY2(m_session->isReady(), qPrintable(m_session->errorString()));
    m_collector = addStaffMember(QStringLiteral("C41"), QStringLiteral("收款员丁"));
    QVERIFY(m_collector > 0);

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
    dialog.MaskEdit1->setText(m_collectorPassword);
    QObject firstLogin;
    const QString chosen = QStringLiteral("丁的密码");
    if (m_collectorPassword.isEmpty())
        answerFirstPassword(&firstLogin, chosen);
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
        if (m_collectorPassword.isEmpty())
            m_collectorPassword = chosen;
        m_messages->clear();
        QVERIFY2(unlockAs(m_collectorPassword), qPrintable(m_messages->texts().join('|')));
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

void TestLoginOutcome::emptyPasswordIsSetFirst_data()
{
    QTest::addColumn<QString>("chosen"); // empty: he sets none
    QTest::newRow("he sets one: the login goes on") << QStringLiteral("新的密码");
    QTest::newRow("he sets none: the login does not count") << QString();
}

// A new staff member has no password, and the type of a new one is
// 管理员: his first login asks him to set one before it goes on.
void TestLoginOutcome::emptyPasswordIsSetFirst()
{
    QFETCH(QString, chosen);
    const int admin = OperatorId;
    const int member =
        addStaffMember(QStringLiteral("N%1").arg(++m_serial), QStringLiteral("新员工%1").arg(m_serial));
    QVERIFY(member > 0);

    TForm_XT_UserLogin dialog;
    dialog.LoginMode = 2;
    dialog.show();
    dialog.BoxOp->setCurrentIndex(dialog.BoxOp->findData(member));
    dialog.MaskEdit1->clear();
    QObject context;
    answerFirstPassword(&context, chosen);
    LoggedIn = true;
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    const QString reminder = QStringLiteral("您的登录密码为空，请尽快修改密码！");
    const auto loginWith = [&](const QString& password) {
        return ReadLoginReply(ServerProxy->XT_LoginUser(
                                  LoginRequest(1, member, member, password, AccountSetId, SessionId)))
            .status;
    };
    if (!chosen.isEmpty()) {
        QVERIFY2(!dialog.isVisible(), qPrintable(m_messages->texts().join('|')));
        QCOMPARE(m_messages->texts(), QStringList{reminder});
        QCOMPARE(OperatorId, member);
        // The password is his now: the empty one no longer lets anyone in.
        QVERIFY(loginWith(QString()) >= 2);
        QCOMPARE(loginWith(chosen), 0);
        return;
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_messages->texts(), (QStringList{reminder, PasswordRequiredText, PasswordRequiredText}));
    QCOMPARE(OperatorId, admin);
    // Nobody is logged in on the session: the login was undone.
    bool refused = false;
    try {
        ServerProxy->XT_GetUserInfo();
    } catch (const connection::ServerCallError& e) {
        refused = e.needsLogin();
    }
    QVERIFY(refused);
}

QTEST_MAIN(TestLoginOutcome)
#include "tst_login_outcome.moc"
