#pragma once
// A throw-away program folder for a test: optionally seeded with the
// shipped resources (templates, local database seeds), removed afterwards.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TempAppDir
{
public:
    explicit TempAppDir(bool seedResources = false);
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    // Copies a tree (a file or a folder) into the program folder.
    bool copyIn(const QString &source, const QString &relativeTarget = QString());

    static QString sourceDir() { return QStringLiteral(LISHU_SOURCE_DIR); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
