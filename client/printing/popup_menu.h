#pragma once
// The "其它操作" buttons of the bill and receipt-book lists open the list's
// command menu as a drop-down directly under themselves.

class QMenu;
class QPoint;
class QWidget;

namespace printing {

// The screen point at the left end of the control's lower edge.
QPoint PopupPointBelow(const QWidget* control);

// Opens the menu with its top-left corner at that point (the screen edge
// may move it) and returns when a command is chosen or the menu closes.
void ShowPopupBelow(QWidget* control, QMenu* menu);

} // namespace printing
