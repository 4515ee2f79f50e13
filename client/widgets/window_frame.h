#pragma once
// What every list, catalogue and report window does alike as a tab of the
// main window: its first load waits for its first showing, and closing it
// closes the tab that holds it.

#include <functional>

class QWidget;

namespace widgets {

// Runs `first` once, when `window` is shown for the first time.
void OnFirstShow(QWidget* window, std::function<void()> first);

// Closes `window`; inside the main window the sub-window holding it, so
// that its tab goes too.
void CloseWindowTab(QWidget* window);

} // namespace widgets
