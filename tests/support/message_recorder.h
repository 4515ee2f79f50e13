#pragma once
// Replaces the program's message boxes while it lives: records every box
// and answers questions from a script, so that no test blocks on a modal
// window. A question with no scripted answer is recorded as unexpected and
// answered No (Cancel where offered), which a test can assert on.

#include "platform/ui/messages.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace testsupport {

struct RecordedMessage
{
    QString caption;
    QString text;
    ui::Icon icon;
    ui::Answer answer;
};

class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // The answers to the next questions, in order.
    void answerNext(ui::Answer answer);
    void answerNext(std::initializer_list<ui::Answer> answers);

    QList<RecordedMessage> messages() const;
    QStringList texts() const;
    QString lastText() const;
    int count() const;
    int unexpectedQuestions() const;
    bool contains(const QString &text) const;
    void clear();

private:
    ui::Answer handle(const ui::MessageRequest &request);

    mutable QMutex m_lock;
    QList<RecordedMessage> m_messages;
    QList<ui::Answer> m_script;
    int m_unexpected = 0;
    ui::MessageHandler m_previous;
};

} // namespace testsupport
