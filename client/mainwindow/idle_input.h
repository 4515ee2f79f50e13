#pragma once
// How long the operator has given this program no keyboard or mouse input:
// an application-wide event filter notes the time of the last input event
// for any of its windows. The clock is a monotonic millisecond count that
// tests may replace, so that an idle time of minutes needs no waiting.

#include <QObject>
#include <functional>

class InputIdleMonitor : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    // Installs itself on the application; the idle time starts now.
    explicit InputIdleMonitor(QObject* parent = nullptr);
    ~InputIdleMonitor() override;

    // Whole seconds since the last input (fractions cut off).
    qint64 idleSeconds() const;
    // Counts now as the time of the last input.
    void restart();

    // Replaces the clock; an empty one restores the monotonic system clock.
    // The idle time starts anew from the new clock's now.
    void setClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 now() const;

    Clock m_clock;
    qint64 m_lastInput = 0;
};
