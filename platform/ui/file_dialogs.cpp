/*
 * Turns a request for a file name into a path. Each Ask function takes the handler installed in
 * its slot, or else falls back to askReal, which runs a modal Qt dialog in save or open mode.
 * Saving and opening keep separate slots, so replacing one handler leaves the other as it was.
 */
#include "platform/ui/file_dialogs.h"

#include "platform/ui/handler_slot.h"

#include <QApplication>
#include <QFileDialog>

namespace ui {

namespace {

HandlerSlot<QString(const SaveFileRequest&)> g_saveHandler;
HandlerSlot<QString(const SaveFileRequest&)> g_openHandler;

// Qt's own dialog: to save, any name (with the suffix added when the
// operator typed none); to open, an existing file only.
QString askReal(const SaveFileRequest& r, QFileDialog::AcceptMode mode)
{
    // File dialogs are widgets and need a QApplication; with a plain QCoreApplication, or none at
    // all, the cast gives null and the caller gets the same empty path as after a cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QString();
    QFileDialog dialog(r.parent, r.caption, r.offeredPath, r.filter);
    dialog.setObjectName(r.objectName);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!r.suffix.isEmpty())
            dialog.setDefaultSuffix(r.suffix);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Both file modes select a single name, so the first entry is the whole answer.
    return dialog.selectedFiles().first();
}

} // namespace

OpenFileHandler setOpenFileHandler(OpenFileHandler handler)
{
    return g_openHandler.exchange(std::move(handler));
}

QString AskOpenFileName(const SaveFileRequest& request)
{
    return g_openHandler.currentOr(
        [](const SaveFileRequest& r) { return askReal(r, QFileDialog::AcceptOpen); })(request);
}

SaveFileHandler setSaveFileHandler(SaveFileHandler handler)
{
    return g_saveHandler.exchange(std::move(handler));
}

QString AskSaveFileName(const SaveFileRequest& request)
{
    return g_saveHandler.currentOr(
        [](const SaveFileRequest& r) { return askReal(r, QFileDialog::AcceptSave); })(request);
}

} // namespace ui
