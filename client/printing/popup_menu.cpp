/*
 * Opens a menu right under a control and blocks in QMenu::exec until it closes; a null argument
 * does nothing.
 */
#include "client/printing/popup_menu.h"

#include <QMenu>
#include <QPoint>
#include <QWidget>

namespace printing {

QPoint PopupPointBelow(const QWidget* control)
{
    return control->mapToGlobal(QPoint(0, control->height()));
}

void ShowPopupBelow(QWidget* control, QMenu* menu)
{
    if (!control || !menu)
        return;
    menu->exec(PopupPointBelow(control));
}

} // namespace printing
