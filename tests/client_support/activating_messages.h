#pragma once
// Message boxes that take the window activation as the real ones do, for as
// long as it lives: while a box is up another top-level window is active,
// so the widget that had the focus loses it with Qt::ActiveWindowFocusReason,
// and gets it back when the box goes. The boxes are then handed to the
// handler installed before (a test's recorder), which records and answers
// them. A test shows with it what a widget does when a message, not the
// operator, takes the focus away.

#include "platform/ui/messages.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

namespace testsupport {

class ActivatingMessages
{
public:
    ActivatingMessages()
    {
        m_previous =
            ui::setMessageHandler([this](const ui::MessageRequest& request) { return show(request); });
    }
    ~ActivatingMessages() { ui::setMessageHandler(m_previous); }
    ActivatingMessages(const ActivatingMessages&) = delete;
    ActivatingMessages& operator=(const ActivatingMessages&) = delete;

private:
    ui::Answer show(const ui::MessageRequest& request)
    {
        QWidget* before = QApplication::activeWindow();
        QWidget box;
        box.setWindowTitle(request.caption);
        box.show();
        box.activateWindow();
        if (!QTest::qWaitForWindowActive(&box))
            qWarning("the message window did not become active");
        const ui::Answer answer = m_previous ? m_previous(request) : ui::Answer::Ok;
        box.hide();
        if (before) {
            before->activateWindow();
            if (!QTest::qWaitForWindowActive(before))
                qWarning("the window under the message did not become active again");
        }
        return answer;
    }

    ui::MessageHandler m_previous;
};

} // namespace testsupport
