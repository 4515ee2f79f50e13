#pragma once
// Keys the windows treat alike: Enter moves on through the fields of a
// form, and the main keyboard's Return and the keypad's Enter are one key
// to the operator.

#include <QEvent>
#include <QKeyEvent>

namespace ui {

inline bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key press of Return or Enter.
inline bool isEnterPress(const QEvent* event)
{
    return event->type() == QEvent::KeyPress && isEnterKey(static_cast<const QKeyEvent*>(event)->key());
}

} // namespace ui
