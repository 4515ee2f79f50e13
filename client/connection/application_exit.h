#pragma once
// "End the program" from inside a dialog: the request leaves every running
// event loop, the modal ones included, so the dialog that asked returns and
// the start-up or the main loop ends. Tests replace the handler so that a
// request is recorded instead of ending their own event loops.

#include <functional>

// Marks the request and runs the handler (by default QCoreApplication::exit(0)).
void RequestApplicationTerminate();
// Whether a request was made in this run (start-up then enters no main loop).
bool ApplicationTerminateRequested();
void ResetApplicationTerminate();

using TerminateHandler = std::function<void()>;
// Replaces the handler; an empty one restores the default. Returns the previous one.
TerminateHandler SetTerminateHandler(TerminateHandler handler);
