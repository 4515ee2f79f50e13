#pragma once
// The click-away rule of drop-down lists that are not popups of their own
// (the category tree of the item editor, the room and item lists of the
// service bill): an application-wide event filter closes such a list on any
// mouse-button event aimed elsewhere. These two tests decide "any mouse
// button" and "elsewhere".

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace widgets {

// A press, release or double click of any button, inside a window or on
// its frame; mouse moves and the wheel are not.
inline bool IsMouseButtonEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::NonClientAreaMouseButtonPress ||
           type == QEvent::NonClientAreaMouseButtonRelease ||
           type == QEvent::NonClientAreaMouseButtonDblClick;
}

// Whether `object` is `widget` or lies inside it.
inline bool IsWithin(const QObject* object, const QWidget* widget)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o == widget)
            return true;
    return false;
}

// Hands every mouse-button event of the application aimed at a widget to
// `onClick` while it exists. A watcher of its own, so that the window's own
// event filter on its fields does not see each of their events twice.
class ClickAwayWatcher : public QObject
{
public:
    explicit ClickAwayWatcher(std::function<void(QObject*)> onClick) : m_onClick(std::move(onClick))
    {
        qApp->installEventFilter(this);
    }
    ~ClickAwayWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (IsMouseButtonEvent(event->type()) && watched->isWidgetType())
            m_onClick(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_onClick;
};

} // namespace widgets
