// The change of login password "更改登陆密码" against a real server: the
// checks before anything is sent, the server's answer shown as it comes,
// a change followed by a login with the new password, the reset to an
// empty password followed by the login's empty-password warning, and a
// lost connection.
#include "client/connection/password_dialog.h"
#include "client/connection/provider_settings.h"
#include "client/connection/request_buffers.h"
#include "client/dialogs/login_dialog.h"
#include "client_support/case_messages.h"
#include "tst_login_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace logintest;

// Clicks through a password dialog and a login dialog against one test server that all the tests
// share, comparing the captured messages, the focus and the request buffer with what is expected.
// Before each test, init opens a new session and logs in with m_password, and the messages are
// collected from there until cleanup. The password on the server outlives a test, so a test that
// changes it must store the new one in m_password, or the next init cannot log in. The slots
// therefore build on each other: the reset starts from the password the change left.
class TestPassword : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void requestForm();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void serverMessageIsShown();
    void changeThenLoginWithTheNewPassword();
    void resetToEmptyThenLoginWarns();
    void escapeCloses();
    void lostConnection();

private:
    std::unique_ptr<TForm_XT_UserChangePWD> openDialog();
    void fill(TForm_XT_UserChangePWD& dialog, const QString& oldPw, const QString& newPw,
              const QString& again);

    std::unique_ptr<testsupport::TestServer> m_server;
    std::unique_ptr<ClientFolder> m_folder;
    testsupport::CaseMessages m_messages;
    QString m_password; // the administrator's password as it stands
};

void TestPassword::initTestCase()
{
    // A server that does not start ends this slot here, and QtTest then skips the test functions.
    m_server = std::make_unique<testsupport::TestServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // The constructor sets AppDir and creates ShareDM1; pointAt and lostConnection rely on them.
    m_folder = std::make_unique<ClientFolder>();
    LoadProviderSettings();
    m_password = m_server->adminPassword();
}

void TestPassword::cleanupTestCase()
{
    m_server.reset();
}

void TestPassword::init()
{
    m_messages.start();
    SessionId = newSessionId();
    // Sets the host and port, so it has to come before openSession.
    pointAt(*m_server);
    QVERIFY(openSession());
    QCOMPARE(loginAsAdmin(*m_server, m_password), QString());
    // Drops what an earlier test sent, so that a null RequestArray later proves this test's dialog
    // sent nothing.
    ResetRequestBuffers();
}

void TestPassword::cleanup()
{
    m_messages.finish();
}

// The dialog is shown without a nested event loop, so the test goes on at once; the caller owns
// it.
std::unique_ptr<TForm_XT_UserChangePWD> TestPassword::openDialog()
{
    auto dialog = std::make_unique<TForm_XT_UserChangePWD>();
    dialog->show();
    return dialog;
}

void TestPassword::fill(TForm_XT_UserChangePWD& dialog, const QString& oldPw, const QString& newPw,
                        const QString& again)
{
    dialog.MaskEdit1->setText(oldPw);
    dialog.MaskEdit2->setText(newPw);
    dialog.MaskEdit3->setText(again);
}

// Numbers travel as decimal text with their sign, -3 as "-3", and empty passwords keep their
// places, so the later fields do not shift.
void TestPassword::requestForm()
{
    QCOMPARE(PasswordRequest("2", "旧", "新", 7, 7, "张三").values(),
             (QStringList{"2", "旧", "新", "7", "7", "张三"}));
    QCOMPARE(PasswordRequest("1", "", "", 7, -3, "张三").values(),
             (QStringList{"1", "", "", "7", "-3", "张三"}));
}

void TestPassword::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    // One unit over the limit: changeThenLoginWithTheNewPassword gets 50 accepted.
    const QString long51(51, QLatin1Char('x'));
    QTest::newRow("repetition differs") << "abc"
                                        << "abC"
                                        << "两次新密码不一致，请重新输入！";
    // Both rules are broken here, 51 against 52 units; the single expected message fixes the
    // order, comparison before length.
    QTest::newRow("both too long and different: only the mismatch")
        << long51 << QString(52, QLatin1Char('x')) << "两次新密码不一致，请重新输入！";
    QTest::newRow("51 code units") << long51 << long51 << "新密码内容太长，请重新输入！";
    // Each of these characters takes a surrogate pair, so 26 of them make 52 units; a count by
    // characters would let them through.
    QTest::newRow("26 characters outside the basic plane are 52 units")
        << QString::fromUcs4(std::u32string(26, U'𠀀').c_str())
        << QString::fromUcs4(std::u32string(26, U'𠀀').c_str()) << "新密码内容太长，请重新输入！";
}

void TestPassword::refusedBeforeSending()
{
    QFETCH(QString, newPw);
    QFETCH(QString, again);
    QFETCH(QString, message);
    auto dialog = openDialog();
    QCOMPARE(dialog->ComboBox1->text(), m_server->adminName());
    QCOMPARE(dialog->focusWidget(), dialog->MaskEdit1);
    // The old password is right, so only the new pair can cause the refusal.
    fill(*dialog, m_password, newPw, again);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(dialog->focusWidget(), dialog->MaskEdit2);
    QVERIFY(RequestArray.isNull()); // nothing was sent
    QVERIFY(dialog->isVisible());
}

void TestPassword::serverMessageIsShown()
{
    auto dialog = openDialog();
    fill(*dialog, QStringLiteral("不是旧密码"), QStringLiteral("新1"), QStringLiteral("新1"));
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(!m_messages->lastText().isEmpty());
    // Compared with the reply itself, so the test does not depend on the server's wording.
    QCOMPARE(m_messages->lastText(), ReplyArray.text(0));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->focusWidget(), dialog->MaskEdit1);
    QCOMPARE(dialog->MaskEdit1->text(), QStringLiteral("不是旧密码"));
    QCOMPARE(dialog->MaskEdit3->text(), QStringLiteral("新1"));
}

void TestPassword::changeThenLoginWithTheNewPassword()
{
    // Four characters and 46 z make the 50.
    const QString fresh = QStringLiteral("新密码-") + QString(46, QLatin1Char('z')); // exactly 50 units
    QCOMPARE(fresh.size(), 50);
    auto dialog = openDialog();
    fill(*dialog, m_password, fresh, fresh);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(RequestArray.values(), (QStringList{"2", m_password, fresh, QString::number(OperatorId),
                                                 QString::number(OperatorId), OperatorName}));

    const QString old = m_password;
    // Stored before the login checks, so that a failure in them does not leave the next init with
    // the old password.
    m_password = fresh;
    SessionId = newSessionId();
    QVERIFY(openSession());
    // The old password is tried first, in the same session: its refusal must not keep the new one
    // from being accepted.
    QVERIFY(!loginAsAdmin(*m_server, old).isEmpty());
    QCOMPARE(loginAsAdmin(*m_server, fresh), QString());
}

void TestPassword::resetToEmptyThenLoginWarns()
{
    auto dialog = openDialog();
    // The answer is queued before the click, because the question is asked while the click is
    // being handled.
    m_messages->answerNext(ui::Answer::No);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("是否确定重置登陆密码为空？")});
    QVERIFY(RequestArray.isNull());

    m_messages->clear();
    m_messages->answerNext(ui::Answer::Yes);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(),
             (QStringList{QStringLiteral("是否确定重置登陆密码为空？"), QStringLiteral("重置密码成功！")}));
    // Unlike a change, a reset leaves the dialog open.
    QVERIFY(dialog->isVisible());
    m_password.clear();

    // The login dialog shows the server's warning about the empty password
    // and completes the login once a password is set.
    m_messages->clear();
    SessionId = newSessionId();
    QVERIFY(openSession());
    // init has already logged in; without this the last check would pass even if the login dialog
    // did nothing.
    LoggedIn = false;
    TForm_XT_UserLogin login;
    login.LoginMode = 1;
    login.show();
    login.BoxOp->setCurrentIndex(login.BoxOp->findData(int(m_server->adminStaffId())));
    login.MaskEdit1->clear();
    const QString chosen = QStringLiteral("重设的密码");
    QObject context;
    // The modal one: the dialog of the reset above is still open.
    testsupport::whenModal<TForm_XT_UserChangePWD>(
        [&](TForm_XT_UserChangePWD* change) {
            // The old password is empty since the reset.
            fill(*change, QString(), chosen, chosen);
            QTest::mouseClick(change->BitBtn1, Qt::LeftButton);
        },
        &context);
    // The watch above has to be set first: this click does not return until the modal password
    // dialog has been closed.
    QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(!m_messages->lastText().isEmpty());
    QVERIFY(LoggedIn);
    m_password = chosen;
}

void TestPassword::escapeCloses()
{
    auto dialog = openDialog();
    fill(*dialog, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"));
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_messages->texts().isEmpty());
}

void TestPassword::lostConnection()
{
    auto dialog = openDialog();
    // Closed only now, since init needs the connection to log in.
    ShareDM1->ShareConn.Close();
    // A valid new pair passes the dialog's own checks, so the attempt gets as far as the
    // connection.
    fill(*dialog, m_password, QStringLiteral("x"), QStringLiteral("x"));
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    // Nothing was sent: the operator is told why.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("修改密码失败！\r\n尚未连接服务器！")});
    QCOMPARE(dialog->focusWidget(), dialog->MaskEdit1);

    m_messages->clear();
    m_messages->answerNext(ui::Answer::Yes);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    // Only the last text is compared, as the confirmation question comes before it.
    QCOMPARE(m_messages->lastText(), QStringLiteral("重置密码失败！\r\n尚未连接服务器！"));
    QVERIFY(dialog->isVisible());
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
