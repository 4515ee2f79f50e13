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

// Whether what `widget`'s window shows may change under the operator now:
// no dialog above that window or owned by it (an editor stepping through
// its rows, a question of a command), no batch running over one of its
// lists. A write
// settled later changes rows and trees only then. A dialog that only tells
// (OnlyTells) holds nothing: the rows follow under it.
bool WindowIsFree(const QWidget* widget);
// A dialog that only tells the operator what came of a command, after it
// (a batch's result list, the message that an outcome is not yet known):
// nothing waits on the rows under it, and the writes it tells of are
// settled while it is open.
void MarkOnlyTells(QWidget* dialog);
bool OnlyTells(const QWidget* dialog);
// Runs `work` once WindowIsFree(widget), at once when it is; nothing when
// the widget goes first.
void RunWhenWindowFree(QWidget* widget, const std::function<void()>& work);

// Closes `window`; inside the main window the sub-window holding it, so
// that its tab goes too.
void CloseWindowTab(QWidget* window);

} // namespace widgets
