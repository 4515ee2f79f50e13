#pragma once
// A window whose write has no definite answer yet: until it has one, the
// operator may neither change the record nor start another write from the
// window. Its boxes and other commands are greyed, the save button says the
// outcome is being checked and, pressed, sends the kept request (the
// window's own save runs in the action's scope); when the server answers
// again the window settles itself through `settle`, its save without the
// questions before it.

#include <QList>
#include <QString>
#include <exception>
#include <functional>

class QAbstractButton;
class QWidget;

namespace connection {
class WriteAction;
}

namespace widgets {

// `open` stays usable while the action waits (a close or cancel button:
// closing hands the write to the client, which settles it).
void LockWhileUnsettled(connection::WriteAction& action, QWidget* window, QAbstractButton* save,
                        std::function<void()> settle, const QList<QWidget*>& open = {});
// A window with more than one save: `save` names the one whose write waits
// when the lock comes.
void LockWhileUnsettled(connection::WriteAction& action, QWidget* window,
                        std::function<QAbstractButton*()> save, std::function<void()> settle,
                        const QList<QWidget*>& open = {});

// Whether a window is settling its action by itself (the server answered
// again): a try that gets no answer again tells nothing, the window still
// shows that the outcome is being checked.
bool SettlingByItself();
// What a window tells of its failed write: nothing for a try of its own
// settle that still got no answer, else WriteFailureText(error, failed).
QString FailureToTell(const std::exception_ptr& error, const QString& failed);

// The save button's caption and hint while its action waits.
extern const char* const kCheckingCaption;
extern const char* const kCheckingHint;

} // namespace widgets
