#pragma once
// Records, for as long as it lives, every message box the code under test
// shows (answered with OK) and whether the lists' busy hint stood over it:
// a message under the hint looks like a hung window. Restores the previous
// message handler and leaves the lists without a hint when it goes.

#include "client/widgets/paged_list.h"
#include "platform/ui/messages.h"

#include <QList>
#include <QStringList>

namespace testsupport {

class HintedMessages
{
public:
    HintedMessages()
    {
        widgets::SetListBusyHint({[this] { m_hintShown = true; }, [this] { m_hintShown = false; }});
        m_previous = ui::setMessageHandler([this](const ui::MessageRequest& request) {
            texts << request.text;
            hintShownAt << m_hintShown;
            return ui::Answer::Ok;
        });
    }
    ~HintedMessages()
    {
        ui::setMessageHandler(m_previous);
        widgets::SetListBusyHint({});
    }
    HintedMessages(const HintedMessages&) = delete;
    HintedMessages& operator=(const HintedMessages&) = delete;

    bool hintShown() const { return m_hintShown; }

    QStringList texts;
    QList<bool> hintShownAt; // one per message, in order

private:
    bool m_hintShown = false;
    ui::MessageHandler m_previous;
};

} // namespace testsupport
