#pragma once
// What the operator does while a lost reply is waited for on the main
// thread. The wait lets the window system's events and the painting through
// (so that the hint saying so is drawn), and with them whatever would end,
// close or free the window whose call is waiting: a key (Esc closes a
// list), a click (the tab's "X"), a close request (Alt+F4, the close box),
// and the deferred deletion of a window closed meanwhile, which the next
// round of the wait would carry out under the call that still uses it.
//
// While the hold is on, input is held back (the hint says that the program
// waits), and deferred deletions are kept; the deletions are carried out
// once the code that waited has returned to the event loop, as if they had
// come then. The input that came meanwhile is dropped when a write was
// waited for (the write's outcome comes first, in a box the keys must not
// answer), and delivered in order when only reads were: what the operator
// typed into a box while a search waited stays in the box.
//
// A request to close a window (its close box, Alt+F4) is the way out of a
// wait that lasts: it is handed to the leave handler, which asks whether to
// end the program, and, if so, ends the wait at once (ServerLink::leave).
// Without a handler, or when he says no, the close is dropped and never
// carried out later.

#include <functional>

namespace connection {

class ResendEventHold
{
public:
    // From the first try after a lost reply to the end of the wait; on the
    // main thread only (a worker's wait lets nothing through). Nested
    // begins need as many ends.
    static void begin(bool write = true);
    static void end();
    // Whether the main thread waits for a lost reply now (false on any other thread).
    static bool active();
    // The program is ended from outside (a signal, the desktop's log-out)
    // while the main thread waits: the call gives up at once, as if no
    // answer had come (a write stays kept), so that the end is taken now.
    // Forgotten when the wait ends.
    static void cut();
    static bool cutRequested();

    // What a close request during the wait runs (main thread): it may ask
    // the operator; while it runs his input reaches the box it shows.
    using LeaveHandler = std::function<void()>;
    static void setLeaveHandler(LeaveHandler handler);
};

} // namespace connection
