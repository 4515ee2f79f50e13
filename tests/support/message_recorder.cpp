/*
 * Stands in for the program's message handler, keeping what was shown and answering from a queue.
 * The constructor installs handle() and saves the handler it replaces, which the destructor puts
 * back, so nested recorders must end in reverse order. The lists and the counter are shared under
 * m_lock.
 */
#include "support/message_recorder.h"

namespace testsupport {

MessageRecorder::MessageRecorder()
{
    m_previous = ui::setMessageHandler([this](const ui::MessageRequest &r) { return handle(r); });
}

MessageRecorder::~MessageRecorder()
{
    ui::setMessageHandler(std::move(m_previous));
}

void MessageRecorder::answerNext(ui::Answer answer)
{
    QMutexLocker lock(&m_lock);
    m_script.append(answer);
}

void MessageRecorder::answerNext(std::initializer_list<ui::Answer> answers)
{
    QMutexLocker lock(&m_lock);
    for (ui::Answer a : answers)
        m_script.append(a);
}

ui::Answer MessageRecorder::handle(const ui::MessageRequest &request)
{
    QMutexLocker lock(&m_lock);
    ui::Answer answer = ui::Answer::Ok;
    // A box with one button is no question: it is recorded as Ok and takes nothing from the
    // script.
    const bool question = request.buttons.size() > 1;
    if (question) {
        if (!m_script.isEmpty()) {
            answer = m_script.takeFirst();
        } else {
            ++m_unexpected;
            answer = request.buttons.contains(ui::Answer::Cancel) ? ui::Answer::Cancel : ui::Answer::No;
        }
    }
    m_messages.append({request.caption, request.text, request.icon, answer});
    return answer;
}

QList<RecordedMessage> MessageRecorder::messages() const
{
    QMutexLocker lock(&m_lock);
    return m_messages;
}

QStringList MessageRecorder::texts() const
{
    QMutexLocker lock(&m_lock);
    QStringList out;
    for (const auto &m : m_messages)
        out.append(m.text);
    return out;
}

QString MessageRecorder::lastText() const
{
    QMutexLocker lock(&m_lock);
    return m_messages.isEmpty() ? QString() : m_messages.last().text;
}

int MessageRecorder::count() const
{
    QMutexLocker lock(&m_lock);
    return m_messages.size();
}

int MessageRecorder::unexpectedQuestions() const
{
    QMutexLocker lock(&m_lock);
    return m_unexpected;
}

bool MessageRecorder::contains(const QString &text) const
{
    // Matches a whole text, not a part of one. m_lock must not be held here, as texts() takes it
    // and the mutex is not recursive.
    return texts().contains(text);
}

void MessageRecorder::clear()
{
    QMutexLocker lock(&m_lock);
    m_messages.clear();
    // Unused scripted answers go too, so call answerNext after clear().
    m_script.clear();
    m_unexpected = 0;
}

} // namespace testsupport
