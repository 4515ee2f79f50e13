#pragma once
// TForm_main (global Form_main, object name "Form_main"): the one main
// window after login. From top to bottom: the menu bar MainMenu1, the
// toolbar ToolBar1 with its context menu PopupMenu1 ("刷新"), the tab strip
// PageControlEx, the MDI area where every business window opened as a tab
// window lives, and the status bar StatusBar1 with five panels.
//
// A tab and its window belong together through the caption rule: the tab of
// a window captioned C reads C followed by six blanks, the receipt-entry
// window's tab reads exactly "单据录入". Selecting a tab brings its window
// forward; activating a window selects its tab; a double click on the strip
// or the "X" on the selected tab closes the active window, never "单据录入".
//
// Two timers run while an operator works: MailTM, the keep-alive (EchoString every 30 s; the
// notice count is read at the first showing and by 刷新 only; a lost connection opens the reconnect dialog, a
// session the server no longer knows the login dialog, as for every call), and LockTM, which locks the
// session once the operator has given the program no input for IdleLockMinutes. Both start after the first
// showing.

#include "client/common/main_tabs.h"
#include "client/mainwindow/main_commands.h"
#include "platform/dataset/client_dataset.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>

#include "client/connection/write_action.h"

namespace connection {
struct SettledWrite;
class KeepAlive;
}

class InputIdleMonitor;
class MainPageControl;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QToolButton;
class TForm_XT_MyHint;
namespace common {
class ExportProgress;
}
namespace mainwindow {
struct WarnCounters;

// A change of operator given up after the session had left `name`: he logs
// in again before he goes on.
inline QString OperatorChangeUndoneText(const QString& name)
{
    return QStringLiteral("更换操作员已取消，当前操作员仍为%1，请重新登录！").arg(name);
}
} // namespace mainwindow

class TForm_main : public QMainWindow, public MainTabHost
{
    Q_OBJECT
public:
    explicit TForm_main(QWidget* parent = nullptr);
    ~TForm_main() override;

    // MainTabHost: the strip, for SelectOrCloseMainTab.
    QList<QTabWidget*> pageControls() const override;

    QMenuBar* MainMenu1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    MainPageControl* PageControlEx = nullptr;
    QToolButton* SpdClose = nullptr;
    QMdiArea* MdiClient = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* MailTM = nullptr; // keep-alive, 30000 ms
    QTimer* LockTM = nullptr; // idle check, 10000 ms
    dataset::ClientDataSet Cnt_CDS{QStringLiteral("Cnt_CDS")};
    // The receipt-entry window made by the last N19Click; empty until then.
    QPointer<QMdiSubWindow> BillEntryForm;

    // The time server of 同步标准时间 (a setting: LISHU_SNTP_HOST).
    QString SntpHost;
    quint16 SntpPort = 123;
    int SntpTimeoutMs = 10000;

    QAction* menuItem(const QString& item) const;       // "N3", "N15", ... and "N38"
    QToolButton* toolButton(const QString& item) const; // "ToolButton14", ...
    QString panelText(int index) const;
    InputIdleMonitor* idleInput() const { return m_idle; }
    TForm_XT_MyHint* hintWindow() const;
    // The hint said while a write whose reply was lost is sent again.
    static const QString kResendWaitText;
    // What it says once the wait has lasted a while: what goes on, what he can do.
    static const QString kLongWaitText;
    // The keep-alive's probe (off the main thread) and its answers.
    connection::KeepAlive* keepAlive() const { return m_keepAlive; }

    // --- tabs ---------------------------------------------------------------
    bool ActivateChildForm(const QString& caption);
    void AddChildTab();
    void PageControlExChange();
    void CloseActiveChild();
    void TabWndProc(QEvent* event); // the strip's double click
    void PageControlExDragDrop(const QPoint& at);
    void CloseAllChildren();
    // The MDI children in the order they were made, and their captions.
    QList<QMdiSubWindow*> childWindows() const;
    static QString childCaption(const QMdiSubWindow* child);
    // The windows of their own the toolbar opened (the reminder lists) that
    // are still open, in the order they were made.
    QList<QWidget*> separateWindows() const;

    // --- start, settings, counters -------------------------------------------
    void FormShow();
    void FormResize();
    // False when the account set's settings or its text-message settings
    // could not be read.
    bool LoadSessionSettings();
    // The settings read again when the last read failed: what the session
    // runs on until then (negative totals, receipt-number limits, the
    // columns, the text messages) is not this account set's. True when they
    // are read now or were already; nothing is told. Meant for every time
    // the server answers again, the keep-alive's echo included.
    bool readUnreadSettingsAgain();
    void RefreshNoticeCount();
    // A write settled after its window closed: the session's settings and
    // the operator's idle minutes follow it.
    void takeSettledWrite(const connection::SettledWrite& write);
    // Reads the four reminder counters again after this client changed
    // paying units or saved a bill.
    void RefreshReminderCounters();

    // --- commands -----------------------------------------------------------
    // Runs the click of an item of the command table (its gate included).
    void runCommand(const QString& item);
    // Items whose window is not registered are disabled, the others enabled.
    void UpdateCommandStates();
    void N19Click();
    void ClickBillEntryMenuItem(unsigned kind);
    void N182Click(); // 服务器配置
    void N13Click();  // 更改登陆密码
    void N14Click();  // 更换操作员
    void N227Click(); // 更换帐套
    void N15Click();  // 离开锁定
    void N5Click();   // 退出系统
    void N48Click();  // 备份数据
    void N124Click(); // 同步标准时间
    void N38Click();  // 刷新
    void N70Click();  // 每日一贴
    void RefreshServerData(int kind);
    bool SyncClock();
    void MailTMTimer();
    void LockTMTimer();
    // A close request while the main thread waits for the server: the
    // question of 退出系统, and on yes the wait ends and the program with it.
    void leaveDuringWait();
    // The exit's worker is done (main waits for it before the program goes).
    void waitForExitWorker();
    // The server dropped the session: the same operator logs in again
    // (password only) and work goes on with every window as it was. True
    // after a successful login.
    bool ReloginOperator();

    // --- exit ---------------------------------------------------------------
    void FormClose();
    // The program ended from outside (SIGTERM, the desktop's log-out): the
    // same exit without the question, and nothing shown that waits for an answer.
    void ExitWithoutAsking();
    void StartExit();
    void ExitThreadBody(); // on the exit thread
    void SetBusy(bool busy, QString text);
    void CloseChildrenForExit();
    void FinishExit();
    bool exiting() const { return m_exiting; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void runHandler(const QString& item);
    bool passGate(const mainwindow::MainCommand& command);
    void openTabWindow(const mainwindow::MainCommand& command);
    void openDialog(const mainwindow::MainCommand& command);
    void openSeparateWindow(const mainwindow::MainCommand& command);
    QMdiSubWindow* addChildWindow(QWidget* window);
    void bringForward(QMdiSubWindow* child);
    void closeEmptiedChild(QWidget* window);
    void showReminderCounters(const mainwindow::WarnCounters& counters);
    void selectTab(int index); // from code: no PageControlExChange
    void onChildActivated(QMdiSubWindow* child);
    // While a hold is taken, starting and stopping only note whether the
    // timers are to run once the last hold is given back.
    void startTimers();
    void stopTimers();
    void holdTimers(bool hold);
    void logoutQuietly();
    void handWindowsToOperator();
    bool leaveAccountSet(const QString& question, bool needsServer);
    void logInAgain();
    // LoadSessionSettings, and a failed read told once, until a read succeeds.
    void loadSessionSettingsTelling();
    void runBehindHint(const QString& busy, const std::function<QString()>& call, const QString& failure);
    // While a lost reply is waited for, the hint says so (on the main
    // thread; the call holds the connection, so no events are run).
    void showResendWait(bool waiting);
    void keepAliveSoonTick();
    bool operatorDialogOpen() const;
    void keepAliveAnswered(const QList<connection::UnsettledWrites::Outcome>& outcomes, bool sessionLost);
    void keepAliveNotAnswered();
    void checkServerNow();
    // Leaves once the call that waited has returned to the loop it was made
    // from (never from a loop above it on its stack).
    void leaveWhenUnwound(bool asked);
    void leaveNow(bool asked);
    void openHelpFile(const QString& relative);
    void runCalculator();
    bool updatePending() const;
    void setCaption(const QString& item, const QString& caption);

    QHash<QString, QAction*> m_items;
    QHash<QString, QToolButton*> m_buttons;
    QLabel* m_panels[5] = {};
    InputIdleMonitor* m_idle = nullptr;
    TForm_XT_MyHint* m_ownHint = nullptr;
    bool m_resendHint = false;  // the hint says kResendWaitText
    QString m_hintBeforeResend; // what it showed before (empty: it was hidden)
    QPointer<QWidget> m_lastTab;
    QList<QPointer<QWidget>> m_separateWindows;
    bool m_shown = false;
    bool m_tabChangeFromCode = false;
    bool m_destroying = false;
    bool m_remindersPending = false;
    bool m_settingsUnread = false;     // the last read of the settings failed
    bool m_settingsUnreadTold = false; // the operator was told, since the last read that succeeded
    bool m_settingsRead = false;       // read once at least in this account set
    // Holds of the timers taken, and whether they run when the last is given back.
    int m_timerHolds = 0;
    bool m_lockDue = false;
    connection::KeepAlive* m_keepAlive = nullptr;
    QTimer* m_soonKeepAlive = nullptr;
    QList<connection::UnsettledWrites::Outcome> m_untold; // settled, told once no dialog of the operator's is open
    bool m_reconnecting = false;
    bool m_askingToLeave = false;
    bool m_unwinding = false; // the boxes of a call given up on the way out are withheld
    bool m_left = false;
    QPointer<QThread> m_exitWorker;
    common::ExportProgress* m_progress = nullptr; // the shared progress window, when this made it
    std::atomic_bool m_exiting{false};
    bool m_dragPending = false;
    bool m_dragging = false;
    QPoint m_dragStart;
};

extern TForm_main* Form_main;
