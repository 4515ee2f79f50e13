#include "client/connection/write_notice.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace connection {

WriteNotices::WriteNotices()
{
    qRegisterMetaType<connection::SettledWrite>();
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

WriteNotices& WriteNotices::instance()
{
    static WriteNotices* notices = new WriteNotices; // lives as long as the program's windows
    return *notices;
}

void WriteNotices::raise(const SettledWrite& write)
{
    // Queued even on the main thread: the call that settled the write still
    // holds the connection, and a receiver reads the record again at once.
    QMetaObject::invokeMethod(
        this, [this, write] { emit writeSettled(write); }, Qt::QueuedConnection);
}

} // namespace connection
