// The busy display that a worker's step puts over its window, switched on
// and off through synchronised calls from the worker.
#include "client/connection/sync_call.h"
#include "platform/ui/busy_overlay.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <atomic>

namespace {

// A dialog with its own busy switch, as the connection dialog has.
class Dialog : public QWidget
{
public:
    Dialog()
    {
        setObjectName("Frm_Clt_ConCfg");
        resize(600, 400);
        button = new QPushButton("确定", this);
        button->setObjectName("BitBtn1");
        button->setGeometry(10, 10, 80, 30);
    }
    // Gives the worker a member method to wrap, with the dialog itself as the window to cover.
    void SetBusy(bool busy, QString text) { SetBusyDisplay(this, busy, text); }
    QPushButton* button;
};

} // namespace

// At most one display exists at a time, held in the globals BusyWindow and BusyCover, and
// switching it also disables or enables menus of the main window. The cases share that window, so
// each must leave the menus enabled.
class TestBusyDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void workerSwitchesDisplayOnAndOff();
    void animationSteps_data();
    void animationSteps();
    void coverTakesTheMouse();
    void smallWindowShrinksThePanel_data();
    void smallWindowShrinksThePanel();
    void tabWindowIsCoveredWithTheMainWindow();
    void closeButtonHidesAndEnablesMenus();
    void offWithoutDisplayOnlyEnablesMenus();

private:
    QMainWindow* m_main = nullptr;
    QAction* m_deep = nullptr;
};

void TestBusyDisplay::initTestCase()
{
    m_main = new QMainWindow;
    m_main->setObjectName("Form_main");
    QMenu* system = m_main->menuBar()->addMenu("系统");
    QMenu* tools = system->addMenu("工具");
    QMenu* more = tools->addMenu("更多");
    more->addAction("刷新视图");
    m_deep = more->menuAction(); // the third level: bar item, its sub-item, theirs
    m_main->resize(900, 600);
    m_main->show();
}

void TestBusyDisplay::cleanupTestCase()
{
    delete m_main;
}

void TestBusyDisplay::cleanup()
{
    // A failed check leaves its case early, perhaps with the display on. Switching off without
    // naming a window clears it for the next case.
    SetBusyDisplay(nullptr, false, QString());
}

void TestBusyDisplay::workerSwitchesDisplayOnAndOff()
{
    Dialog dialog;
    dialog.show();
    std::atomic<int> phase{0};
    // `phase` leads the two threads through the case: the worker sets 1 once the display is on and
    // then waits, the main thread sets 2 after its checks, and the worker sets 3 once the display
    // is off.
    QThread* worker = QThread::create([&] {
        TMySyncProcedure2<bool, QString> on(&dialog, &Dialog::SetBusy, true,
                                            QStringLiteral("正在连接服务器，请稍候......"));
        Synchronize(on);
        phase = 1;
        while (phase == 1)
            QThread::msleep(5);
        TMySyncProcedure2<bool, QString> off(&dialog, &Dialog::SetBusy, false, QString());
        Synchronize(off);
        phase = 3;
    });
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(phase.load(), 1, 10000);

    QVERIFY(BusyWindow && BusyCover);
    QCOMPARE(BusyWindow->parentWidget(), &dialog);
    QCOMPARE(BusyCover->parentWidget(), &dialog);
    QVERIFY(BusyWindow->isVisible() && BusyCover->isVisible());
    // Both widgets cover the dialog, but only BusyWindow shows the panel with the text.
    QVERIFY(BusyWindow->GridPanel1->isVisible());
    QVERIFY(!BusyCover->GridPanel1->isVisible());
    QCOMPARE(BusyWindow->LB_Content->text(), QString("正在连接服务器，请稍候......"));
    QCOMPARE(BusyWindow->geometry(), dialog.rect());
    QVERIFY(BusyWindow->Timer_Run->isActive());
    QCOMPARE(BusyWindow->Timer_Run->interval(), 500);
    QVERIFY(BusyWindow->AID_Content->isAnimating());
    QVERIFY(!m_deep->isEnabled()); // three levels deep in the main window's menus

    // This pointer turns null only when the object is destroyed, so the later check proves that
    // the display was freed and not merely forgotten by the global.
    QPointer<TFrm_WaitLoading1> box = BusyWindow.data();
    phase = 2;
    QTRY_COMPARE_WITH_TIMEOUT(phase.load(), 3, 10000);
    worker->wait();
    delete worker;
    QVERIFY(box.isNull());
    QVERIFY(!BusyWindow && !BusyCover);
    QVERIFY(m_deep->isEnabled());
}

void TestBusyDisplay::animationSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    // The six full stops given by the caller are dropped and counted anew: one more at each step
    // up to six, after which the seventh step is back to one.
    QTest::newRow("caller's full stops give way to one")
        << "正在连接服务器，请稍候......"
        << QStringList{"正在连接服务器，请稍候.",     "正在连接服务器，请稍候..",
                       "正在连接服务器，请稍候...",   "正在连接服务器，请稍候....",
                       "正在连接服务器，请稍候.....", "正在连接服务器，请稍候......",
                       "正在连接服务器，请稍候."};
    QTest::newRow("text without full stops") << "请稍候" << QStringList{"请稍候.", "请稍候.."};
    // All full stops are removed, not just those at the end: "16.0" becomes "160" before the step
    // adds its own.
    QTest::newRow("full stop inside is lost") << "正在升级到16.0" << QStringList{"正在升级到160."};
    QTest::newRow("empty text stays empty") << "" << QStringList{"", ""};
}

void TestBusyDisplay::animationSteps()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    Dialog dialog;
    dialog.show();
    dialog.SetBusy(true, text);
    QVERIFY(BusyWindow);
    // Left running, the 500 ms timer could slip in an extra step between two comparisons.
    BusyWindow->Timer_Run->stop(); // the steps are driven here, one by one
    for (const QString& expected : steps) {
        BusyWindow->Timer_RunTimer();
        QCOMPARE(BusyWindow->LB_Content->text(), expected);
    }
}

void TestBusyDisplay::coverTakesTheMouse()
{
    Dialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    int clicks = 0;
    connect(dialog.button, &QPushButton::clicked, [&] { ++clicks; });
    // Shows that the button can be clicked at all, so that being covered is the only reason it is
    // out of reach later.
    QTest::mouseClick(dialog.button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    dialog.SetBusy(true, "请稍候");
    QCOMPARE(dialog.childAt(dialog.button->geometry().center()) == dialog.button, false);
    QWidget* top = dialog.childAt(dialog.button->geometry().center());
    // childAt returns the innermost widget at the point, which may be the display or something
    // inside it.
    QVERIFY(top == BusyWindow.data() || BusyWindow->isAncestorOf(top));
    dialog.SetBusy(false, QString());
    QCOMPARE(dialog.childAt(dialog.button->geometry().center()), dialog.button);
}

void TestBusyDisplay::smallWindowShrinksThePanel_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("panel");
    QTest::newRow("large enough keeps the design size") << QSize(600, 400) << QSize(450, 180);
    // The client height of 150 is less than the panel's 180, so the height becomes 150 / 2 = 75
    // and the width stays.
    QTest::newRow("too low: half the client height") << QSize(600, 150) << QSize(450, 75);
    // 400 is narrower than the panel's 450. The width becomes four fifths of the client's, 320,
    // and the height four fifths of the design height, 180 * 4 / 5 = 144.
    QTest::newRow("too narrow: four fifths") << QSize(400, 400) << QSize(320, 144);
    // Both rules apply, but the result is 144 and not 75: the width rule sets the height from the
    // design size again.
    QTest::newRow("too low and too narrow: the width rule wins") << QSize(400, 150) << QSize(320, 144);
}

void TestBusyDisplay::smallWindowShrinksThePanel()
{
    QFETCH(QSize, client);
    QFETCH(QSize, panel);
    Dialog dialog;
    dialog.resize(client);
    dialog.show();
    dialog.SetBusy(true, "请稍候");
    QCOMPARE(BusyWindow->GridPanel1->size(), panel);
    // The panel stands in the middle of the covered window.
    QCOMPARE(BusyWindow->GridPanel1->pos(),
             QPoint((client.width() - panel.width()) / 2, (client.height() - panel.height()) / 2));
}

void TestBusyDisplay::tabWindowIsCoveredWithTheMainWindow()
{
    auto* tabs = new QTabWidget(m_main);
    m_main->setCentralWidget(tabs);
    auto* page = new QWidget;
    // Far smaller than the panel, so the size check below would fail if the shrinking went by the
    // page instead of the main window.
    page->resize(100, 100);
    tabs->addTab(page, "房间目录      ");
    SetBusyDisplay(page, true, "正在加载数据，请稍候......");
    QCOMPARE(BusyWindow->parentWidget(), m_main);
    QCOMPARE(BusyCover->parentWidget(), m_main);
    QCOMPARE(BusyWindow->GridPanel1->size(), QSize(450, 180)); // no shrinking over the main window
    SetBusyDisplay(page, false, QString());
    // The main window gives up the tabs and their page, so later cases find it without a central
    // widget.
    m_main->setCentralWidget(nullptr);
}

void TestBusyDisplay::closeButtonHidesAndEnablesMenus()
{
    Dialog dialog;
    dialog.show();
    dialog.SetBusy(true, "正在退出系统，请稍候......");
    QVERIFY(!m_deep->isEnabled());
    // The button only hides the display and enables the menus again; the freeing is left to the
    // switch-off that the running step makes later.
    QTest::mouseClick(BusyWindow->SpeedButton1, Qt::LeftButton);
    QVERIFY(BusyWindow && BusyCover); // hidden, not freed: the step goes on
    QVERIFY(!BusyWindow->isVisible() && !BusyCover->isVisible());
    QVERIFY(m_deep->isEnabled());
    QCOMPARE(BusyWindow->SpeedButton1->text(), QString("X"));
    dialog.SetBusy(false, QString());
    QVERIFY(!BusyWindow && !BusyCover);
    QVERIFY(m_deep->isEnabled());
}

void TestBusyDisplay::offWithoutDisplayOnlyEnablesMenus()
{
    // Disabled by hand, with no display on, so only the switch-off itself can enable it again.
    m_deep->setEnabled(false);
    Dialog dialog;
    dialog.SetBusy(false, QString());
    QVERIFY(m_deep->isEnabled());
    QVERIFY(!BusyWindow && !BusyCover);
}

QTEST_MAIN(TestBusyDisplay)
#include "tst_sync_call_busy.moc"
