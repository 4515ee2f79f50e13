// Work goes on across what happens to the session on the server: a
// restarted server (the keep-alive finds it, the reconnect resumes the
// same operator without a login), a session dropped after its idle
// time-out or logged out (any call, the keep-alive included, brings up the
// login dialog with the operator filled in, and the call goes on after the
// login), and an idle lock undone after the session expired. After each,
// the windows are as they were, a list pages and a receipt saves.

#include "client/app/command_windows.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/login_request.h"
#include "client/connection/query.h"
#include "client/connection/server_methods_client.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client/import/data_import_wizard.h"
#include "client/import/receipt_import_wizard.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/page_control.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client/widgets/paged_list.h"
#include "client_support/keep_alive_tick.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using testsupport::whenShown;

namespace {

const QStringList kShortTimeout{QStringLiteral("--session-timeout"), QStringLiteral("2")};
const qint64 kShortTimeoutMs = 2000;

} // namespace

class TestSessionResume : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void initTestCase();

    void restartedServerResumesWithoutLogin();
    void droppedSessionAsksForLogin_data();
    void droppedSessionAsksForLogin();
    void unlockAfterExpiryLogsInAgain();
    void importHoldsTheTimersThroughARelogin_data();
    void importHoldsTheTimersThroughARelogin();

private:
    // Restarts the server with these serve arguments, on the same port
    // when it can (otherwise the client reconnects to the new one).
    void restartWith(const QStringList& args);
    // Waits, without a call, until the session has been idle longer than the
    // short time-out: measured from the restart (no call since), not counted.
    void idlePastTimeout();
    TForm_AA_Adr* roomList() const;
    TForm_SS_Sale* entryWindow() const;
    QStringList tabTexts() const;
    // The work of an operator after the session came back: the room list
    // pages forward and back, and a receipt for room R201 saves.
    void workGoesOn();

    QElapsedTimer m_sinceLastCall;
};

void TestSessionResume::initTestCase()
{
    if (!startSession())
        return;
    RegisterCommandWindows();
    if (!showMainWindow())
        return;
    // More rooms than one page holds: the page size is the account set's,
    // read by the main window's first showing.
    QVERIFY(PageSize > 0);
    for (int i = 1; i <= PageSize + 5; ++i)
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,fz_amt",
                                           QStringLiteral("'R%1','R%1','r%1',800").arg(200 + i)),
                 QString());
    m_main->runCommand(QStringLiteral("N19"));
    m_main->runCommand(QStringLiteral("N25"));
    QVERIFY(entryWindow());
    QVERIFY(roomList());
}

void TestSessionResume::restartWith(const QStringList& args)
{
    testsupport::TestServer& server = m_session->server();
    server.setServeArgs(args);
    QVERIFY(server.restart());
    if (ServerPort != server.port()) {
        ServerPort = server.port();
        QVERIFY(ReconnectServer());
    }
    m_sinceLastCall.start();
}

void TestSessionResume::idlePastTimeout()
{
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    while (m_sinceLastCall.elapsed() < kShortTimeoutMs + 1000)
        QTest::qWait(100);
}

TForm_AA_Adr* TestSessionResume::roomList() const
{
    for (QMdiSubWindow* child : m_main->childWindows())
        if (auto* form = qobject_cast<TForm_AA_Adr*>(child->widget()))
            return form;
    return nullptr;
}

TForm_SS_Sale* TestSessionResume::entryWindow() const
{
    for (QMdiSubWindow* child : m_main->childWindows())
        if (auto* form = qobject_cast<TForm_SS_Sale*>(child->widget()))
            return form;
    return nullptr;
}

QStringList TestSessionResume::tabTexts() const
{
    QStringList out;
    for (int i = 0; i < m_main->PageControlEx->count(); ++i)
        out << m_main->PageControlEx->tabText(i);
    return out;
}

void TestSessionResume::workGoesOn()
{
    widgets::TPagedList* list = roomList()->List;
    list->SpBtFirstClick();
    QCOMPARE(list->curPage(), 1);
    QTest::mouseClick(list->SpBtNext, Qt::LeftButton);
    QCOMPARE(list->curPage(), 2);
    QCOMPARE(list->ListView1->topLevelItemCount(), 5);
    list->SpBtFirstClick();
    QCOMPARE(list->ListView1->topLevelItemCount(), PageSize);

    TransferAdrName = QStringLiteral("R201");
    m_main->ClickBillEntryMenuItem(1);
    TFrame_SS_Sale_ShowDetail1* frame = entryWindow()->ShowDetailFrame;
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("R201"));
    frame->Edit12->setText(QStringLiteral("20"));
    frame->CheckBox1->setChecked(false); // no preview: this program folder has no templates
    frame->BitBtn1Click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    // The save reads the reminder counters again once its command has run:
    // that call belongs to this work, not to the idle time that follows.
    QCoreApplication::processEvents();
}

void TestSessionResume::restartedServerResumesWithoutLogin()
{
    const QStringList tabs = tabTexts();
    QObject watch; // ends the watches with this test
    bool loginShown = false;
    whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            loginShown = true;
            dialog->reject();
        },
        &watch);

    // The keep-alive finds the stopped server; the reconnect window reaches
    // it again once it is back, and the operator carries on.
    m_session->server().stop();
    bool reconnectShown = false;
    whenShown<TForm_XT_RepeatLinkSrv>(
        [&](TForm_XT_RepeatLinkSrv* dialog) {
            reconnectShown = true;
            QVERIFY(m_session->server().start());
            ServerPort = m_session->server().port();
            dialog->Countdown = 0;
            dialog->Timer1Timer(); // reconnect now rather than in 15 seconds
        },
        &watch);
    testsupport::keepAliveTick(*m_main);
    QVERIFY(reconnectShown);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(m_main->MailTM->isActive());

    // A restart the keep-alive did not see: the next call simply goes on.
    QVERIFY(m_session->server().restart());
    ServerPort = m_session->server().port();
    QVERIFY(ReconnectServer());

    workGoesOn();
    QVERIFY(!loginShown);
    QCOMPARE(tabTexts(), tabs);
}

void TestSessionResume::droppedSessionAsksForLogin_data()
{
    QTest::addColumn<QString>("how");     // expired | loggedout
    QTest::addColumn<QString>("trigger"); // keepalive | page
    // A logged-out session still answers the keep-alive, so only a data
    // call finds it.
    QTest::newRow("expired, found by the keep-alive") << "expired"
                                                      << "keepalive";
    QTest::newRow("expired, found by a list page") << "expired"
                                                   << "page";
    QTest::newRow("logged out, found by a list page") << "loggedout"
                                                      << "page";
}

void TestSessionResume::droppedSessionAsksForLogin()
{
    QFETCH(QString, how);
    QFETCH(QString, trigger);
    const QStringList tabs = tabTexts();
    const int operatorId = OperatorId;
    QObject watch;

    if (how == QLatin1String("expired")) {
        restartWith(kShortTimeout);
        idlePastTimeout();
    } else {
        RequireServerProxy().XT_LoginUser(LogoutRequest());
    }

    int shown = 0;
    whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            ++shown;
            QCOMPARE(dialog->LoginMode, 5);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("重新登录"));
            QCOMPARE(dialog->BoxOp->currentText(), OperatorName);
            QCOMPARE(dialog->BoxOp->currentData().toInt(), operatorId);
            QVERIFY(!dialog->BoxOp->isEnabled());
            QCOMPARE(dialog->BoxAccount->currentText(), AccountSetName);
            // The idle lock waits; the keep-alive asks on, off the main thread.
            QVERIFY(!m_main->LockTM->isActive());
            dialog->MaskEdit1->setText(m_session->server().adminPassword());
            QTest::keyClick(dialog->MaskEdit1, Qt::Key_Return);
        },
        &watch);

    widgets::TPagedList* list = roomList()->List;
    if (trigger == QLatin1String("keepalive")) {
        testsupport::keepAliveTick(*m_main);
    } else {
        list->SpBtFirstClick();
        QTest::mouseClick(list->SpBtNext, Qt::LeftButton);
        // The refused page was read again after the login.
        QCOMPARE(list->curPage(), 2);
        QCOMPARE(list->ListView1->topLevelItemCount(), 5);
    }
    QCOMPARE(shown, 1);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, operatorId);
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(tabTexts(), tabs);

    // Back to the ordinary time-out for the rest of the work.
    restartWith({});
    workGoesOn();
    QCOMPARE(shown, 1);
}

void TestSessionResume::unlockAfterExpiryLogsInAgain()
{
    const QStringList tabs = tabTexts();
    QObject watch;
    restartWith(kShortTimeout);
    bool unlocked = false;
    whenShown<TForm_XT_UserLogin>(
        [&](TForm_XT_UserLogin* dialog) {
            QCOMPARE(dialog->LoginMode, 3);
            // The operator is away longer than the server keeps the session.
            idlePastTimeout();
            dialog->MaskEdit1->setText(m_session->server().adminPassword());
            dialog->BitBtn1Click();
            unlocked = dialog->result() == QDialog::Accepted;
        },
        &watch);
    m_main->N15Click();
    QVERIFY(unlocked);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(LoggedIn);
    QVERIFY(m_main->MailTM->isActive());
    QCOMPARE(tabTexts(), tabs);

    restartWith({});
    workGoesOn();
}

// Neither import wizard has the keep-alive or the idle lock come over it,
// not even after the session was lost and the operator logged in again
// inside it; both run again once the wizard is closed.
void TestSessionResume::importHoldsTheTimersThroughARelogin_data()
{
    QTest::addColumn<QString>("wizard");
    QTest::newRow("数据导入") << "data";
    QTest::newRow("导入收据") << "receipts";
}

void TestSessionResume::importHoldsTheTimersThroughARelogin()
{
    QFETCH(QString, wizard);
    QVERIFY(m_main->MailTM->isActive());
    QObject watch;
    bool shown = false;
    bool timersBefore = true;
    bool timersAfter = true;
    bool relogged = false;
    const auto inWizard = [&](QDialog* dialog) {
        shown = true;
        // The idle lock waits for the import; the keep-alive asks on, off
        // the main thread, and opens nothing over the import's window.
        timersBefore = m_main->LockTM->isActive() || !m_main->MailTM->isActive();
        RequireServerProxy().XT_LoginUser(LogoutRequest());
        whenShown<TForm_XT_UserLogin>(
            [&](TForm_XT_UserLogin* login) {
                QCOMPARE(login->LoginMode, 5);
                login->MaskEdit1->setText(m_session->server().adminPassword());
                login->BitBtn1Click();
                relogged = login->result() == QDialog::Accepted;
            },
            &watch);
        RunDataSetQuery(0, QStringLiteral("aa_adr a"), QStringLiteral("adrid"), QStringLiteral("adrid"), 1,
                        QStringLiteral("adrid<0"));
        timersAfter = m_main->LockTM->isActive() || !m_main->MailTM->isActive();
        dialog->reject();
    };
    if (wizard == QLatin1String("data")) {
        whenShown<importing::TForm_AA_InToData_Excel3>(inWizard, &watch);
        m_main->runCommand(QStringLiteral("N30"));
    } else {
        whenShown<importing::TForm_AA_InToData_Excel1>(inWizard, &watch);
        m_main->N19Click();
        entryWindow()->SpeedButton3->click();
    }
    QVERIFY(shown);
    QVERIFY(relogged);
    QVERIFY(!timersBefore);
    QVERIFY(!timersAfter);
    QVERIFY(m_main->MailTM->isActive());
    QVERIFY(m_main->LockTM->isActive());
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

QTEST_MAIN(TestSessionResume)
#include "tst_session_resume.moc"
