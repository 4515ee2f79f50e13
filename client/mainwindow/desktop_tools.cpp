/*
 * Finds the help files and the calculator program, and words the messages for a page, folder or
 * file that cannot be opened; an empty path means nothing was found.
 */
#include "client/mainwindow/desktop_tools.h"

#include "client/app/program_folder.h"
#include "client/widgets/desktop_open.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mainwindow {

QString NoBrowserText(const QString& url)
{
    return widgets::CannotOpenPageText(url);
}

QString NoFileManagerText(const QString& folder)
{
    return QStringLiteral("无法打开文件夹，系统中没有可以打开文件夹的程序。安装目录位于：\n") +
           QDir::toNativeSeparators(folder);
}

QString MissingHelpFileText(const QString& path)
{
    return QStringLiteral("没有找到文件：") + QDir::toNativeSeparators(path);
}

QStringList HelpFolders(const QString& exeFolder, const QString& appDir)
{
    QStringList folders{InstalledResourceFolder(exeFolder)};
    // Cleaning makes "/opt/app/" and "/opt/app" equal, so one folder is not listed twice.
    if (!appDir.isEmpty() && !folders.contains(QDir::cleanPath(appDir)))
        folders << QDir::cleanPath(appDir);
    return folders;
}

QString FindHelpFile(const QStringList& folders, const QString& relative)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(relative);
        // A directory that bears the wanted name is passed over.
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString FindCalculator(const QStringList& paths)
{
    for (const QString& name : CalculatorPrograms) {
        // The order of names outranks that of paths: kcalc in the first path loses to
        // gnome-calculator in the last.
        const QString program = QStandardPaths::findExecutable(name, paths);
        if (!program.isEmpty())
            return program;
    }
    return QString();
}

} // namespace mainwindow
