#pragma once
// Replaces the program's save dialogs while it lives: records every request
// and answers from a script, so that no test blocks on a modal dialog. A
// request with no scripted answer is answered with the offered path's file
// name inside the recorder's own temporary folder (deleted with it).

#include "platform/ui/file_dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class SaveFileRecorder
{
public:
    SaveFileRecorder();
    ~SaveFileRecorder();
    SaveFileRecorder(const SaveFileRecorder&) = delete;
    SaveFileRecorder& operator=(const SaveFileRecorder&) = delete;

    // The answer to the next request: a path, or empty for a cancel.
    void answerNext(const QString& path);
    // The folder unscripted answers go into.
    QString folder() const { return m_dir.path(); }

    QList<ui::SaveFileRequest> requests() const { return m_requests; }
    int count() const { return static_cast<int>(m_requests.size()); }
    // The paths given as answers, in order (cancels included, empty).
    QStringList answers() const { return m_answers; }

private:
    QString handle(const ui::SaveFileRequest& request);

    QTemporaryDir m_dir;
    QList<ui::SaveFileRequest> m_requests;
    QStringList m_script;
    QStringList m_answers;
    ui::SaveFileHandler m_previous;
};

} // namespace testsupport
