/*
 * Empties a folder depth first and, for the program's Tmp, removes the emptied folder too. Every
 * step tests for a link before it looks for a directory.
 */
#include "client/mainwindow/folder_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mainwindow {

namespace {

bool isLink(const QFileInfo& info)
{
    return info.isSymLink() || info.isJunction();
}

} // namespace

void DeleteFolderTree(const QString& folder)
{
    // QDir takes an empty path for the current directory, so without this test its contents would
    // be deleted.
    if (folder.isEmpty())
        return;
    const QFileInfo top(folder);
    if (isLink(top) || !top.isDir())
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Tested before isDir(), which follows links: a link to a folder would otherwise be
        // entered and its target emptied.
        if (isLink(entry)) {
            // Removing the link itself; what it points to is not ours.
            QFile::remove(path);
        } else if (entry.isDir()) {
            DeleteFolderTree(path);
            QDir().rmdir(path);
        } else {
            QFile::remove(path);
        }
    }
}

void RemoveTemporaryFolder(const QString& appDir)
{
    if (appDir.isEmpty())
        return;
    const QString tmp = appDir + QStringLiteral("/Tmp");
    const QFileInfo info(tmp);
    if (isLink(info)) {
        QFile::remove(tmp);
        return;
    }
    if (!info.isDir())
        return;
    DeleteFolderTree(tmp);
    QDir().rmdir(tmp);
}

} // namespace mainwindow
