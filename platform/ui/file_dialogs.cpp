#include "platform/ui/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMutex>

namespace ui {

namespace {

QMutex g_handlerLock;
SaveFileHandler g_handler;
OpenFileHandler g_openHandler;

QString askReal(const SaveFileRequest& r)
{
    QFileDialog dialog(r.parent, r.caption, r.offeredPath, r.filter);
    dialog.setObjectName(r.objectName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!r.suffix.isEmpty())
        dialog.setDefaultSuffix(r.suffix);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString askRealOpen(const SaveFileRequest& r)
{
    QFileDialog dialog(r.parent, r.caption, r.offeredPath, r.filter);
    dialog.setObjectName(r.objectName);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

OpenFileHandler setOpenFileHandler(OpenFileHandler handler)
{
    QMutexLocker lock(&g_handlerLock);
    OpenFileHandler previous = std::move(g_openHandler);
    g_openHandler = std::move(handler);
    return previous;
}

QString AskOpenFileName(const SaveFileRequest& request)
{
    OpenFileHandler handler;
    {
        QMutexLocker lock(&g_handlerLock);
        handler = g_openHandler;
    }
    if (handler)
        return handler(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QString();
    return askRealOpen(request);
}

SaveFileHandler setSaveFileHandler(SaveFileHandler handler)
{
    QMutexLocker lock(&g_handlerLock);
    SaveFileHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

QString AskSaveFileName(const SaveFileRequest& request)
{
    SaveFileHandler handler;
    {
        QMutexLocker lock(&g_handlerLock);
        handler = g_handler;
    }
    if (handler)
        return handler(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QString();
    return askReal(request);
}

} // namespace ui
