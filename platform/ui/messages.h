#pragma once
// Every message box of the program goes through here, so that one place
// decides how it looks and tests can replace the boxes with a recorder that
// answers scripted questions instead of blocking on a modal window.

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class Icon
{
    Information,
    Warning,
    Error,
    Question,
    None, // a box that shows its text alone, as some questions of the system do
};

enum class Answer
{
    Ok,
    Yes,
    No,
    Cancel,
};

struct MessageRequest
{
    QString caption;
    QString text;
    Icon icon = Icon::Information;
    QList<Answer> buttons; // the first is the default button
    QWidget *parent = nullptr;
};

using MessageHandler = std::function<Answer(const MessageRequest &)>;

// Replaces the real message boxes; an empty handler restores them.
// Returns the handler that was installed before.
MessageHandler setMessageHandler(MessageHandler handler);

Answer showMessage(const MessageRequest &request);

// While `withheld` says so, no box is shown (the program is on its way out
// from under a call it gave up): a question is answered "no", a message
// dropped. An empty function shows every box again.
void SetMessagesWithheld(std::function<bool()> withheld);

// How many boxes were shown (or answered by a test's recorder) so far: a
// caller tells whether a step it ran told the operator anything itself.
int MessagesShown();

inline const QString kCaptionHint = QStringLiteral("提示");
inline const QString kCaptionAsk = QStringLiteral("询问");

void ShowInfo(const QString &text, const QString &caption = kCaptionHint, QWidget *parent = nullptr);
void ShowWarning(const QString &text, const QString &caption = kCaptionHint, QWidget *parent = nullptr);
void ShowError(const QString &text, const QString &caption = kCaptionHint, QWidget *parent = nullptr);
bool AskYesNo(const QString &text, const QString &caption = kCaptionAsk, QWidget *parent = nullptr);
Answer AskYesNoCancel(const QString &text, const QString &caption = kCaptionAsk, QWidget *parent = nullptr);

} // namespace ui
