#include "client/connection/reminder_changes.h"

#include <QCoreApplication>
#include <QThread>

namespace connection {

namespace {

std::function<void()>& handler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void SetRemindersChangedHandler(std::function<void()> h)
{
    handler() = std::move(h);
}

void NoteRemindersChanged()
{
    // An import writes its rows from a worker thread. The handler and what
    // it keeps (the main window's pending read) belong to the main thread:
    // a note from elsewhere is handed over to it, never run where it came.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [] { NoteRemindersChanged(); }, Qt::QueuedConnection);
        return;
    }
    if (handler())
        handler()();
}

} // namespace connection
