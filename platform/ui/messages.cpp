/*
 * Carries a question or notice to the operator and brings the chosen button back as an Answer. The
 * Show and Ask helpers only fill in a request; showMessage first consults the withheld check, then
 * counts the message and hands it to the installed handler or, without one, to showReal.
 */
#include "platform/ui/messages.h"

#include "platform/ui/handler_slot.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
HandlerSlot<Answer(const MessageRequest&)> g_handler;

QMessageBox::StandardButton toButton(Answer a)
{
    switch (a) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

Answer fromButton(int b)
{
    switch (b) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Ok;
    }
}

Answer showReal(const MessageRequest& r)
{
    // Without a widget application there is no window to show: the default
    // button answers.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return r.buttons.isEmpty() ? Answer::Ok : r.buttons.first();
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (r.icon) {
    case Icon::Information:
        icon = QMessageBox::Information;
        break;
    case Icon::Warning:
        icon = QMessageBox::Warning;
        break;
    case Icon::Error:
        icon = QMessageBox::Critical;
        break;
    case Icon::Question:
        icon = QMessageBox::Question;
        break;
    case Icon::None:
        icon = QMessageBox::NoIcon;
        break;
    }
    QMessageBox box(icon, r.caption, r.text, QMessageBox::NoButton, r.parent);
    for (Answer a : r.buttons)
        box.addButton(toButton(a));
    // With an empty button list Qt adds an OK button itself, so the result is Answer::Ok, as in
    // the branch without a widget application.
    if (!r.buttons.isEmpty())
        box.setDefaultButton(toButton(r.buttons.first()));
    return fromButton(box.exec());
}
} // namespace

MessageHandler setMessageHandler(MessageHandler handler)
{
    return g_handler.exchange(std::move(handler));
}

namespace {
std::function<bool()> g_withheld;
int g_shown = 0;
} // namespace

int MessagesShown()
{
    return g_shown;
}

void SetMessagesWithheld(std::function<bool()> withheld)
{
    // The function is called again for each message, so its answer may change over time; whatever
    // it captures must stay alive until it is replaced.
    g_withheld = std::move(withheld);
}

Answer showMessage(const MessageRequest& request)
{
    // Nobody is there to answer: the question takes its "no", a message is
    // dropped.
    if (g_withheld && g_withheld()) {
        // No is looked for before Cancel: {Yes, No, Cancel} gives No, {Ok, Cancel} gives Cancel,
        // and {Ok} falls through to its first button.
        for (Answer a : {Answer::No, Answer::Cancel})
            if (request.buttons.contains(a))
                return a;
        return request.buttons.isEmpty() ? Answer::Ok : request.buttons.first();
    }
    // Counted after the withheld check, so a dropped message leaves the number unchanged.
    ++g_shown;
    return g_handler.currentOr(showReal)(request);
}

void ShowInfo(const QString& text, const QString& caption, QWidget* parent)
{
    showMessage({caption, text, Icon::Information, {Answer::Ok}, parent});
}

void ShowWarning(const QString& text, const QString& caption, QWidget* parent)
{
    showMessage({caption, text, Icon::Warning, {Answer::Ok}, parent});
}

void ShowError(const QString& text, const QString& caption, QWidget* parent)
{
    showMessage({caption, text, Icon::Error, {Answer::Ok}, parent});
}

bool AskYesNo(const QString& text, const QString& caption, QWidget* parent)
{
    // Yes comes first and is therefore the default button; a withheld question returns false.
    return showMessage({caption, text, Icon::Question, {Answer::Yes, Answer::No}, parent}) == Answer::Yes;
}

Answer AskYesNoCancel(const QString& text, const QString& caption, QWidget* parent)
{
    // A withheld question comes back as No, not Cancel, so the caller continues on its "no" path.
    return showMessage({caption, text, Icon::Question, {Answer::Yes, Answer::No, Answer::Cancel}, parent});
}

} // namespace ui
