// The operator ends the program from a dialog that the main window's first
// showing brings up (the reconnect dialog of its first keep-alive, the
// re-login dialog of a session the server dropped meanwhile): the program
// ends there, without entering its event loop, and he is asked no more.

#include "client/app/startup.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/login_request.h"
#include "client/connection/server_methods_client.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client/mainwindow/main_form.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using testsupport::whenShown;

class TestFirstShowExit : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void endedFromAFirstShowDialog_data();
    void endedFromAFirstShowDialog();
    void cleanupTestCase();
};

void TestFirstShowExit::endedFromAFirstShowDialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("重新连接服务器") << "reconnect";
    QTest::newRow("重新登录") << "relogin";
}

void TestFirstShowExit::endedFromAFirstShowDialog()
{
    QFETCH(QString, dialog);
    ResetApplicationTerminate();
    int ends = 0;
    SetTerminateHandler([&] { ++ends; });

    QObject watch;
    int reconnects = 0;
    int logins = 0;
    // Every dialog that comes is answered with the end of the program, so
    // that a second one would be counted rather than wait.
    std::function<void()> answerReconnect = [&] {
        whenShown<TForm_XT_RepeatLinkSrv>(
            [&](TForm_XT_RepeatLinkSrv* box) {
                ++reconnects;
                box->BitBtn3->click();
                answerReconnect();
            },
            &watch);
    };
    std::function<void()> answerLogin = [&] {
        whenShown<TForm_XT_UserLogin>(
            [&](TForm_XT_UserLogin* box) {
                ++logins;
                m_messages->answerNext(ui::Answer::Yes); // 是否确定退出？
                box->BitBtn2Click();
                answerLogin();
            },
            &watch);
    };
    answerReconnect();
    answerLogin();
    if (dialog == QLatin1String("reconnect"))
        m_session->server().stop();
    else
        RequireServerProxy().XT_LoginUser(LogoutRequest());

    // A loop entered by mistake is left again after a while: the case
    // fails rather than hang.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(0); });
    guard.start(30000);
    bool looped = true;
    {
        TForm_main window;
        looped = RunMainWindow(window);
    }
    guard.stop();
    SetTerminateHandler({});
    const bool restarted = dialog != QLatin1String("reconnect") || m_session->server().start();
    QVERIFY(restarted);

    QVERIFY(!looped);
    QVERIFY(ApplicationTerminateRequested());
    QCOMPARE(ends, 1);
    QCOMPARE(reconnects, dialog == QLatin1String("reconnect") ? 1 : 0);
    QCOMPARE(logins, dialog == QLatin1String("relogin") ? 1 : 0);
    ResetApplicationTerminate();
    QVERIFY(m_session->loginAsAdministrator());
}

void TestFirstShowExit::cleanupTestCase()
{
    ResetApplicationTerminate();
    SessionTest::cleanupTestCase();
}

QTEST_MAIN(TestFirstShowExit)
#include "tst_first_show_exit.moc"
