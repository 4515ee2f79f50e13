/*
 * Tracks the main thread's wait, the server's last answer and the leaving flag in one process-wide
 * object. mainWaitBegins raises a depth count, and the outermost call stamps the time and loop
 * level; mainWaitEnds lowers it, and the last one tells the watch and clears the time. Each
 * counted begin opens a ResendEventHold that its end closes, so the two must be called in pairs.
 */
#include "client/connection/server_link.h"

#include "client/connection/resend_event_hold.h"
#include "client/connection/write_action.h"

#include <QCoreApplication>
#include <QThread>

namespace connection {

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

ServerLink& ServerLink::instance()
{
    static ServerLink link;
    return link;
}

void ServerLink::mainWaitBegins(bool write)
{
    if (!onMainThread())
        return;
    if (m_waitDepth++ == 0) {
        m_waitSinceMs = SteadyClockMs();
        m_waitLoopLevel = QThread::currentThread()->loopLevel();
    }
    ResendEventHold::begin(write);
}

void ServerLink::mainWaitEnds()
{
    if (!onMainThread() || m_waitDepth == 0)
        return;
    // fetch_sub returns the depth before the subtraction: with two nested waits the first end sees
    // 2 and leaves the watch alone, the second sees 1. The depth is already 0 when the watch runs.
    if (m_waitDepth.fetch_sub(1) == 1) {
        tellWatch(false);
        m_waitSinceMs = 0;
    }
    ResendEventHold::end();
}

bool ServerLink::mainThreadWaits() const
{
    return m_waitDepth > 0;
}

qint64 ServerLink::mainWaitMs() const
{
    return m_waitDepth > 0 ? SteadyClockMs() - m_waitSinceMs : 0;
}

void ServerLink::answered()
{
    m_answers = int(Answers::Yes);
}

void ServerLink::notAnswered()
{
    m_answers = int(Answers::No);
}

ServerLink::Answers ServerLink::answers() const
{
    return Answers(m_answers.load());
}

void ServerLink::leave()
{
    m_leaving = true;
    ResendEventHold::cut();
}

bool ServerLink::leaving() const
{
    return m_leaving;
}

void ServerLink::resetLeaving()
{
    m_leaving = false;
}

void ServerLink::setWatch(Watch watch)
{
    m_watch = std::move(watch);
}

void ServerLink::tellWatch(bool waiting)
{
    if (!onMainThread())
        return;
    // A copy: what the watch runs (the window painting) may set another.
    const Watch watch = m_watch;
    if (watch)
        watch(waiting);
}

} // namespace connection
