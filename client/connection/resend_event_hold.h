#pragma once
// What the operator does while a lost reply is waited for on the main
// thread. The wait lets the window system's events and the painting through
// (so that the hint saying so is drawn), and with them whatever would end,
// close or free the window whose call is waiting: a key (Esc closes a
// list), a click (the tab's "X"), a close request (Alt+F4, the close box),
// and the deferred deletion of a window closed meanwhile, which the next
// round of the wait would carry out under the call that still uses it.
//
// While the hold is on, input is dropped (the program says that it waits),
// close requests and deferred deletions are kept; when the wait ends the
// input that came meanwhile is dropped too, and the close requests and
// deletions are carried out once the code that waited has returned to the
// event loop, as if they had come then.

namespace connection {

class ResendEventHold
{
public:
    // From the first try after a lost reply to the end of the wait; on the
    // main thread only (a worker's wait lets nothing through). Nested
    // begins need as many ends.
    static void begin();
    static void end();
};

} // namespace connection
