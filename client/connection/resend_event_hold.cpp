#include "client/connection/resend_event_hold.h"

#include "client/connection/operator_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>

namespace connection {

namespace {

class Hold : public QObject
{
public:
    int depth = 0;
    bool cut = false;
    QList<QPointer<QObject>> deletes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride) {
            event->accept(); // taken: no shortcut fires, and the key itself is dropped below
            return true;
        }
        if (IsOperatorInput(type))
            return true;
        // Refused and forgotten: carried out after the wait, a close would
        // come out of nowhere a minute later, with a question whose default
        // ends the program for whoever presses Enter then.
        if (type == QEvent::Close) {
            event->ignore();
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

void ResendEventHold::begin()
{
    if (!onMainThread())
        return;
    Hold& h = hold();
    if (h.depth++ == 0)
        QCoreApplication::instance()->installEventFilter(&h);
}

void ResendEventHold::end()
{
    if (!onMainThread())
        return;
    Hold& h = hold();
    if (h.depth == 0 || --h.depth > 0)
        return;
    h.cut = false;
    // What the operator did during the wait and the window system still
    // holds back is dropped as well, not delivered to the code that waited.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    QCoreApplication::instance()->removeEventFilter(&h);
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

} // namespace connection
