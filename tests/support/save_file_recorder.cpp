/*
 * Takes over the save-file handler while a recorder lives and puts the earlier one back at its
 * end, logging each request with the answer given.
 */
#include "support/save_file_recorder.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

SaveFileRecorder::SaveFileRecorder()
{
    // The handler captures this, so nested recorders must end in reverse order of creation.
    m_previous = ui::setSaveFileHandler([this](const ui::SaveFileRequest& r) { return handle(r); });
}

SaveFileRecorder::~SaveFileRecorder()
{
    ui::setSaveFileHandler(std::move(m_previous));
}

void SaveFileRecorder::answerNext(const QString& path)
{
    m_script.append(path);
}

QString SaveFileRecorder::handle(const ui::SaveFileRequest& request)
{
    m_requests.append(request);
    QString answer;
    if (!m_script.isEmpty()) {
        answer = m_script.takeFirst();
    } else {
        QString name = QFileInfo(request.offeredPath).fileName();
        // Without an offered name, suffix "pdf" gives "saved.pdf" and an empty suffix "saved".
        if (name.isEmpty())
            name = QStringLiteral("saved") + (request.suffix.isEmpty() ? QString() : u'.' + request.suffix);
        answer = QDir(m_dir.path()).filePath(name);
    }
    m_answers.append(answer);
    return answer;
}

} // namespace testsupport
