#include "client/mainwindow/desktop_tools.h"

#include "client/app/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mainwindow {

QString MissingHelpFileText(const QString& path)
{
    return QStringLiteral("没有找到文件：") + QDir::toNativeSeparators(path);
}

QStringList HelpFolders(const QString& exeFolder, const QString& appDir)
{
    QStringList folders{InstalledResourceFolder(exeFolder)};
    if (!appDir.isEmpty() && !folders.contains(QDir::cleanPath(appDir)))
        folders << QDir::cleanPath(appDir);
    return folders;
}

QString FindHelpFile(const QStringList& folders, const QString& relative)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(relative);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString FindCalculator(const QStringList& paths)
{
    for (const QString& name : CalculatorPrograms) {
        const QString program = QStandardPaths::findExecutable(name, paths);
        if (!program.isEmpty())
            return program;
    }
    return QString();
}

} // namespace mainwindow
