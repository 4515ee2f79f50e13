#pragma once
// How long the operator has given the workstation no keyboard or mouse
// input. Where the display server tells (X11 with its screen-saver
// extension) its idle time counts, so that work in another program keeps
// the session open; elsewhere (Wayland, offscreen) only this program's own
// input is seen: an application-wide event filter notes the time of the
// last input event for any of its windows. Input to this program counts in
// both cases, and restart() (an unlock) starts the idle time anew.
//
// The clock is a monotonic millisecond count that tests may replace, so
// that an idle time of minutes needs no waiting; so may the display's idle
// time be.

#include <QObject>
#include <functional>
#include <optional>

class InputIdleMonitor : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back
    // Milliseconds since the last input anywhere on the display; none when
    // the display server does not tell.
    using DisplayIdle = std::function<std::optional<qint64>()>;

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
    // Replaces the display's idle time; an empty one restores the display
    // server's own (XScreenSaverIdleMs).
    void setDisplayIdle(DisplayIdle source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 now() const;

    Clock m_clock;
    DisplayIdle m_displayIdle;
    qint64 m_lastInput = 0;
};

// The X server's idle time through its screen-saver extension (libXss,
// loaded when first asked, so that the program runs without it); none on
// any other display server, or when the library or the extension is
// missing.
std::optional<qint64> XScreenSaverIdleMs();
