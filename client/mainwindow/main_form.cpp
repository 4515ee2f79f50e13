#include "client/mainwindow/main_form.h"

#include "client/common/error_log.h"
#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/lunar_date.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/keep_alive.h"
#include "client/connection/provider_settings.h"
#include "client/connection/query.h"
#include "client/connection/reminder_changes.h"
#include "client/connection/resend_event_hold.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/session_relogin.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_notice.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/idle_input.h"
#include "client/mainwindow/page_control.h"
#include "client/mainwindow/session_settings.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/form_keys.h"
#include "platform/localdb/config_ini.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace mainwindow;

TForm_main* Form_main = nullptr;

namespace {

const QString kBillEntry = QStringLiteral("单据录入");

// The notices valid now, as the toolbar counts them.
QStringList currentNoticesRequest()
{
    return DataSetRequest(
        0, QStringLiteral("oa_callboard"), QStringLiteral("callboardid"), QStringLiteral("callboardid asc"),
        1,
        QStringLiteral("convert(nvarchar(20),startdate,20)<=convert(nvarchar(20),getdate(),20) and "
                       "convert(nvarchar(20),enddate,20)>=convert(nvarchar(20),getdate(),20)"));
}

void logError(const QString& code, const QString& message)
{
    common::WriteErrorLog(common::errorLogEntry(code, message));
}

QString currentExceptionText()
{
    try {
        throw;
    } catch (const connection::ServerCallError& e) {
        return e.message();
    } catch (const dataset::DataSetError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// Drawing of the MDI area held back while a window is brought forward, so
// the operator does not see the windows between flicker; released on every
// way out.
class UpdatesLock
{
public:
    explicit UpdatesLock(QWidget* w) : m_w(w) { m_w->setUpdatesEnabled(false); }
    ~UpdatesLock() { m_w->setUpdatesEnabled(true); }

private:
    QWidget* m_w;
};

} // namespace

TForm_main::TForm_main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form_main"));
    setWindowTitle(ApplicationTitle());
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    setMinimumSize(835, 500);
    resize(1108, 600);
    // The window opens maximized however it is shown; 1108 x 600 is the
    // size it is restored to.
    setWindowState(Qt::WindowMaximized);

    SntpHost = qEnvironmentVariable("LISHU_SNTP_HOST", QStringLiteral("cn.pool.ntp.org"));
    connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, this,
            &TForm_main::takeSettledWrite);

    buildMenus();
    buildToolBar();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainClient"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControlEx = new MainPageControl(central);
    SpdClose = PageControlEx->strip()->SpdClose;
    MdiClient = new QMdiArea(central);
    MdiClient->setObjectName(QStringLiteral("MdiClient"));
    widgets::ButtonLettersBeforeMenus(MdiClient);
    layout->addWidget(PageControlEx);
    layout->addWidget(MdiClient, 1);
    setCentralWidget(central);

    buildStatusBar();

    MailTM = new QTimer(this);
    MailTM->setObjectName(QStringLiteral("MailTM"));
    MailTM->setInterval(30000);
    LockTM = new QTimer(this);
    LockTM->setObjectName(QStringLiteral("LockTM"));
    LockTM->setInterval(10000);
    connect(MailTM, &QTimer::timeout, this, &TForm_main::MailTMTimer);
    m_soonKeepAlive = new QTimer(this);
    m_soonKeepAlive->setObjectName(QStringLiteral("SoonKeepAlive"));
    // While writes wait for their answer (or outcomes wait to be told), the
    // keep-alive asks this often besides its own ticks: they are settled,
    // and the windows and lists that show their records follow, within
    // moments of the server answering again.
    m_soonKeepAlive->setInterval(4000);
    connect(m_soonKeepAlive, &QTimer::timeout, this, &TForm_main::keepAliveSoonTick);
    m_keepAlive = new connection::KeepAlive(this);
    connect(m_keepAlive, &connection::KeepAlive::answered, this, &TForm_main::keepAliveAnswered);
    connect(m_keepAlive, &connection::KeepAlive::notAnswered, this, [this] { keepAliveNotAnswered(); });
    connect(LockTM, &QTimer::timeout, this, &TForm_main::LockTMTimer);

    Cnt_CDS.setProviderName(QStringLiteral("MyDSP"));
    m_idle = new InputIdleMonitor(this);

    connect(PageControlEx, &QTabWidget::currentChanged, this, [this] {
        if (!m_tabChangeFromCode)
            PageControlExChange();
    });
    connect(SpdClose, &QToolButton::clicked, this, &TForm_main::CloseActiveChild);
    // A click on the selected tab brings its window back too (after a
    // minimise, say), which a change of tab alone would not.
    connect(PageControlEx, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index == PageControlEx->currentIndex() && !m_tabChangeFromCode)
            PageControlExChange();
    });
    connect(MdiClient, &QMdiArea::subWindowActivated, this, &TForm_main::onChildActivated);
    PageControlEx->strip()->installEventFilter(this);

    if (!Form_XT_MyHint) {
        m_ownHint = new TForm_XT_MyHint;
        Form_XT_MyHint = m_ownHint;
    }

    // Exports and batches show the program's progress window.
    if (!common::exportProgress()) {
        m_progress = widgets::NewProgressWindow(this);
        common::setExportProgress(m_progress);
    }

    Form_main = this;
    SetMainTabHost(this);
    SetCommandWindowsChanged([this] { UpdateCommandStates(); });
    SetCommandRunner({[this](const QString& item) { runCommand(item); },
                      [this](unsigned kind) { ClickBillEntryMenuItem(kind); },
                      [this](bool hold) { holdTimers(hold); }});
    connection::SetReloginHandler([this] { return ReloginOperator(); });
    connection::ServerConnection::setResendWatch([this](bool waiting) { showResendWait(waiting); });
    connection::ResendEventHold::setLeaveHandler([this] { leaveDuringWait(); });
    ui::SetMessagesWithheld([this] { return m_unwinding; });
    connection::SetRemindersChangedHandler([this] {
        if (m_remindersPending)
            return;
        m_remindersPending = true;
        QTimer::singleShot(0, this, [this] {
            m_remindersPending = false;
            RefreshReminderCounters();
        });
    });
    UpdateCommandStates();
}

TForm_main::~TForm_main()
{
    m_destroying = true;
    MailTM->stop();
    LockTM->stop();
    SetCommandWindowsChanged({});
    SetCommandRunner({});
    connection::SetReloginHandler({});
    connection::ServerConnection::setResendWatch({});
    connection::ResendEventHold::setLeaveHandler({});
    ui::SetMessagesWithheld({});
    m_keepAlive->stop();
    connection::SetRemindersChangedHandler({});
    if (m_progress && common::exportProgress() == m_progress)
        common::setExportProgress(nullptr);
    SetMainTabHost(nullptr);
    // The windows go while this window is still whole: their ends touch the tabs.
    delete MdiClient;
    MdiClient = nullptr;
    if (Form_main == this)
        Form_main = nullptr;
    if (m_ownHint) {
        if (Form_XT_MyHint == m_ownHint)
            Form_XT_MyHint = nullptr;
        delete m_ownHint;
    }
    InsertSqlList.clear();
    UpdateSqlList.clear();
    DeleteSqlList.clear();
}

QList<QTabWidget*> TForm_main::pageControls() const
{
    return {PageControlEx};
}

TForm_XT_MyHint* TForm_main::hintWindow() const
{
    return Form_XT_MyHint ? Form_XT_MyHint : m_ownHint;
}

QAction* TForm_main::menuItem(const QString& item) const
{
    return m_items.value(item);
}

QToolButton* TForm_main::toolButton(const QString& item) const
{
    return m_buttons.value(item);
}

QString TForm_main::panelText(int index) const
{
    return index >= 0 && index < 5 ? m_panels[index]->text() : QString();
}

// ---- frame ------------------------------------------------------------------

void TForm_main::buildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    QHash<QString, QMenu*> menus;
    menus.insert(QStringLiteral("PopupMenu1"), PopupMenu1);
    for (const MainCommand& c : MainCommands()) {
        if (c.kind == CommandKind::Menu) {
            QMenu* m = MainMenu1->addMenu(c.caption);
            m->setObjectName(c.item);
            m->setToolTipsVisible(true);
            m->menuAction()->setObjectName(c.item);
            m_items.insert(c.item, m->menuAction());
            menus.insert(c.item, m);
            continue;
        }
        QMenu* m = menus.value(c.place);
        if (!m)
            continue;
        QAction* a = c.kind == CommandKind::Separator ? m->addSeparator() : m->addAction(c.caption);
        a->setObjectName(c.item);
        if (!c.hint.isEmpty())
            a->setToolTip(c.hint);
        m_items.insert(c.item, a);
        if (c.kind == CommandKind::Separator)
            continue;
        if (c.item == QLatin1String("N15"))
            a->setShortcut(QKeySequence(Qt::Key_F12));
        const QString item = c.item;
        connect(a, &QAction::triggered, this, [this, item] { runCommand(item); });
    }
}

void TForm_main::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolTip(QStringLiteral("单击右键刷新"));
    ToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    connect(ToolBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ToolBar1->mapToGlobal(at)); });

    for (const MainCommand& c : MainCommands()) {
        if (c.place != QLatin1String("ToolBar1"))
            continue;
        if (c.kind == CommandKind::Separator) {
            ToolBar1->addSeparator()->setObjectName(c.item);
            continue;
        }
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(c.item);
        b->setText(c.caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(79, 37);
        QString hint = c.hint;
        if (c.item == QLatin1String("ToolButton13"))
            hint += QLatin1Char('\n') + OfficialUrl + QLatin1Char('\n') + ContactPhoneText;
        if (!hint.isEmpty())
            b->setToolTip(hint);
        ToolBar1->addWidget(b);
        m_buttons.insert(c.item, b);
        const QString item = c.item;
        connect(b, &QToolButton::clicked, this, [this, item] { runCommand(item); });
    }
}

void TForm_main::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        StatusBar1->addWidget(m_panels[i]);
    }
    m_panels[0]->setText(QStringLiteral("就绪"));
    const int designWidths[5] = {145, 130, 130, 50, 50};
    for (int i = 0; i < 5; ++i)
        m_panels[i]->setFixedWidth(designWidths[i]);
}

void TForm_main::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm_main::FormResize()
{
    // The minimum size (835 × 500) is the window's own; the panels share its width.
    const int w = width();
    const double shares[5] = {0.1, 0.3, 0.3, 0.15, 0.15};
    for (int i = 0; i < 5; ++i)
        m_panels[i]->setFixedWidth(int(w * shares[i]));
    if (MdiClient) {
        MainClientWidth = MdiClient->width();
        MainClientHeight = MdiClient->height();
    }
}

void TForm_main::UpdateCommandStates()
{
    std::function<bool(const MainCommand&)> available = [&available](const MainCommand& c) {
        switch (c.kind) {
        case CommandKind::TabWindow:
        case CommandKind::Dialog:
        case CommandKind::SeparateWindow:
        case CommandKind::TipWindow:
            return bool(CommandWindowFactory(c.item));
        case CommandKind::Forward: {
            const MainCommand* target = FindCommand(c.target);
            return target && available(*target);
        }
        default:
            return true;
        }
    };
    for (const MainCommand& c : MainCommands()) {
        if (c.kind == CommandKind::Menu || c.kind == CommandKind::Separator)
            continue;
        const bool on = available(c);
        if (QAction* a = m_items.value(c.item))
            a->setEnabled(on);
        if (QToolButton* b = m_buttons.value(c.item))
            b->setEnabled(on);
    }
}

void TForm_main::setCaption(const QString& item, const QString& caption)
{
    if (QToolButton* b = m_buttons.value(item))
        b->setText(caption);
}

// ---- tabs -------------------------------------------------------------------

QString TForm_main::childCaption(const QMdiSubWindow* child)
{
    if (!child)
        return QString();
    return child->widget() ? child->widget()->windowTitle() : child->windowTitle();
}

QList<QMdiSubWindow*> TForm_main::childWindows() const
{
    QList<QMdiSubWindow*> out;
    if (!MdiClient)
        return out;
    for (QMdiSubWindow* w : MdiClient->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() || w->isMinimized())
            out << w;
    return out;
}

void TForm_main::selectTab(int index)
{
    const bool was = m_tabChangeFromCode;
    m_tabChangeFromCode = true;
    PageControlEx->setCurrentIndex(index);
    m_tabChangeFromCode = was;
}

void TForm_main::bringForward(QMdiSubWindow* child)
{
    if (child->isMinimized()) {
        child->showMaximized();
        return;
    }
    UpdatesLock lock(MdiClient);
    child->show();
    MdiClient->setActiveSubWindow(child);
}

bool TForm_main::ActivateChildForm(const QString& caption)
{
    bool found = false;
    const QString wanted = MainTabCaption(caption);
    for (int i = 0; i < PageControlEx->count(); ++i) {
        if (PageControlEx->tabText(i) == wanted) {
            selectTab(i);
            found = true;
            break;
        }
    }
    for (QMdiSubWindow* child : childWindows()) {
        if (childCaption(child) == caption) {
            found = true;
            bringForward(child);
            break;
        }
    }
    return found;
}

void TForm_main::AddChildTab()
{
    QMdiSubWindow* child = MdiClient->currentSubWindow();
    if (!child)
        return;
    const QString caption = childCaption(child);
    auto* page = new QWidget;
    const bool was = m_tabChangeFromCode;
    m_tabChangeFromCode = true;
    const int index = PageControlEx->addTab(page, MainTabCaption(caption));
    PageControlEx->setCurrentIndex(index);
    m_tabChangeFromCode = was;
    m_lastTab = page;

    // A tab window's tab goes with the window; the receipt-entry window's
    // stays until CloseAllChildren.
    if (caption == kBillEntry)
        return;
    QPointer<QWidget> tab(page);
    connect(child, &QObject::destroyed, this, [this, tab] {
        if (m_destroying || !tab)
            return;
        const int i = PageControlEx->indexOf(tab);
        if (i < 0)
            return;
        const bool was = m_tabChangeFromCode;
        m_tabChangeFromCode = true;
        PageControlEx->removeTab(i);
        m_tabChangeFromCode = was;
        tab->deleteLater();
    });
}

void TForm_main::onChildActivated(QMdiSubWindow* child)
{
    if (!child || m_destroying)
        return;
    const bool was = m_tabChangeFromCode;
    m_tabChangeFromCode = true;
    SelectOrCloseMainTab(1, childCaption(child));
    m_tabChangeFromCode = was;
}

void TForm_main::PageControlExChange()
{
    const int i = PageControlEx->currentIndex();
    if (i < 0)
        return;
    QString text = PageControlEx->tabText(i);
    if (text != kBillEntry)
        text.chop(6);
    for (QMdiSubWindow* child : childWindows()) {
        if (childCaption(child) == text) {
            bringForward(child);
            return;
        }
    }
}

void TForm_main::CloseActiveChild()
{
    QMdiSubWindow* child = MdiClient->currentSubWindow();
    if (child && childCaption(child) != kBillEntry)
        child->close();
}

void TForm_main::TabWndProc(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        CloseActiveChild();
}

void TForm_main::PageControlExDragDrop(const QPoint& at)
{
    QTabBar* bar = PageControlEx->tabBar();
    const int selected = bar->currentIndex();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->tabRect(i).contains(at))
            continue;
        if (i != selected && selected >= 0) {
            const bool was = m_tabChangeFromCode;
            m_tabChangeFromCode = true;
            bar->moveTab(selected, i);
            m_tabChangeFromCode = was;
        }
        return;
    }
}

void TForm_main::showReminderCounters(const mainwindow::WarnCounters& counters)
{
    setCaption(QStringLiteral("ToolButton14"), PaymentsCaption(counters.payments));
    setCaption(QStringLiteral("ToolButton15"), MoveOutsCaption(counters.moveOuts));
    setCaption(QStringLiteral("ToolButton16"), DepositsCaption(counters.deposits));
    setCaption(QStringLiteral("ToolButton6"), BirthdaysCaption(counters.birthdays));
}

void TForm_main::RefreshReminderCounters()
{
    if (m_destroying || m_exiting)
        return;
    // Its own reply buffer: the command that caused the change may still
    // read ReplyArray after this runs.
    connection::JsonArray reply;
    try {
        reply = RequireServerProxy().XT_Warndata();
    } catch (...) {
        return; // the counters stay; the next change or 刷新 tries again
    }
    // As 刷新: a reply of which any counter does not convert changes none.
    mainwindow::WarnCounters counters;
    if (ReadChangedCounters(reply, counters))
        showReminderCounters(counters);
}

void TForm_main::closeEmptiedChild(QWidget* window)
{
    // The one way a tab window goes: whether it closed itself, its
    // sub-window's close box was used or the tab's "X", the sub-window and
    // the tab go with it. Checked once the close has run to its end, so that
    // a window that refused to close, or a sub-window closing its own window,
    // is left alone.
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!frame || frame->widget() != window)
        return;
    QPointer<QMdiSubWindow> f(frame);
    QPointer<QWidget> w(window);
    QTimer::singleShot(0, this, [f, w] {
        if (!f || !w || !w->isHidden() || f->isHidden())
            return;
        f->hide();
        f->deleteLater();
    });
}

bool TForm_main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType() && watched != this)
        closeEmptiedChild(static_cast<QWidget*>(watched));
    if (watched == PageControlEx->strip()) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            TabWndProc(event);
            break;
        case QEvent::MouseButtonPress:
            // A drag of the selected tab starts once the mouse has moved past
            // the system's threshold; a plain click only selects.
            m_dragPending = true;
            m_dragging = false;
            m_dragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::MouseMove:
            if (m_dragPending && !m_dragging &&
                (static_cast<QMouseEvent*>(event)->position().toPoint() - m_dragStart).manhattanLength() >=
                    QApplication::startDragDistance()) {
                m_dragging = true;
                PageControlEx->strip()->setCursor(Qt::DragMoveCursor);
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                PageControlEx->strip()->unsetCursor();
                PageControlExDragDrop(static_cast<QMouseEvent*>(event)->position().toPoint());
            }
            m_dragPending = m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm_main::CloseAllChildren()
{
    if (BillEntryForm) {
        delete BillEntryForm.data();
        BillEntryForm = nullptr;
    }
    const QList<QMdiSubWindow*> children = childWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        children.at(i)->close();
    // The windows of their own (the reminder lists) hold the account set's
    // rows too: left open, their commands would act on the same ids in the
    // next account set, where other units have them.
    for (QWidget* window : separateWindows())
        window->close();
    const bool was = m_tabChangeFromCode;
    m_tabChangeFromCode = true;
    while (PageControlEx->count() > 0) {
        QWidget* page = PageControlEx->widget(0);
        PageControlEx->removeTab(0);
        delete page;
    }
    m_tabChangeFromCode = was;
}

// ---- start --------------------------------------------------------------------

namespace {

// While it lives, `hint` goes before any message box or dialog opens.
class HintGivesWay : public QObject
{
public:
    explicit HintGivesWay(QWidget* hint) : m_hint(hint)
    {
        m_previous = ui::setMessageHandler([this](const ui::MessageRequest& request) {
            if (m_hint)
                m_hint->hide();
            if (m_previous)
                return m_previous(request);
            // The real box, with no handler for the moment.
            const ui::MessageHandler self = ui::setMessageHandler({});
            const ui::Answer answer = ui::showMessage(request);
            ui::setMessageHandler(self);
            return answer;
        });
        qApp->installEventFilter(this);
    }
    ~HintGivesWay() override
    {
        qApp->removeEventFilter(this);
        ui::setMessageHandler(m_previous);
    }
    HintGivesWay(const HintGivesWay&) = delete;
    HintGivesWay& operator=(const HintGivesWay&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_hint && qobject_cast<QDialog*>(watched))
            m_hint->hide();
        return false;
    }

private:
    QPointer<QWidget> m_hint;
    ui::MessageHandler m_previous;
};

} // namespace

void TForm_main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Where no window manager maximizes it (a bare X display), the
        // window takes the screen's work area itself: at its restored size
        // the lower rows of receipt entry lie under the status bar.
        if (isMaximized() && screen() && frameGeometry().size() == size()) {
            const QRect area = screen()->availableGeometry();
            if (size() != area.size())
                setGeometry(area);
        }
        FormShow();
    }
}

void TForm_main::FormShow()
{
    TForm_XT_MyHint* hint = hintWindow();
    hint->showText(TForm_XT_MyHint::DefaultText());
    // The hint stays on top: a dialog or message of these steps (the
    // reconnect dialog, a new login, a read failure of receipt entry) would
    // open under it, and the program would look hung.
    const HintGivesWay giveWay(hint);

    // Every step runs: a failed step is logged and the next one follows, so
    // that the timers always run and the hint always goes.
    loadSessionSettingsTelling();
    try {
        if (localdb::readConfigInt(AppDir, QStringLiteral("Cfg"), QStringLiteral("KnowsFlag"), 1) != 0)
            N70Click();
    } catch (...) {
        logError(QStringLiteral("Main_00003"), currentExceptionText());
    }
    try {
        N19Click();
    } catch (...) {
        logError(QStringLiteral("Main_00004"), currentExceptionText());
    }
    startTimers();
    // The login and the reads after it have just had the server's answers
    // (what waits for an answer is settled after them): an echo now would
    // only tell again what they told.
    // A last call that failed on the road is another matter: the echo tells
    // whether the connection is lost.
    constexpr qint64 kJustAnsweredMs = 5000;
    const qint64 answeredAgo = ShareDM1 ? ShareDM1->ShareConn.lastReplyAgeMs() : -1;
    if (answeredAgo < 0 || answeredAgo > kJustAnsweredMs ||
        ShareDM1->ShareConn.lastFailure() != connection::TransportFailure::None)
        checkServerNow();
    LoginParentIsMain = true;
    ConCfgParentIsMain = true;
    // The count only: receipt entry stays the window in front, and the
    // operator opens the notices from the counter.
    try {
        RefreshNoticeCount();
    } catch (...) {
        logError(QStringLiteral("Main_00005"), currentExceptionText());
    }
    hint->hide();
}

void TForm_main::checkServerNow()
{
    // The operator waits for the window to come up anyway: asked here, a
    // server that is gone is taken up (the reconnect window) before the
    // window is his, rather than by the keep-alive a moment later.
    try {
        RequireServerProxy().EchoString(QString());
    } catch (const connection::ServerCallError& e) {
        if (e.isLostConnection()) {
            keepAliveNotAnswered();
            return;
        }
    } catch (const std::exception&) {
    }
    MailTMTimer();
}

bool TForm_main::LoadSessionSettings()
{
    bool read = true;
    QString softName;
    if (RunDataSetQuery(0, QStringLiteral("xt_accountset a"), QStringLiteral("cfgkey,cfgvalues"),
                        QStringLiteral("accountsetid desc"), 1, QString())) {
        DataSetPtr rows = ReplyDataSet;
        try {
            for (rows->First(); !rows->Eof(); rows->Next()) {
                const QString key = rows->FieldByName(QStringLiteral("cfgkey")).AsString();
                const QString value = rows->FieldByName(QStringLiteral("cfgvalues")).AsString();
                // A value that is no integer keeps the setting as it was;
                // the rest of the settings still load.
                if (ApplyAccountSetting(key, value, softName) == SettingResult::BadValue)
                    logError(QStringLiteral("Main_00001"),
                             QStringLiteral("设置“%1”的值“%2”不是整数！").arg(key, value));
            }
        } catch (...) {
            logError(QStringLiteral("Main_00001"), currentExceptionText());
        }
        rows->Close();
    } else {
        read = false;
    }
    setWindowTitle(MainCaption(softName));
    SaleAmountFormula = QStringLiteral("实用*单价");
    ServiceAmountFormula = QStringLiteral("数量*单价");

    WarnCounters counters;
    try {
        ReplyArray = RequireServerProxy().XT_Warndata();
        counters = ReadWarnCounters(ReplyArray);
    } catch (...) {
    }
    showReminderCounters(counters);

    try {
        ReplyArray = RequireServerProxy().XT_GetUserInfo();
        if (ReplyArray.count() > 0)
            UserInfoName = ReplyArray.text(0);
    } catch (...) {
    }

    // Only what the session uses: the gateway account stays on the server.
    if (RunDataSetQuery(
            0, QStringLiteral("oa_smsconfig a"),
            QStringLiteral("smsconfigid,sendtype,defaulttemplet,templet1,templet2,templet3,templet4,"
                           "templet5,templet6,companyname,signature"),
            QStringLiteral("smsconfigid asc"), 1, QString())) {
        DataSetPtr row = ReplyDataSet;
        try {
            const bool none = row->IsEmpty();
            auto integer = [&](const char* name) {
                return none ? 0 : row->FieldByName(QString::fromLatin1(name)).AsInteger();
            };
            auto text = [&](const char* name) {
                return none ? QString() : row->FieldByName(QString::fromLatin1(name)).AsString();
            };
            const int sendType = integer("sendtype");
            const int templet = integer("defaulttemplet");
            std::array<QString, 6> templets;
            for (int i = 0; i < 6; ++i)
                templets[i] = text(QStringLiteral("templet%1").arg(i + 1).toLatin1().constData());
            const QString company = text("companyname");
            const QString signature = text("signature");
            SmsSendType = sendType;
            SmsDefaultTemplet = templet;
            SmsTemplets = templets;
            SmsCompanyName = company;
            SmsSignature = signature;
        } catch (...) {
            logError(QStringLiteral("Main_00002"), currentExceptionText());
        }
        row->Close();
    } else {
        read = false;
    }

    m_panels[2]->setText(common::TodayStatusText());
    m_panels[3]->setText(AccountSetName);
    m_panels[4]->setText(OperatorName + QLatin1Char('(') + OperatorRole + QLatin1Char(')'));
    m_settingsUnread = !read;
    if (read) {
        m_settingsRead = true;
        m_settingsUnreadTold = false;
    }
    return read;
}

void TForm_main::loadSessionSettingsTelling()
{
    if (LoadSessionSettings() || m_settingsUnreadTold)
        return;
    // Told once: the reads that follow until one succeeds say nothing new.
    m_settingsUnreadTold = true;
    ui::ShowInfo(m_settingsRead ? SettingsUnreadAgainText : SettingsUnreadText, ui::kCaptionHint, this);
}

bool TForm_main::readUnreadSettingsAgain()
{
    return !m_settingsUnread || LoadSessionSettings();
}

void TForm_main::takeSettledWrite(const connection::SettledWrite& write)
{
    // What the windows would have done on the reply, had it come while they
    // were open: 系统设置 and 短信参数设置 reload the settings, 我的设置 sets
    // the idle minutes.
    if (!write.done() || m_destroying || m_exiting)
        return;
    if (write.table.compare(QLatin1String("xt_accountset"), Qt::CaseInsensitive) == 0 ||
        write.table.compare(QLatin1String("oa_smsconfig"), Qt::CaseInsensitive) == 0) {
        LoadSessionSettings();
        return;
    }
    if (write.table.compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0 &&
        write.key == QString::number(OperatorId) &&
        RunDataSetQuery(0, QStringLiteral("aa_staff"), QStringLiteral("idlemin"),
                        QStringLiteral("staffid asc"), 1, QStringLiteral("staffid=") + write.key) &&
        ReplyDataSet) {
        if (!ReplyDataSet->IsEmpty())
            IdleLockMinutes = ReplyDataSet->FieldByName(QStringLiteral("idlemin")).AsInteger();
        ReplyDataSet->Close();
    }
}

void TForm_main::RefreshNoticeCount()
{
    RequestArray = connection::JsonArray(currentNoticesRequest());
    Cnt_CDS.Close();
    if (ShareDM1)
        Cnt_CDS.setRemoteServer(&ShareDM1->ShareDSPConn);
    RequireServerProxy().AA_GetPackData(RequestArray);
    Cnt_CDS.Open();
    setCaption(QStringLiteral("ToolButton4"), NoticesCaption(Cnt_CDS.RecordCount()));
}
