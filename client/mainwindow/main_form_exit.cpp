// Leaving the program: the close request asks (unless an update waits to be
// installed; a signal or the desktop's log-out does not ask), then the exit
// thread closes the windows, logs out, closes the connection and removes the
// program folder's Tmp while the main window shows the busy box; back on the
// main thread it ends the event loop.
//
// A close request or a signal while the main thread waits for the server
// ends that wait at once (the write it waited for is on disk already): the
// exit runs once the call has returned to the loop it was made from, never
// from a box shown on its way back, and it waits for no server that has
// just failed to answer.

#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/kept_writes.h"
#include "client/connection/login_request.h"
#include "client/connection/keep_alive.h"
#include "client/connection/resend_event_hold.h"
#include "client/connection/server_link.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/mainwindow/folder_tree.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/session_settings.h"
#include "platform/ui/busy_overlay.h"
#include "platform/ui/messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QProcess>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kQuietLogoutMs = 3000;

} // namespace

void TForm_main::closeEvent(QCloseEvent* event)
{
    // The window never closes itself: the exit ends the program.
    event->ignore();
    FormClose();
}

void TForm_main::N5Click()
{
    close();
}

bool TForm_main::updatePending() const
{
    return !NormalRun && !UpdaterPath.isEmpty() && QFileInfo::exists(UpdaterPath);
}

void TForm_main::FormClose()
{
    // One exit at a time: a close request while it runs changes nothing.
    if (m_exiting)
        return;
    stopTimers();
    if (!updatePending() && !ui::AskYesNo(QStringLiteral("是否确定退出系统？"), ui::kCaptionAsk, this)) {
        if (!m_exiting)
            startTimers();
        return;
    }
    // Ended from outside while the question was open: that exit runs already.
    if (m_exiting)
        return;
    leaveNow(true);
}

void TForm_main::leaveDuringWait()
{
    if (m_exiting || m_askingToLeave || m_destroying)
        return;
    m_askingToLeave = true;
    // The question is read whole: the wait's hint gives way while it is
    // open, and comes back on the wait's next round if he stays.
    if (TForm_XT_MyHint* hint = hintWindow())
        hint->hide();
    const bool leave =
        updatePending() || ui::AskYesNo(QStringLiteral("是否确定退出系统？"), ui::kCaptionAsk, this);
    m_askingToLeave = false;
    if (!leave || m_exiting)
        return;
    m_exiting = true;
    // The wait ends now; the write it waited for is kept and named as the
    // program goes.
    connection::ServerLink::instance().leave();
    leaveWhenUnwound(true);
}

void TForm_main::ExitWithoutAsking()
{
    if (m_exiting)
        return;
    m_exiting = true;
    if (connection::ServerLink::instance().mainThreadWaits()) {
        connection::ServerLink::instance().leave();
        leaveWhenUnwound(false);
        return;
    }
    leaveNow(false);
}

void TForm_main::leaveWhenUnwound(bool asked)
{
    // Where the call that waits was made from: the exit runs there or
    // below, once the call has returned, and the boxes its caller would
    // show on the way (the outcome unknown) are withheld meanwhile.
    const int level = connection::ServerLink::instance().mainWaitLoopLevel();
    m_unwinding = true;
    auto* wait = new QTimer(this);
    wait->setInterval(20);
    connect(wait, &QTimer::timeout, this, [this, wait, level, asked] {
        if (connection::ResendEventHold::active() || QThread::currentThread()->loopLevel() > level)
            return;
        wait->stop();
        wait->deleteLater();
        leaveNow(asked);
    });
    wait->start();
}

void TForm_main::leaveNow(bool asked)
{
    if (m_left)
        return;
    m_left = true;
    m_exiting = true;
    m_unwinding = false;
    stopTimers();
    MailTM->stop();
    m_soonKeepAlive->stop();
    m_keepAlive->stop();
    // The system or the desktop gives a program it ends only moments, and
    // an operator who has chosen to leave waits for nothing: a server that
    // hangs (stopped, its network gone) must not hold the exit for whole
    // time-outs.
    if (ServerProxy && ServerProxy->connection()) {
        connection::ServerConnection& connection = *ServerProxy->connection();
        connection.setReadTimeoutMs(std::min(connection.readTimeoutMs(), kQuietLogoutMs));
        connection.setConnectTimeoutMs(std::min(connection.connectTimeoutMs(), kQuietLogoutMs));
    }
    if (asked) {
        // Kept and named at once: a server that answers has had them settled
        // by the keep-alive within moments, so one still without its answer
        // has a server that does not answer, and may hang: one more try here
        // would freeze the window after the operator chose to leave. His
        // next login settles them.
        connection::KeepUnsettledWhileAway(this);
    } else {
        connection::KeepUnsettledQuietly();
    }
    StartExit();
}

void TForm_main::StartExit()
{
    m_exitWorker = CreateAnonymousThread(TMyAnonymousProcedure(this, &TForm_main::ExitThreadBody));
}

void TForm_main::waitForExitWorker()
{
    // Its last steps run on the main thread (queued to the application):
    // those are delivered while it is waited for, for moments at most.
    QThread* const worker = m_exitWorker.data();
    if (!worker || worker == QThread::currentThread())
        return;
    QElapsedTimer waited;
    waited.start();
    while (!worker->wait(QDeadlineTimer(20)) && waited.elapsed() < 10000)
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
}

void TForm_main::ExitThreadBody()
{
    {
        TMySyncProcedure2<bool, QString> busy(this, &TForm_main::SetBusy, true,
                                              QStringLiteral("正在退出系统，请稍候......"));
        Synchronize(busy);
    }
    try {
        TMySyncProcedure closeChildren(this, &TForm_main::CloseChildrenForExit);
        Synchronize(closeChildren);
        // The request and reply stay on this thread: the main thread keeps
        // running and may build requests of its own meanwhile.
        const std::shared_ptr<TServerMethods1Client> proxy = ServerProxy;
        if (!proxy)
            throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection, QString());
        // A server that has just failed to answer is not waited for again.
        if (connection::ServerLink::instance().answers() != connection::ServerLink::Answers::No)
            proxy->XT_LoginUser(LogoutRequest());
        if (ShareDM1)
            ShareDM1->ShareConn.Close();
        mainwindow::RemoveTemporaryFolder(AppDir);
    } catch (...) {
        // Nothing to tell: the program ends all the same.
    }
    {
        TMySyncProcedure2<bool, QString> idle(this, &TForm_main::SetBusy, false, QString());
        Synchronize(idle);
    }
    TMySyncProcedure finish(this, &TForm_main::FinishExit);
    Synchronize(finish);
}

void TForm_main::SetBusy(bool busy, QString text)
{
    try {
        SetBusyDisplay(this, busy, text);
    } catch (...) {
    }
}

void TForm_main::CloseChildrenForExit()
{
    // The receipt-entry window stays and goes down with the program.
    const QList<QMdiSubWindow*> children = childWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        if (childCaption(children.at(i)) != QStringLiteral("单据录入"))
            children.at(i)->close();
}

void TForm_main::FinishExit()
{
    const bool startUpdater = updatePending();
    RequestApplicationTerminate();
    if (startUpdater)
        QProcess::startDetached(UpdaterPath, {});
}
