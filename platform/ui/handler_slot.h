#pragma once
// A hook the program answers through (a message box, a file dialog, the
// report of a failed worker thread) and that tests replace with their own
// answer. Setting and reading are safe from any thread; the handler itself
// runs outside the lock, so it may install another.

#include <QMutex>
#include <functional>
#include <utility>

namespace ui {

template <class Signature> class HandlerSlot
{
public:
    using Handler = std::function<Signature>;

    // Installs `handler` (an empty one restores the default) and returns the
    // handler that was installed before.
    Handler exchange(Handler handler)
    {
        QMutexLocker lock(&m_lock);
        Handler previous = std::move(m_handler);
        m_handler = std::move(handler);
        return previous;
    }

    // The installed handler, or `fallback` when none is.
    Handler currentOr(Handler fallback) const
    {
        QMutexLocker lock(&m_lock);
        return m_handler ? m_handler : std::move(fallback);
    }

private:
    mutable QMutex m_lock;
    Handler m_handler;
};

} // namespace ui
