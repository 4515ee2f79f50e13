#include "client/connection/reminder_changes.h"

namespace connection {

namespace {

std::function<void()>& handler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void SetRemindersChangedHandler(std::function<void()> h)
{
    handler() = std::move(h);
}

void NoteRemindersChanged()
{
    if (handler())
        handler()();
}

} // namespace connection
