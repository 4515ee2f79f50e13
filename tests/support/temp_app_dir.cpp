/*
 * Copies files or whole folders into a temporary folder, replacing files already there and keeping
 * each tree's inner layout.
 */
#include "support/temp_app_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TempAppDir::TempAppDir(bool seedResources)
{
    if (seedResources && m_dir.isValid())
        copyIn(sourceDir() + QStringLiteral("/resources"));
}

bool TempAppDir::copyIn(const QString &source, const QString &relativeTarget)
{
    const QFileInfo info(source);
    const QString target = relativeTarget.isEmpty() ? m_dir.path() : m_dir.filePath(relativeTarget);
    if (info.isFile()) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy() does not overwrite, so an existing target has to go first.
        QFile::remove(target);
        return QFile::copy(source, target);
    }
    if (!info.isDir())
        return false;
    bool ok = true;
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The source folder's own name is dropped: resources/a/b.txt lands at a/b.txt under the
        // target.
        const QString dest = target + QLatin1Char('/') + QDir(source).relativeFilePath(file);
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::remove(dest);
        // The copy stands before && so that one failure does not skip the remaining files.
        ok = QFile::copy(file, dest) && ok;
    }
    return ok;
}

} // namespace testsupport
