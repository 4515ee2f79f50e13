#include "platform/os/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace os {

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_path = QDir(dir).filePath(safe + QStringLiteral(".lock"));
}

bool SingleInstanceLock::tryLock()
{
    if (isLocked())
        return true;
    m_file = std::make_unique<QLockFile>(m_path);
    // Only a lock whose process has ended is stale; a copy that has been
    // running for hours still holds its lock.
    m_file->setStaleLockTime(0);
    return m_file->tryLock(0);
}

} // namespace os
