#include "client/connection/resend_event_hold.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace connection {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        break;
    }
    return false;
}

class Hold : public QObject
{
public:
    int depth = 0;
    QList<QPointer<QObject>> closes;
    QList<QPointer<QObject>> deletes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride) {
            event->accept(); // taken: no shortcut fires, and the key itself is dropped below
            return true;
        }
        if (isInput(type))
            return true;
        if (type == QEvent::Close) {
            event->ignore();
            keep(closes, watched);
            return true;
        }
        if (type == QEvent::DeferredDelete) {
            keep(deletes, watched);
            return true;
        }
        return false;
    }

private:
    static void keep(QList<QPointer<QObject>>& list, QObject* object)
    {
        for (const QPointer<QObject>& kept : std::as_const(list))
            if (kept == object)
                return;
        list.append(object);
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

// Carries out what was kept, as if it came now: the deletions as deferred
// ones, the close requests as the window system or the code made them.
void carryOut(const QList<QPointer<QObject>>& closes, const QList<QPointer<QObject>>& deletes)
{
    for (const QPointer<QObject>& object : deletes)
        if (object)
            QCoreApplication::postEvent(object, new QDeferredDeleteEvent);
    for (const QPointer<QObject>& object : closes) {
        if (!object)
            continue;
        if (auto* widget = qobject_cast<QWidget*>(object.data())) {
            QPointer<QWidget> w(widget);
            QMetaObject::invokeMethod(
                widget,
                [w] {
                    if (w)
                        w->close();
                },
                Qt::QueuedConnection);
        } else {
            QCoreApplication::postEvent(object, new QCloseEvent);
        }
    }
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
    // What the operator did during the wait and the window system still
    // holds back is dropped as well, not delivered to the code that waited.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    QCoreApplication::instance()->removeEventFilter(&h);
    const QList<QPointer<QObject>> closes = std::exchange(h.closes, {});
    const QList<QPointer<QObject>> deletes = std::exchange(h.deletes, {});
    if (closes.isEmpty() && deletes.isEmpty())
        return;
    // A deferred deletion posted here runs only once the code that waited
    // (and any dialog it shows with the outcome) has returned to the event
    // loop: the point from which the close requests and deletions are safe.
    auto* unwound = new QObject;
    QObject::connect(unwound, &QObject::destroyed, [closes, deletes] { carryOut(closes, deletes); });
    unwound->deleteLater();
}

} // namespace connection
