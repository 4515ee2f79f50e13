#pragma once
// What counts as the operator's own input: the keys, the mouse, touch, the
// tablet, gestures, the input method, context menus and drag-and-drop. One
// list for both that ask: the wait for a lost reply drops these events,
// and the idle lock counts them as the operator being there.

#include <QEvent>

namespace connection {

bool IsOperatorInput(QEvent::Type type);

} // namespace connection
