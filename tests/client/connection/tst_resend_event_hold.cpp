// What the operator does while a write whose reply was lost is sent again
// (the server killed right after its commit, so no answer comes): Esc, a
// click on the tab's "X" and Alt+F4, in a list's batch (作废 in 单据查询),
// in receipt entry and in a settings window. Nothing of it may close or
// free the window whose call waits: the program goes on, the window tells
// the outcome, and the key and the click are dropped, never carried out
// when the wait ends. Alt+F4 is the way out of a wait: it asks
// "是否确定退出系统？" at once, during the wait; answered no, the wait goes
// on, and the question never comes back by itself after it.

#include "client/app/command_windows.h"
#include "client/common/globals.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/entry/entry_steps.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client/receipts/lists/history_forms.h"
#include "client/system/my_config.h"
#include "client/widgets/batch_runner.h"
#include "client_support/keep_alive_tick.h"
#include "client_support/failure_box.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

enum class Window
{
    BillQuery, // 作废 of the ticked receipt in 单据查询
    Entry,     // 保存 of a new receipt in 单据录入
    MyConfig,  // 保存 in 我的设置
};
enum class Input
{
    Escape,
    TabClose, // the "X" at the right of the tab strip
    AltF4,    // the window system asks the active window to close
};

const QString kExitQuestion = QStringLiteral("是否确定退出系统？");

// Runs `act` once, from the event loop of the wait, when the busy hint has
// painted the resend's text: what the operator does while reading it.
class DuringTheWait : public QObject
{
public:
    explicit DuringTheWait(std::function<void()> act) : m_act(std::move(act))
    {
        Form_XT_MyHint->installEventFilter(this);
    }
    ~DuringTheWait() override
    {
        if (Form_XT_MyHint)
            Form_XT_MyHint->removeEventFilter(this);
    }
    bool acted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_posted &&
            Form_XT_MyHint->StaticText1->text() == TForm_main::kResendWaitText) {
            m_posted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    acted = true;
                    m_act();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_act;
    bool m_posted = false;
};

// Lets the event loop carry out what waits in it, deferred deletions too.
void runEventLoop()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Input)

class TestResendEventHold : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void inputDuringTheResend_data();
    void inputDuringTheResend();

private:
    void press(Input input, QWidget* active);
    int m_serial = 0;
};

void TestResendEventHold::initTestCase()
{
    qputenv("LISHU_NO_DESKTOP_OPEN", "1");
    if (!startSession())
        return;
    OperatorName = m_session->server().adminName();
    testsupport::useEntrySettings();
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage,fz_amt",
                                       "'R301','C栋301','cd301',40,600"),
             QString());
    RegisterCommandWindows();
    if (!showMainWindow())
        return;
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    // The client gives up on a lost answer sooner than an office's would.
    ShareDM1->ShareConn.setResendWindowMs(1500);
}

void TestResendEventHold::cleanupTestCase()
{
    qunsetenv("LISHU_FAILPOINT");
    SessionTest::cleanupTestCase();
}

void TestResendEventHold::inputDuringTheResend_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<Input>("input");
    const struct
    {
        const char* name;
        Window window;
    } windows[] = {{"单据查询 作废", Window::BillQuery},
                   {"单据录入 保存", Window::Entry},
                   {"我的设置 保存", Window::MyConfig}};
    const struct
    {
        const char* name;
        Input input;
    } inputs[] = {{"Esc", Input::Escape}, {"the tab's X", Input::TabClose}, {"Alt+F4", Input::AltF4}};
    for (const auto& w : windows)
        for (const auto& i : inputs)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(w.name, i.name))) << w.window << i.input;
}

// What the operator does, as the window system hands it to the program.
void TestResendEventHold::press(Input input, QWidget* active)
{
    switch (input) {
    case Input::Escape:
        // The busy hint, shown meanwhile, is a window of its own: the key
        // goes to the window the operator was working in.
        QApplication::setActiveWindow(active->window());
        active->setFocus();
        QTest::keyClick(active, Qt::Key_Escape);
        break;
    case Input::TabClose:
        QTest::mouseClick(m_main->SpdClose, Qt::LeftButton);
        break;
    case Input::AltF4:
        QCoreApplication::postEvent(active->window()->windowHandle(), new QCloseEvent);
        break;
    }
}

void TestResendEventHold::inputDuringTheResend()
{
    QFETCH(Window, window);
    QFETCH(Input, input);
    const bool closeAsks = input == Input::AltF4;
    // The window whose call waits, and the one Alt+F4 goes to.
    QPointer<QWidget> waiting;
    QPointer<QWidget> closes;
    bool outcomeTold = false;
    bool exitAskedBeforeTheCallReturned = false;
    const auto pressDuringTheWait = [&](QWidget* active) {
        closes = active->window();
        return std::make_unique<DuringTheWait>([this, input, active] { press(input, active); });
    };

    switch (window) {
    case Window::BillQuery: {
        listtest::Bill bill;
        bill.code = QStringLiteral("EH%1").arg(++m_serial, 4, 10, QLatin1Char('0'));
        QVERIFY(listtest::saveReceipt(bill) > 0);
        m_main->runCommand(QStringLiteral("N20"));
        TForm_SS_History* w = nullptr;
        for (QMdiSubWindow* child : m_main->childWindows())
            if (auto* h = qobject_cast<TForm_SS_History*>(child->widget()))
                w = h;
        QVERIFY(w);
        waiting = w;
        QTRY_VERIFY(testsupport::rowWithCode(w->ListView1, bill.code));
        QTreeWidgetItem* row = testsupport::rowWithCode(w->ListView1, bill.code);
        w->ListView1->clearChecks();
        w->ListView1->selectRow(row);
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        w->ListView1->setFocus();
        restartServer("write-after-commit");
        m_messages->answerNext({ui::Answer::Yes, ui::Answer::No});
        if (closeAsks)
            m_messages->answerNext(ui::Answer::No);
        testsupport::FailureBox box;
        {
            auto during = pressDuringTheWait(w->ListView1);
            w->N18Click();
            QVERIFY(during->acted);
        }
        exitAskedBeforeTheCallReturned = m_messages->texts().contains(kExitQuestion);
        outcomeTold = box.text == bill.code + QStringLiteral("：") + widgets::kBatchRowUnknownText;
        break;
    }
    case Window::Entry: {
        m_main->runCommand(QStringLiteral("N19"));
        QVERIFY(m_main->BillEntryForm);
        auto* entry = qobject_cast<TForm_SS_Sale*>(m_main->BillEntryForm->widget());
        QVERIFY(entry);
        waiting = entry;
        ReceiptEntryFrame* frame = entry->ShowDetailFrame;
        frame->BitBtn4Click(); // 新单
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        testsupport::pickRoom(frame, QStringLiteral("R301"));
        restartServer("write-after-commit");
        m_messages->answerNext(ui::Answer::No);
        {
            auto during = pressDuringTheWait(frame->BitBtn1);
            QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
            QVERIFY(during->acted);
        }
        exitAskedBeforeTheCallReturned = m_messages->texts().contains(kExitQuestion);
        outcomeTold = m_messages->texts().contains(connection::kOutcomeUnknownText);
        break;
    }
    case Window::MyConfig: {
        bool ran = false;
        QObject context;
        testsupport::whenModal<TForm_XT_MyConfig>(
            [&](TForm_XT_MyConfig* dialog) {
                ran = true;
                waiting = dialog;
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                dialog->Edit1->setText(QString::number(10 + ++m_serial));
                dialog->Edit1->setFocus();
                restartServer("write-after-commit");
                if (closeAsks)
                    m_messages->answerNext(ui::Answer::No);
                {
                    auto during = pressDuringTheWait(dialog->Edit1);
                    dialog->BitBtn1Click();
                    QVERIFY(during->acted);
                }
                exitAskedBeforeTheCallReturned = m_messages->texts().contains(kExitQuestion);
                outcomeTold = m_messages->texts().contains(connection::kOutcomeUnknownText);
                // Still open to tell the outcome and to be closed by the operator.
                QVERIFY(dialog->isVisible());
                runEventLoop();
                // Alt+F4, answered no, closed nothing: the dialog is still open.
                QVERIFY(dialog->isVisible());
                dialog->BitBtn2->click();
            },
            &context);
        m_main->runCommand(QStringLiteral("N120"));
        QVERIFY(ran);
        break;
    }
    }
    QVERIFY2(outcomeTold, qPrintable(m_messages->texts().join(QStringLiteral(" | "))));
    QCOMPARE(exitAskedBeforeTheCallReturned, closeAsks);
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());

    runEventLoop();
    QVERIFY(m_main->isVisible());
    if (window != Window::MyConfig) {
        // The key and the click were dropped: the window is still there.
        QVERIFY(waiting);
        QVERIFY(waiting->isVisible());
    }
    // Nothing pressed during the wait comes back once it has ended.
    QTest::qWait(200);
    runEventLoop();
    QCOMPARE(m_messages->texts().count(kExitQuestion), closeAsks ? 1 : 0);
    if (closes && closes != m_main.get() && window != Window::MyConfig)
        QVERIFY(closes->isVisible());
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    // The write is settled once the server answers.
    testsupport::keepAliveTick(*m_main);
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    m_main->CloseAllChildren();
    runEventLoop();
}

QTEST_MAIN(TestResendEventHold)
#include "tst_resend_event_hold.moc"
