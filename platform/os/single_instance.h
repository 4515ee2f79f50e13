#pragma once
// Keeps the program to one running copy per user: a lock file named after
// the program's title in the user's runtime folder, held for the life of
// the process. A copy that crashed leaves a lock that the next start takes
// over (its process is gone).

#include <QLockFile>
#include <QString>
#include <memory>

namespace os {

class SingleInstanceLock
{
public:
    // `folder` empty: the user's runtime folder, else the temporary folder.
    explicit SingleInstanceLock(const QString& name, const QString& folder = QString());

    // True when this process now holds the lock (or already held it);
    // false when another running copy holds it.
    bool tryLock();
    bool isLocked() const { return m_file && m_file->isLocked(); }
    QString fileName() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_file;
};

} // namespace os
