// 更换帐套 and 更换操作员 while the server is away, as a new user would try
// them. 更换操作员: the login dialog says that the server cannot be reached
// (not that the account set failed to load), and once the server is back
// its 刷新 reads the account sets and operators again, so that the operator
// logs in without ending the program. 更换帐套 says that the server cannot
// be reached and leaves the session as it was; pressed again once the
// server is back, it goes through.

#include "client/app/command_windows.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/dialogs/login_dialog.h"
#include "client/mainwindow/main_form.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

class TestServerAwayLogin : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginDialogWaitsForTheServer_data();
    void loginDialogWaitsForTheServer();

private:
    // The steps in the login dialog while, and after, the server is away.
    void stepsInDialog(TForm_XT_UserLogin* dialog, int awaySeconds);
};

void TestServerAwayLogin::initTestCase()
{
    if (!startSession())
        return;
    RegisterCommandWindows();
    if (!showMainWindow())
        return;
}

void TestServerAwayLogin::loginDialogWaitsForTheServer_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("awaySeconds");
    QTest::newRow("更换帐套, the server stopped for 20 s: pressed again once it is back") << "N227" << true << 20;
    QTest::newRow("更换操作员") << "N14" << false << 0;
}

void TestServerAwayLogin::stepsInDialog(TForm_XT_UserLogin* dialog, int awaySeconds)
{
    testsupport::TestServer& server = m_session->server();
    // A server still away is waited for; one back before the change has
    // its lists read at once.
    if (!server.isRunning()) {
        const QStringList said = m_messages->texts();
        QVERIFY2(said.contains(ConnectFailedText), qPrintable(said.join('|')));
        QVERIFY2(!said.contains(QStringLiteral("加载帐套失败！")), qPrintable(said.join('|')));
        QCOMPARE(dialog->BoxOp->count(), 1); // its blank entry only

        // The server comes back after a while, on the port it had (or the
        // client is told the new one, as an office would retype it).
        QTest::qWait(awaySeconds * 1000);
        QVERIFY(server.start());
        ServerPort = server.port();
        m_messages->clear();
        QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton); // <<刷新
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    }
    QCOMPARE(dialog->BoxAccount->currentText(), server.accountSetName());
    const int admin = dialog->BoxOp->findData(int(server.adminStaffId()));
    QVERIFY(admin > 0);
    dialog->BoxOp->setCurrentIndex(admin);
    dialog->MaskEdit1->setText(server.adminPassword());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY2(!dialog->isVisible(), qPrintable(m_messages->texts().join('|')));
}

void TestServerAwayLogin::loginDialogWaitsForTheServer()
{
    QFETCH(QString, item);
    QFETCH(bool, asks);
    QFETCH(int, awaySeconds);
    if (asks)
        m_messages->answerNext(ui::Answer::Yes);
    m_session->server().stop();

    if (item == QLatin1String("N227")) {
        bool shown = false;
        {
            QObject context;
            testsupport::whenShown<TForm_XT_UserLogin>(
                [&](TForm_XT_UserLogin* dialog) {
                    shown = true;
                    dialog->done(0);
                },
                &context);
            m_main->menuItem(item)->trigger();
        }
        QVERIFY(!shown);
        QVERIFY2(m_messages->texts().contains(ConnectFailedText), qPrintable(m_messages->texts().join('|')));
        QVERIFY(LoggedIn);
        QTest::qWait(awaySeconds * 1000);
        testsupport::TestServer& server = m_session->server();
        QVERIFY(server.start());
        ServerPort = server.port();
        m_messages->clear();
        m_messages->answerNext(ui::Answer::Yes);
    }

    bool reached = false;
    QObject context;
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            reached = true;
            stepsInDialog(dialog, awaySeconds);
            if (dialog->isVisible())
                dialog->done(0); // failed: end the dialog instead of waiting
        },
        &context);
    m_main->menuItem(item)->trigger();
    QVERIFY(reached);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, int(m_session->server().adminStaffId()));
    // The session on the server holds him: a logged-in read is answered.
    QVERIFY(serverAnswered());
}

QTEST_MAIN(TestServerAwayLogin)
#include "tst_server_away_login.moc"
