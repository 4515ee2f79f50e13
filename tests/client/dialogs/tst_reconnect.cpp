// The reconnect procedure and the reconnect window against a real server:
// a dropped connection resumes the logged-in session, a stopped server
// fails with the general message and the manual path, a restarted server
// is reached again, and the window's countdown and closing rules.
#include "client/connection/application_exit.h"
#include "client/connection/kept_writes.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/connection/provider_settings.h"
#include "client/connection/request_buffers.h"
#include "client/connection/tst_login_support.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client_support/case_messages.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

using namespace logintest;

class TestReconnect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void droppedConnectionResumesTheSession();
    void reconnectSendsTheBracketedMachineText();
    void reconnectFailures_data();
    void reconnectFailures();
    void serverOfAnotherBuild_data();
    void serverOfAnotherBuild();
    void otherBuildEndsTheWindowAtOnce();
    void countdownThenAutomaticAttempt();
    void closeIsRefusedWhileUndecided();
    void exitDuringCountdown();
    void failedAutomaticAttemptThenNo();
    void refusedAccountSetIsAFailedAttempt();
    void stoppedServerThenManualAttemptAfterRestart();
    void manualAttemptThatFailsEndsTheProgram();
    void exitKeepsWritesWithoutTryingTheServer();

private:
    std::unique_ptr<TForm_XT_RepeatLinkSrv> openWindow();
    void runCountdown(TForm_XT_RepeatLinkSrv& window);
    bool loggedInCallWorks();

    std::unique_ptr<testsupport::TestServer> m_server;
    std::unique_ptr<ClientFolder> m_folder;
    testsupport::CaseMessages m_messages;
    int m_terminateRequests = 0;
};

void TestReconnect::initTestCase()
{
    m_server = std::make_unique<testsupport::TestServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_folder = std::make_unique<ClientFolder>();
    LoadProviderSettings();
    SetTerminateHandler([this] { ++m_terminateRequests; });
}

void TestReconnect::cleanupTestCase()
{
    SetTerminateHandler({});
    m_server.reset();
}

void TestReconnect::init()
{
    QVERIFY(m_server->start());
    m_messages.start();
    m_terminateRequests = 0;
    SessionId = newSessionId();
    pointAt(*m_server);
    QVERIFY(openSession());
    QCOMPARE(loginAsAdmin(*m_server, m_server->adminPassword()), QString());
    Connected = true;
}

void TestReconnect::cleanup()
{
    m_messages.finish();
    ResetApplicationTerminate();
}

std::unique_ptr<TForm_XT_RepeatLinkSrv> TestReconnect::openWindow()
{
    auto window = std::make_unique<TForm_XT_RepeatLinkSrv>();
    window->show();
    // The countdown is stepped by the test, not by the clock.
    window->Timer1->stop();
    return window;
}

void TestReconnect::runCountdown(TForm_XT_RepeatLinkSrv& window)
{
    for (int i = 0; i < 16; ++i)
        window.Timer1Timer();
}

bool TestReconnect::loggedInCallWorks()
{
    try {
        RequireServerProxy().XT_GetUserInfo();
        return true;
    } catch (...) {
        return false;
    }
}

void TestReconnect::droppedConnectionResumesTheSession()
{
    const auto before = ServerProxy;
    ShareDM1->ShareConn.Close();
    QVERIFY(!loggedInCallWorks());
    QVERIFY(ReconnectServer());
    QVERIFY(ServerProxy != before);
    QVERIFY(Connected);
    // The same session: no new login is needed.
    QVERIFY(loggedInCallWorks());
    QVERIFY(m_messages->texts().isEmpty());
}

void TestReconnect::reconnectSendsTheBracketedMachineText()
{
    QVERIFY(ReconnectServer());
    QCOMPARE(ShareDM1->ShareConn.Password(), QStringLiteral("PC[") + GetMachineText() + QLatin1Char(']'));
    QVERIFY(ReconnectServer()); // a second call on a working connection reconnects again
    QVERIFY(loggedInCallWorks());
}

void TestReconnect::reconnectFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("domain name that does not resolve") << 1 << "no-such-host.invalid"
                                                       << "" << ConnectFailedText;
    QTest::newRow("no kind selected uses the lookup, which fails") << -1 << "房东"
                                                                   << "" << ConnectFailedText;
    QTest::newRow("verification code refused") << 0 << "127.0.0.1"
                                               << "多余的验证码" << VerifyCodeRefusedText;
}

void TestReconnect::reconnectFailures()
{
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(QString, code);
    QFETCH(QString, message);
    WanIpLookupUrl = QStringLiteral("http://127.0.0.1:1/api/getwanip.php?");
    ConType = kind;
    ServerHost = host;
    VerifyCode = code;
    QVERIFY(!ReconnectServer());
    QCOMPARE(m_messages->texts(), QStringList{message});
    QVERIFY(!Connected);
}

void TestReconnect::serverOfAnotherBuild_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("the server was upgraded") << -1;
    QTest::newRow("the server is older") << 1;
}

// A reconnect that finds a server of another build says so, asks the
// program to end and does not count as connected.
void TestReconnect::serverOfAnotherBuild()
{
    QFETCH(int, offset);
    const int build = ClientBuild;
    ClientBuild = build + offset;
    auto restore = qScopeGuard([build] { ClientBuild = build; });
    ShareDM1->ShareConn.Close();
    Connected = false;
    QVERIFY(!ReconnectServer());
    QCOMPARE(m_messages->texts(), QStringList{OtherBuildText(build + offset)});
    QCOMPARE(m_terminateRequests, 1);
    QVERIFY(!Connected);
}

// The reconnect window that meets a server of another build ends the
// program after that message alone: no offer of a manual attempt.
void TestReconnect::otherBuildEndsTheWindowAtOnce()
{
    const int build = ClientBuild;
    ClientBuild = build + 1;
    auto restore = qScopeGuard([build] { ClientBuild = build; });
    ShareDM1->ShareConn.Close();
    auto window = openWindow();
    runCountdown(*window);
    QCOMPARE(m_messages->texts(), QStringList{OtherBuildText(build + 1)});
    QCOMPARE(window->ReconnectResult, 2);
    QVERIFY(!window->isVisible());
    QVERIFY(m_terminateRequests >= 1);
}

void TestReconnect::countdownThenAutomaticAttempt()
{
    ShareDM1->ShareConn.Close();
    auto window = openWindow();
    QCOMPARE(window->Label2->text(), QStringLiteral("15"));
    QVERIFY(!window->BitBtn1->isEnabled());
    window->Timer1Timer();
    QCOMPARE(window->Label2->text(), QStringLiteral("14"));
    for (int i = 0; i < 14; ++i)
        window->Timer1Timer();
    QCOMPARE(window->Label2->text(), QStringLiteral("0"));
    QVERIFY(window->isVisible());
    QCOMPARE(window->ReconnectResult, 0);

    window->Timer1Timer(); // the sixteenth tick: the attempt
    QCOMPARE(window->ReconnectResult, 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("正在重新连接，请稍候......"));
    QVERIFY(m_messages->texts().isEmpty());
    QVERIFY(loggedInCallWorks());
}

void TestReconnect::closeIsRefusedWhileUndecided()
{
    auto window = openWindow();
    window->close();
    QVERIFY(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(window->ReconnectResult, 0);
}

void TestReconnect::exitDuringCountdown()
{
    auto window = openWindow();
    QTest::mouseClick(window->BitBtn3, Qt::LeftButton);
    QCOMPARE(window->ReconnectResult, 1);
    QCOMPARE(m_terminateRequests, 1);
    QVERIFY(!window->isVisible());
}

void TestReconnect::failedAutomaticAttemptThenNo()
{
    ServerPort = 1; // nothing listens there
    auto window = openWindow();
    m_messages->answerNext(ui::Answer::No);
    runCountdown(*window);
    QCOMPARE(m_messages->texts(),
             (QStringList{ConnectFailedText, QStringLiteral("自动连接服务器失败！是否手动连接服务器？")}));
    QCOMPARE(window->ReconnectResult, 2);
    QCOMPARE(m_terminateRequests, 1);
}

void TestReconnect::refusedAccountSetIsAFailedAttempt()
{
    AccountSetId = 999; // no such account set on the server
    auto window = openWindow();
    m_messages->answerNext(ui::Answer::Yes);
    runCountdown(*window);
    const QStringList texts = m_messages->texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY(!texts[0].isEmpty());
    QCOMPARE(texts[1], QStringLiteral("自动连接服务器失败！是否手动连接服务器？"));
    QCOMPARE(window->ReconnectResult, 0);
    QVERIFY(window->BitBtn1->isEnabled());

    // The manual attempt fails the same way and ends the program with no
    // further message of its own.
    m_messages->clear();
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{texts[0]});
    QCOMPARE(window->ReconnectResult, 2);
    QCOMPARE(m_terminateRequests, 1);
}

void TestReconnect::stoppedServerThenManualAttemptAfterRestart()
{
    m_server->stop();
    auto window = openWindow();
    m_messages->answerNext(ui::Answer::Yes);
    runCountdown(*window);
    QCOMPARE(m_messages->texts(),
             (QStringList{ConnectFailedText, QStringLiteral("自动连接服务器失败！是否手动连接服务器？")}));
    QVERIFY(window->BitBtn1->isEnabled());
    QCOMPARE(window->focusWidget(), window->BitBtn1);
    QCOMPARE(window->ReconnectResult, 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("正在重新连接，请稍候......"));
    QVERIFY(!Connected);

    // The server comes back (on a new port here); the manual attempt
    // reaches it and opens the account set again.
    QVERIFY(m_server->start());
    ServerPort = m_server->port();
    m_messages->clear();
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    QCOMPARE(window->ReconnectResult, 1);
    QVERIFY(!window->isVisible());
    QVERIFY(Connected);
    QCOMPARE(m_terminateRequests, 0);
    // The restarted server kept the session: the operator carries on.
    QVERIFY(loggedInCallWorks());
}

void TestReconnect::manualAttemptThatFailsEndsTheProgram()
{
    ServerPort = 1;
    auto window = openWindow();
    m_messages->answerNext(ui::Answer::Yes);
    runCountdown(*window);
    m_messages->clear();
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    // Only the reconnect's own message: its failure is not announced twice.
    QCOMPARE(m_messages->texts(), QStringList{ConnectFailedText});
    QCOMPARE(window->ReconnectResult, 2);
    QCOMPARE(m_terminateRequests, 1);
}

// 退出系统 in the reconnect window with a write unconfirmed, the server
// stopped rather than gone (it takes connections and never answers): the
// write is kept and named at once. Tried on that server again, it would
// hold the operator for the write's whole read time-out with nothing on
// the screen after he chose to leave.
void TestReconnect::exitKeepsWritesWithoutTryingTheServer()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ShareDM1->ShareConn.Close();
    ShareDM1->ShareConn.setPort(silent.serverPort());
    ShareDM1->ShareConn.Open();
    connection::SentWrite write;
    write.key = "0123456789abcdef0123456789abcdef";
    write.method = QStringLiteral("AA_Update1");
    write.body = "[]";
    write.readTimeoutMs = 2000;
    write.place = ShareDM1->ShareConn.writePlace();
    write.maybeSent = true;
    const QString what = QStringLiteral("房间 重连房");
    connection::UnsettledWrites::instance().handOver(write, what);

    auto window = openWindow();
    QTest::mouseClick(window->BitBtn3, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::UnconfirmedText({what})});
    QCOMPARE(m_terminateRequests, 1);
    QVERIFY2(!silent.waitForNewConnection(500), "the write was tried on the server that does not answer");
    QCOMPARE(connection::UnsettledWrites::instance().count(), 0);
    QDir kept(connection::KeptWritesFolder(AppDir));
    QCOMPARE(kept.entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);
    kept.removeRecursively();
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
