#include "client/connection/write_notice.h"

#include "client/connection/server_error.h"
#include "client/connection/write_action.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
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

namespace {

// The message boxes open now that say a write got no answer.
QList<QMessageBox*> unknownOutcomeBoxes()
{
    QList<QMessageBox*> boxes;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return boxes;
    static const QString unknown = kOutcomeUnknownText.section(QStringLiteral("\r\n"), 0, 0);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text().contains(unknown))
            boxes.append(box);
    }
    return boxes;
}

// The messages still open that say a write got no answer, once no write
// waits for one any more: they would tell what is no longer so. Closed as
// if the operator had pressed OK; true when one was.
bool closeOutdatedUnknownOutcomes()
{
    if (UnsettledWrites::instance().waiting() > 0)
        return false;
    const QList<QMessageBox*> boxes = unknownOutcomeBoxes();
    for (QMessageBox* box : boxes)
        box->done(QMessageBox::Ok);
    return !boxes.isEmpty();
}

} // namespace

bool UnknownOutcomeShown()
{
    return !unknownOutcomeBoxes().isEmpty();
}

void WriteNotices::raise(const SettledWrite& write)
{
    // Queued even on the main thread: the call that settled the write still
    // holds the connection, and a receiver reads the record again at once.
    QMetaObject::invokeMethod(
        this,
        [this, write] {
            emit writeSettled(write);
            if (closeOutdatedUnknownOutcomes() && !write.toldByClient &&
                write.outcome != WriteOutcome::Unconfirmed)
                ui::ShowInfo(SettledOutcomeText({write.what, write.done(), write.message}), ui::kCaptionHint);
        },
        Qt::QueuedConnection);
}

} // namespace connection
