/*
 * Decides which folder the program works in and fills it when that is not the executable's own.
 * ChooseProgramFolder drives the rest: it checks layout and writability, and otherwise copies the
 * installed resources into the user folder. The answers come from the file system at the time of
 * the call; nothing is remembered between calls.
 */
#include "client/app/program_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

bool IsWritableFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // QTemporaryFile puts a unique part in place of XXXXXX and removes the file when probe goes
    // out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

QString InstalledResourceFolder(const QString& exeFolder)
{
    const QDir exe(exeFolder);
    if (exe.exists(QStringLiteral("seed")))
        return exe.absolutePath();
    return QDir::cleanPath(exe.absoluteFilePath(QStringLiteral("../share/lishu")));
}

bool CopyMissingFiles(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isDir())
        return false;
    bool ok = QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (QFileInfo::exists(target))
            continue;
        // ok stands last so that the copy is still attempted after an earlier failure; placed
        // first, it would skip the remaining files.
        ok = QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::copy(file, target) && ok;
    }
    return ok;
}

bool IsInstalledLayout(const QString& exeFolder)
{
    const QDir exe(exeFolder);
    return !exe.exists(QStringLiteral("seed")) &&
           QFileInfo(exe.absoluteFilePath(QStringLiteral("../share/lishu/seed"))).isDir();
}

QString ChooseProgramFolder(const QString& exeFolder, const QString& userFolder)
{
    if (!IsInstalledLayout(exeFolder) && IsWritableFolder(exeFolder))
        return QDir::cleanPath(QDir(exeFolder).absolutePath());
    QString user = userFolder;
    if (user.isEmpty())
        user =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/lishu");
    const QString resources = InstalledResourceFolder(exeFolder);
    // This runs at each start that uses the user folder, so a resource added by a later
    // installation still arrives.
    if (QFileInfo(resources).isDir())
        CopyMissingFiles(resources, user);
    else
        QDir().mkpath(user);
    return QDir::cleanPath(user);
}
