#include "client/connection/resend_event_hold.h"

#include "client/connection/operator_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>
#include <QThread>

namespace connection {

namespace {

class Hold : public QObject
{
public:
    int depth = 0;
    bool cut = false;
    bool write = false;  // a write is among the waits: the input that came is dropped
    bool asking = false; // the leave handler runs: its box takes the input
    ResendEventHold::LeaveHandler leave;
    QList<QPointer<QObject>> deletes;
    // The input that reached the program during a read's wait, for its
    // receiver once the read is over (delivered again in order).
    struct Input
    {
        QPointer<QObject> to;
        QEvent* event;
    };
    QList<Input> input;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (asking)
            return type == QEvent::DeferredDelete ? (keep(watched), true) : false;
        if (type == QEvent::ShortcutOverride) {
            event->accept(); // taken: no shortcut fires, and the key itself is dropped below
            return true;
        }
        if (IsOperatorInput(type)) {
            // The pointer's mere moves are not worth keeping.
            if (!write && type != QEvent::MouseMove && type != QEvent::TabletMove)
                input.append({watched, event->clone()});
            return true;
        }
        // Refused and forgotten: carried out after the wait, a close would
        // come out of nowhere a minute later, with a question whose default
        // ends the program for whoever presses Enter then.
        if (type == QEvent::Close) {
            // The window system's request reaches the widget through its
            // window: taken there, at the widget.
            if (!watched->isWidgetType())
                return false;
            event->ignore();
            if (leave && static_cast<QWidget*>(watched)->isWindow()) {
                // Asked now, inside the wait: the question is modal, and
                // the wait goes on under it until he answers.
                asking = true;
                const auto asked = qScopeGuard([this] { asking = false; });
                const ResendEventHold::LeaveHandler handler = leave;
                handler();
            }
            return true;
        }
        if (type == QEvent::DeferredDelete) {
            keep(watched);
            return true;
        }
        return false;
    }

private:
    void keep(QObject* object)
    {
        for (const QPointer<QObject>& kept : std::as_const(deletes))
            if (kept == object)
                return;
        deletes.append(object);
    }
};

Hold& hold()
{
    static Hold* h = new Hold;
    return *h;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void ResendEventHold::begin(bool write)
{
    if (!onMainThread())
        return;
    Hold& h = hold();
    if (h.depth++ == 0) {
        h.write = false;
        QCoreApplication::instance()->installEventFilter(&h);
    }
    h.write = h.write || write;
}

void ResendEventHold::end()
{
    if (!onMainThread())
        return;
    Hold& h = hold();
    if (h.depth == 0 || --h.depth > 0)
        return;
    h.cut = false;
    // What the operator did during a write's wait and the window system
    // still holds back is dropped as well, not delivered to the code that
    // waited. After reads what was kept is posted again, in order: the
    // window takes the keys once the code that read has returned to the
    // event loop.
    if (h.write)
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    QCoreApplication::instance()->removeEventFilter(&h);
    for (const Hold::Input& in : std::exchange(h.input, {})) {
        if (in.to && !h.write)
            QCoreApplication::postEvent(in.to, in.event);
        else
            delete in.event;
    }
    h.write = false;
    const QList<QPointer<QObject>> deletes = std::exchange(h.deletes, {});
    if (deletes.isEmpty())
        return;
    // A deferred deletion posted here runs only once the code that waited
    // (and any dialog it shows with the outcome) has returned to the event
    // loop: the point from which the deletions are safe.
    auto* unwound = new QObject;
    QObject::connect(unwound, &QObject::destroyed, [deletes] {
        for (const QPointer<QObject>& object : deletes)
            if (object)
                QCoreApplication::postEvent(object, new QDeferredDeleteEvent);
    });
    unwound->deleteLater();
}

bool ResendEventHold::active()
{
    return onMainThread() && hold().depth > 0;
}

void ResendEventHold::cut()
{
    if (active())
        hold().cut = true;
}

bool ResendEventHold::cutRequested()
{
    return active() && hold().cut;
}

void ResendEventHold::setLeaveHandler(LeaveHandler handler)
{
    hold().leave = std::move(handler);
}

} // namespace connection
