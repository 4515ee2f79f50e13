#include "client/mainwindow/idle_input.h"

#include "client/connection/operator_input.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>

namespace {

qint64 systemClock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

InputIdleMonitor::InputIdleMonitor(QObject* parent) : QObject(parent), m_displayIdle(XScreenSaverIdleMs)
{
    m_lastInput = now();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

InputIdleMonitor::~InputIdleMonitor()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

qint64 InputIdleMonitor::now() const
{
    return m_clock ? m_clock() : systemClock();
}

qint64 InputIdleMonitor::idleSeconds() const
{
    qint64 elapsed = now() - m_lastInput;
    // Input anywhere on the display counts as much as input here.
    if (const std::optional<qint64> display = m_displayIdle ? m_displayIdle() : std::nullopt)
        elapsed = std::min(elapsed, *display);
    return elapsed > 0 ? elapsed / 1000 : 0;
}

void InputIdleMonitor::restart()
{
    m_lastInput = now();
}

void InputIdleMonitor::setDisplayIdle(DisplayIdle source)
{
    m_displayIdle = source ? std::move(source) : DisplayIdle(XScreenSaverIdleMs);
}

void InputIdleMonitor::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_lastInput = now();
}

bool InputIdleMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Only what reaches a widget counts: the same event is offered to the
    // filter once per object on its way (the window, then the widget).
    if (watched->isWidgetType() && connection::IsOperatorInput(event->type()))
        m_lastInput = now();
    return QObject::eventFilter(watched, event);
}
