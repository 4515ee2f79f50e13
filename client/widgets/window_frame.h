#pragma once
// What every list, catalogue and report window does alike as a tab of the
// main window: its first load waits for its first showing, and closing it
// closes the tab that holds it.

#include <functional>

class QWidget;

namespace widgets {

// Runs `first` once, when `window` is shown for the first time.
void OnFirstShow(QWidget* window, std::function<void()> first);

// Runs the first load of `window` again, as its first showing ran it:
// after another operator has logged in, the rows read for the one before
// must not stay. A window not shown yet loads at its first showing anyway.
// False when nothing ran.
bool RunFirstLoadAgain(QWidget* window);

// The size every tab window starts at: at least 835×500, and the main
// window's client area once it is known.
void SizeAsTab(QWidget* window);

// Closes `window`; inside the main window the sub-window holding it, so
// that its tab goes too.
void CloseWindowTab(QWidget* window);

} // namespace widgets
