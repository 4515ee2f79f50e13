// The clicks of TForm_main: opening the business windows after their gates,
// the session commands (lock, keep-alive, changes of operator, account set
// and server, password), the server maintenance items and the counters.

#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/keep_alive.h"
#include "client/connection/kept_writes.h"
#include "client/connection/login_request.h"
#include "client/connection/password_dialog.h"
#include "client/connection/provider_settings.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_link.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/dialogs/about_box.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client/mainwindow/desktop_tools.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/idle_input.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/session_settings.h"
#include "client/widgets/desktop_open.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/net/sntp.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <memory>

using namespace mainwindow;

namespace {
const QString kBusyRefresh = QStringLiteral("正在刷新数据，请稍候......");
// The command a tab window was opened by, kept on its sub-window.
const char* const kOpenedBy = "openedByCommand";
} // namespace

void TForm_main::startTimers()
{
    // The keep-alive runs from the first showing to the exit, whatever
    // dialog comes and goes: only the idle lock waits for the holds.
    if (!m_exiting && !m_destroying && !MailTM->isActive())
        MailTM->start();
    if (!m_exiting && !m_destroying && !m_soonKeepAlive->isActive())
        m_soonKeepAlive->start();
    if (m_timerHolds > 0) {
        m_lockDue = true;
        return;
    }
    LockTM->start();
}

void TForm_main::stopTimers()
{
    // The idle lock only: the keep-alive's probe holds nothing of the
    // window's, and what it tells waits for the operator's dialog to close.
    if (m_timerHolds > 0)
        m_lockDue = false;
    LockTM->stop();
}

void TForm_main::holdTimers(bool hold)
{
    if (hold) {
        if (m_timerHolds == 0)
            m_lockDue = LockTM->isActive();
        ++m_timerHolds;
        LockTM->stop();
        return;
    }
    if (m_timerHolds == 0 || --m_timerHolds > 0)
        return;
    if (m_lockDue && !m_exiting && !m_destroying)
        LockTM->start();
    // What waited for the hold's end (an outcome to tell, a lost server to
    // take up) is taken up now.
    if (MailTM->isActive())
        QTimer::singleShot(0, this, [this] { MailTMTimer(); });
}

// ---- the command table ---------------------------------------------------------

void TForm_main::runCommand(const QString& item)
{
    const MainCommand* command = FindCommand(item);
    if (!command)
        return;
    switch (command->kind) {
    case CommandKind::Forward:
        runCommand(command->target);
        break;
    case CommandKind::Handler:
        runHandler(item);
        break;
    case CommandKind::TabWindow:
        if (item == QLatin1String("N19"))
            N19Click();
        else
            openTabWindow(*command);
        break;
    case CommandKind::Dialog:
        openDialog(*command);
        break;
    case CommandKind::SeparateWindow:
        openSeparateWindow(*command);
        break;
    case CommandKind::TipWindow:
        N70Click();
        break;
    case CommandKind::Menu:
    case CommandKind::Separator:
        break;
    }
}

void TForm_main::runHandler(const QString& item)
{
    if (item == QLatin1String("N182"))
        N182Click();
    else if (item == QLatin1String("N13"))
        N13Click();
    else if (item == QLatin1String("N14"))
        N14Click();
    else if (item == QLatin1String("N227"))
        N227Click();
    else if (item == QLatin1String("N15"))
        N15Click();
    else if (item == QLatin1String("N5") || item == QLatin1String("ToolButton5"))
        N5Click();
    else if (item == QLatin1String("N48"))
        N48Click();
    else if (item == QLatin1String("N64"))
        RefreshServerData(0);
    else if (item == QLatin1String("N300"))
        RefreshServerData(1);
    else if (item == QLatin1String("N69"))
        RefreshServerData(2);
    else if (item == QLatin1String("N124"))
        N124Click();
    else if (item == QLatin1String("N38"))
        N38Click();
    else if (item == QLatin1String("N171")) {
        if (!widgets::HandToDesktop(QUrl::fromLocalFile(AppDir)))
            ui::ShowInfo(mainwindow::NoFileManagerText(AppDir), ui::kCaptionHint, this);
    } else if (item == QLatin1String("N172"))
        runCalculator();
    else if (item == QLatin1String("N134")) {
        if (!widgets::HandToDesktop(QUrl(OfficialUrl)))
            ui::ShowInfo(mainwindow::NoBrowserText(OfficialUrl), ui::kCaptionHint, this);
    } else if (item == QLatin1String("N177"))
        openHelpFile(mainwindow::HelpManualFile);
    else if (item == QLatin1String("N2"))
        openHelpFile(mainwindow::ReadmeFile);
    else if (item == QLatin1String("N151")) {
        TFrm_About about(this);
        about.exec();
    }
}

bool TForm_main::passGate(const MainCommand& command)
{
    const QString refusal = GateRefusal(command);
    if (refusal.isEmpty())
        return true;
    ui::ShowInfo(refusal, ui::kCaptionHint, this);
    return false;
}

QMdiSubWindow* TForm_main::addChildWindow(QWidget* window)
{
    QMdiSubWindow* child = MdiClient->addSubWindow(window);
    child->setAttribute(Qt::WA_DeleteOnClose);
    // A window that closes itself (its 退出, Escape) takes its sub-window
    // and tab with it: see eventFilter.
    window->installEventFilter(this);
    child->showMaximized();
    MdiClient->setActiveSubWindow(child);
    return child;
}

void TForm_main::openTabWindow(const MainCommand& command)
{
    if (!passGate(command))
        return;
    if (ActivateChildForm(command.windowCaption))
        return;
    const WindowFactory factory = CommandWindowFactory(command.item);
    if (!factory)
        return;
    QWidget* window = factory(this);
    if (!window)
        return;
    addChildWindow(window)->setProperty(kOpenedBy, command.item);
    AddChildTab();
}

void TForm_main::N19Click()
{
    if (ActivateChildForm(QStringLiteral("单据录入")))
        return;
    const WindowFactory factory = CommandWindowFactory(QStringLiteral("N19"));
    if (!factory)
        return;
    QWidget* window = factory(this);
    if (!window)
        return;
    BillEntryForm = addChildWindow(window);
    AddChildTab();
}

void TForm_main::openDialog(const MainCommand& command)
{
    if (!passGate(command))
        return;
    const WindowFactory factory = CommandWindowFactory(command.item);
    if (!factory)
        return;
    if (command.item == QLatin1String("N181"))
        UpdateMode = 1;
    {
        std::unique_ptr<QWidget> window(factory(this));
        if (auto* dialog = qobject_cast<QDialog*>(window.get())) {
            dialog->exec();
            const bool reloads = command.item == QLatin1String("N3") || command.item == QLatin1String("N4");
            if (reloads && dialog->property("Saved").toInt() != 0)
                loadSessionSettingsTelling();
        }
    }
    // A busy display inside the dialog enables every menu item when it ends.
    UpdateCommandStates();
}

void TForm_main::openSeparateWindow(const MainCommand& command)
{
    if (!passGate(command))
        return;
    const WindowFactory factory = CommandWindowFactory(command.item);
    if (!factory)
        return;
    QWidget* window = factory(this);
    if (!window)
        return;
    window->setParent(this, window->windowFlags() | Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // It shows the account set's rows as the tabs do, and goes with them.
    window->setProperty(kOpenedBy, command.item);
    m_separateWindows.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    m_separateWindows.append(window);
    window->showMaximized();
}

QList<QWidget*> TForm_main::separateWindows() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : m_separateWindows)
        if (window && window->isVisible())
            windows.append(window.data());
    return windows;
}

void TForm_main::N70Click()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TForm_XT_Knows"))
            return;
    const WindowFactory factory = CommandWindowFactory(QStringLiteral("N70"));
    if (!factory)
        return;
    QWidget* window = factory(this);
    if (!window)
        return;
    window->setParent(this, window->windowFlags() | Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TForm_main::ClickBillEntryMenuItem(unsigned kind)
{
    if (kind > 1)
        return;
    N19Click();
    QMdiSubWindow* child = MdiClient->currentSubWindow();
    if (!child || !child->widget())
        return;
    const QString wanted = kind == 0 ? QStringLiteral("复制单据") : QStringLiteral("转入开单");
    const auto menus = child->widget()->findChildren<QMenu*>(QStringLiteral("PopupMenu1"));
    for (QMenu* menu : menus) {
        for (QAction* action : menu->actions()) {
            if (action->text() != wanted)
                continue;
            if (action->isEnabled())
                action->trigger();
            break;
        }
    }
}

void TForm_main::openHelpFile(const QString& relative)
{
    // Installed with the program; the desktop opens it with the user's
    // browser or text editor, or the operator is told where it is.
    const QStringList folders = mainwindow::HelpFolders(QCoreApplication::applicationDirPath(), AppDir);
    const QString path = mainwindow::FindHelpFile(folders, relative);
    if (path.isEmpty()) {
        ui::ShowInfo(mainwindow::MissingHelpFileText(QDir(folders.last()).filePath(relative)),
                     ui::kCaptionHint, this);
        return;
    }
    widgets::OpenWithDesktop(path, this);
}

void TForm_main::runCalculator()
{
    // The desktop's calculator, whichever is installed.
    const QString program = mainwindow::FindCalculator();
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        ui::ShowInfo(mainwindow::NoCalculatorText, ui::kCaptionHint, this);
}

// ---- keep-alive and lock ------------------------------------------------------

const QString TForm_main::kResendWaitText = QStringLiteral("正在等待服务器的应答，请稍候......");

namespace {

// A wait this long tells the operator what goes on and what he can do.
constexpr qint64 kLongWaitMs = 5000;

} // namespace

const QString TForm_main::kLongWaitText =
    QStringLiteral("服务器没有应答，正在等待......\n\n如需退出系统，请点击窗口的关闭按钮："
                   "结果未能确认的操作会保留，下次登录时自动核对。");

void TForm_main::showResendWait(bool waiting)
{
    if (QThread::currentThread() != thread() || m_destroying)
        return;
    TForm_XT_MyHint* hint = hintWindow();
    if (!hint)
        return;
    if (waiting) {
        if (!m_resendHint) {
            m_hintBeforeResend = hint->isVisible() ? hint->StaticText1->text() : QString();
            m_resendHint = true;
        }
        const bool long_ = connection::ServerLink::instance().mainWaitMs() >= kLongWaitMs;
        const QString text = long_ ? kLongWaitText : kResendWaitText;
        if (hint->StaticText1->text() != text || !hint->isVisible())
            hint->showText(text);
        // Never over a dialog: the operator reads what it says.
        hint->keepClearOfDialogs();
        // A window system draws a window it has just been asked to show only
        // once its events are handled: those (and the windows' painting) are
        // let through, the timers wait for the call to end, and the
        // operator's input meets the hold (kept for after a read, dropped
        // during a write). The window system's close request counts as
        // input too: let through, it asks whether to leave. A call that
        // what runs now would make is refused at once (kConnectionBusyText)
        // instead of waiting for this one's lock.
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        return;
    }
    if (!m_resendHint)
        return;
    m_resendHint = false;
    if (m_hintBeforeResend.isEmpty())
        hint->reset();
    else
        hint->showText(m_hintBeforeResend);
}

void TForm_main::keepAliveSoonTick()
{
    // Cheap while nothing waits: the server is asked only for a write
    // without its answer, an outcome still to tell or settings unread.
    if (!MailTM->isActive())
        return;
    if (connection::UnsettledWrites::instance().waiting() > 0 || !m_untold.isEmpty() || m_settingsUnread)
        MailTMTimer();
}

void TForm_main::MailTMTimer()
{
    if (ApplicationTerminateRequested() || m_exiting || m_destroying)
        return;
    if (MailTM->isActive() && !m_soonKeepAlive->isActive())
        m_soonKeepAlive->start();
    // The reconnect window asks the server itself: a probe beside it would
    // race its state check for the same session just after a restart.
    if (!ShareDM1 || m_reconnecting)
        return;
    // Off the main thread: a server that hangs holds nobody's window.
    m_keepAlive->probe(ShareDM1->ShareConn, true);
}

bool TForm_main::operatorDialogOpen() const
{
    // A dialog of the operator's own (the outcome of a save, a question)
    // stays the one on top; one that only tells (a batch's result list, the
    // message that an outcome is unknown) waits for nothing.
    QWidget* const modal = QApplication::activeModalWidget();
    return (modal != nullptr && !widgets::OnlyTells(modal)) || m_timerHolds > 0;
}

void TForm_main::keepAliveAnswered(const QList<connection::UnsettledWrites::Outcome>& outcomes,
                                   bool sessionLost)
{
    if (m_exiting || m_destroying || ApplicationTerminateRequested())
        return;
    m_untold += outcomes;
    if (sessionLost && !operatorDialogOpen()) {
        // The server no longer knows the session: the session's own call
        // takes the road of a lost session (the operator logs in again).
        try {
            RequireServerProxy().EchoString(QString());
        } catch (const std::exception&) {
        }
    }
    // The windows' own writes settle themselves now, each by its own save
    // path, their windows and lists following.
    connection::UnsettledWrites::instance().askToSettle(nullptr);
    if (operatorDialogOpen())
        return;
    if (!m_untold.isEmpty())
        connection::UnsettledWrites::instance().tell(std::exchange(m_untold, {}));
    // Settings the login could not read are read now, before the operator
    // works on for long on the values of a new installation.
    readUnreadSettingsAgain();
}

void TForm_main::keepAliveNotAnswered()
{
    if (m_exiting || m_destroying || ApplicationTerminateRequested() || m_reconnecting)
        return;
    // A box of its own is up (the message that an outcome is unknown among
    // them): one box at a time; the next tick asks again once it is closed.
    // A call of the window's own that waits tells its own outcome.
    if (QApplication::activeModalWidget() || m_timerHolds > 0 ||
        connection::ServerLink::instance().mainThreadWaits() || connection::ServerLink::instance().workerWaits())
        return;
    m_reconnecting = true;
    LockTM->stop();
    int result = 0;
    {
        TForm_XT_RepeatLinkSrv dialog(this);
        dialog.exec();
        result = dialog.ReconnectResult;
    }
    m_reconnecting = false;
    if (m_exiting || ApplicationTerminateRequested())
        return;
    startTimers();
    // Connected again: the writes without their answer are settled now.
    if (result == 1)
        MailTMTimer();
}

bool TForm_main::ReloginOperator()
{
    // The operator has chosen to end the program (in this dialog, or in the
    // reconnect dialog): the calls still running on the way out fail
    // without asking him again.
    if (m_exiting || m_destroying || ApplicationTerminateRequested())
        return false;
    const bool timersRan = MailTM->isActive();
    stopTimers();
    bool loggedIn = false;
    {
        TForm_XT_UserLogin dialog(this);
        dialog.LoginMode = 5;
        loggedIn = dialog.exec() == QDialog::Accepted;
    }
    if (loggedIn) {
        m_idle->restart();
        if (timersRan || m_shown)
            startTimers();
    }
    return loggedIn;
}

void TForm_main::LockTMTimer()
{
    if (IdleLockMinutes <= 0)
        return;
    if (m_idle->idleSeconds() >= qint64(IdleLockMinutes) * 60)
        N15Click();
}

void TForm_main::N15Click()
{
    stopTimers();
    {
        TForm_XT_UserLogin dialog(this);
        dialog.LoginMode = 3;
        dialog.exec();
    }
    if (LoggedIn) {
        m_idle->restart();
        startTimers();
    }
}

// ---- operator, account set, server, password ------------------------------------

void TForm_main::logoutQuietly()
{
    try {
        RequestArray = LogoutRequest();
        ReplyArray = RequireServerProxy().XT_LoginUser(RequestArray);
    } catch (...) {
        // The change goes on whatever the server said.
    }
}

void TForm_main::N14Click()
{
    stopTimers();
    // The writes of this operator are settled or kept before another logs in.
    connection::KeepUnsettledBeforeLeaving(this);
    bool previousLeft = false;
    {
        TForm_XT_UserLogin dialog(this);
        dialog.LoginMode = 2;
        dialog.exec();
        previousLeft = dialog.previousOperatorLeft();
    }
    if (LoggedIn) {
        loadSessionSettingsTelling();
        handWindowsToOperator();
    } else if (previousLeft) {
        // Given up after the session had left him: he logs in again now,
        // told why, rather than at some later call without a word, and
        // nothing goes to the server under another's name meanwhile.
        ui::ShowInfo(mainwindow::OperatorChangeUndoneText(OperatorName), ui::kCaptionHint, this);
        if (!ReloginOperator())
            return;
    } else {
        // Cancelled: the previous operator is still the one logged in.
        LoggedIn = true;
    }
    startTimers();
}

// After another operator has logged in over the open windows: a window he
// may not open himself closes, so that neither its rows nor its refresh
// serve him what his rights keep from him; receipt entry starts his own
// receipt (his name, his next number) at once, as does any window with a
// bill being entered (OperatorChanged); every other window that shows rows
// reads them again as at its first showing, since the rows read before
// follow the previous operator's rights and name.
void TForm_main::handWindowsToOperator()
{
    const auto handOver = [](QWidget* frame, QWidget* window) {
        const MainCommand* command = FindCommand(frame->property(kOpenedBy).toString());
        if (command && !GateRefusal(*command).isEmpty())
            frame->close();
        else if (window && window->metaObject()->indexOfMethod("OperatorChanged()") >= 0)
            QMetaObject::invokeMethod(window, "OperatorChanged");
        else if (window && window->findChild<widgets::TPagedListView*>())
            widgets::RunFirstLoadAgain(window);
    };
    for (QMdiSubWindow* child : childWindows()) {
        QWidget* window = child->widget();
        if (child == BillEntryForm) {
            if (window)
                QMetaObject::invokeMethod(window, "OperatorChanged");
            continue;
        }
        handOver(child, window);
    }
    // The reminder lists, outside the tab strip, the same way.
    for (QWidget* window : separateWindows())
        handOver(window, window);
}

namespace {

// Whether the server answers, on a new connection when the one in use is
// lost; a server that cannot be reached has been told by the connect.
bool serverAnswers()
{
    try {
        RequireServerProxy().EchoString(QString());
        return true;
    } catch (const connection::ServerCallError& e) {
        // A session the server dropped is left anyway; the login follows.
        if (!e.isLostConnection())
            return true;
    } catch (...) {
    }
    return ReconnectServer();
}

} // namespace

// Asked before the account set is left: every window closes and the
// operator is logged out, without a word to him from the server's side.
// With `needsServer` (the login that follows is on the same server), a
// server that cannot be reached leaves the session as it was, its windows,
// status bar and timers: emptied, the window would only wait over a login
// that can list neither the account sets nor their operators.
bool TForm_main::leaveAccountSet(const QString& question, bool needsServer)
{
    if (!ui::AskYesNo(question, ui::kCaptionAsk, this))
        return false;
    if (needsServer && !serverAnswers())
        return false;
    connection::KeepUnsettledBeforeLeaving(this);
    CloseAllChildren();
    stopTimers();
    logoutQuietly();
    LoggedIn = false;
    // Nothing left names the session that ended.
    m_panels[3]->clear();
    m_panels[4]->clear();
    return true;
}

// The login that follows: on success the new session's settings and
// windows come up as after the first login.
void TForm_main::logInAgain()
{
    {
        TForm_XT_UserLogin dialog(this);
        dialog.LoginMode = 4;
        dialog.exec();
    }
    if (!LoggedIn)
        return;
    // Nothing of the account set left behind may go on: its rules for
    // negative totals and receipt numbers, its page size, its company name
    // in text messages. A set whose settings cannot be read works with the
    // settings of a new installation, and the operator is told.
    ResetAccountSettings();
    m_settingsRead = false;
    m_settingsUnreadTold = false;
    loadSessionSettingsTelling();
    N19Click();
    startTimers();
}

void TForm_main::N227Click()
{
    if (leaveAccountSet(QStringLiteral("是否确定更换帐套？更换前将自动关闭当前帐套！"), true))
        logInAgain();
}

void TForm_main::N182Click()
{
    if (!leaveAccountSet(QStringLiteral("是否确定更改服务器配置？更换前将自动关闭当前帐套！"), false))
        return;
    // The dialog ends after a connect or when the operator chose to end the
    // program; nothing is logged into then.
    {
        TFrm_Clt_ConCfg dialog;
        dialog.ConnectMode = 2;
        dialog.exec();
    }
    UpdateCommandStates(); // the connect's busy display enabled every item
    if (Connected && !ApplicationTerminateRequested())
        logInAgain();
}

void TForm_main::N13Click()
{
    TForm_XT_UserChangePWD dialog(this);
    dialog.exec();
}

// ---- maintenance ------------------------------------------------------------------

// A maintenance call behind the busy hint: `call` gives the text its
// outcome is told with, and any failure is told as `failure`.
void TForm_main::runBehindHint(const QString& busy, const std::function<QString()>& call,
                               const QString& failure)
{
    TForm_XT_MyHint* hint = hintWindow();
    hint->showText(busy);
    QString message;
    try {
        message = call();
    } catch (...) {
        message = connection::WriteFailureText(std::current_exception(), failure);
    }
    hint->hide();
    ui::ShowInfo(message, ui::kCaptionHint, this);
    hint->reset();
}

void TForm_main::RefreshServerData(int kind)
{
    runBehindHint(
        kBusyRefresh,
        [&] {
            ReplyArray = RequireServerProxy().XT_Refresh(kind, OperatorId);
            if (ReplyArray.count() < 1)
                throw connection::ConvertError(QString());
            const QString message = ReplyArray.text(0);
            return message.isEmpty() ? QStringLiteral("刷新成功！") : message;
        },
        QStringLiteral("刷新失败！"));
}

void TForm_main::N48Click()
{
    runBehindHint(
        QStringLiteral("正在备份数据，请稍候......"),
        [&] {
            RequestArray = connection::JsonArray{FormatInt(AccountSetId), OperatorName};
            ReplyArray = RequireServerProxy().XT_BakMyData(RequestArray);
            if (ReplyArray.count() < 2)
                throw connection::ConvertError(QString());
            const QString message = ReplyArray.text(0);
            if (!message.isEmpty())
                return message;
            // A request within a minute of the last backup is answered with
            // that copy and its time: the changes since are not in it.
            const QString madeAt = ReplyArray.count() > 2 ? ReplyArray.text(2) : QString();
            if (!madeAt.isEmpty())
                return QStringLiteral("一分钟内已备份过，本次未再备份。\r\n最新的备份做于%1，"
                                      "在服务器电脑上：%2\r\n此后的更改不在其中，请一分钟后再备份。")
                    .arg(madeAt, ReplyArray.text(1));
            return QStringLiteral("备份成功！已备份到服务器电脑上：") + ReplyArray.text(1);
        },
        QStringLiteral("备份失败！"));
}

bool TForm_main::SyncClock()
{
    TForm_XT_MyHint* hint = hintWindow();
    hint->showText(QStringLiteral("正在同步时间，请稍候......"));
    bool result = false;
    try {
        result = net::SyncTime(SntpHost, SntpPort, SntpTimeoutMs);
    } catch (...) {
    }
    hint->reset();
    return result;
}

void TForm_main::N124Click()
{
    ui::ShowInfo(SyncClock() ? QStringLiteral("同步成功！") : QStringLiteral("同步失败！"), ui::kCaptionHint,
                 this);
}

void TForm_main::N38Click()
{
    TForm_XT_MyHint* hint = hintWindow();
    hint->showText(kBusyRefresh);
    try {
        ReplyArray = RequireServerProxy().XT_Warndata();
        // All three convert before any caption changes.
        WarnCounters counters;
        if (ReadRefreshCounters(ReplyArray, counters)) {
            setCaption(QStringLiteral("ToolButton14"), PaymentsCaption(counters.payments));
            setCaption(QStringLiteral("ToolButton15"), MoveOutsCaption(counters.moveOuts));
            setCaption(QStringLiteral("ToolButton16"), DepositsCaption(counters.deposits));
            RefreshNoticeCount();
        }
    } catch (...) {
    }
    hint->reset();
}
