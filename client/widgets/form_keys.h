#pragma once
// The keys and clicks of forms and windows, written once: Enter moves on
// through a form's fields (selecting the text it lands on) or runs its command, Escape closes a list or entry
// window, a dialog that must end through its own buttons keeps Escape from
// closing it, and a link label answers a click.
//
// Each rule is an event filter owned by the widget it watches, so it sees
// exactly what the widget's own key handling would see, and goes with it.

#include <QList>
#include <Qt>
#include <functional>

class QDialog;
class QWidget;

namespace widgets {

// Enter (Return or the keypad's Enter) in `field` runs `action` in place of
// the field's own handling; an empty action just swallows the key.
void OnEnter(QWidget* field, std::function<void()> action);

// Moves the focus into `field` as Enter does, and as Tab does: a text box
// (a line edit, an editable combo box, a spin box) has its text selected,
// so that what the operator types replaces it rather than joining it.
void EnterField(QWidget* field, Qt::FocusReason reason = Qt::TabFocusReason);

// Enter in each of `fields` but the last moves the focus on to the next
// (EnterField).
void EnterMovesOn(const QList<QWidget*>& fields, Qt::FocusReason reason = Qt::TabFocusReason);

// Escape anywhere in `window` (a list or entry window, not a modal dialog),
// whichever of its children has the focus, runs `close`; not while a popup
// is open (the popup closes) nor in a dialog on top (the dialog has it).
void CloseOnEscape(QWidget* window, std::function<void()> close);

// Escape in the window of `list` (a box's drop list the window shows
// itself) while the list is shown closes the list and nothing else: not
// the window, nor a dialog.
void EscapeClosesDropList(QWidget* list);

// Escape reaching `dialog` does not close it while `hold` answers true
// (always, without one).
void HoldEscape(QDialog* dialog, std::function<bool()> hold = {});

// A mouse-button release on `label` runs `action` (links drawn as labels).
void OnClick(QWidget* label, std::function<void()> action);

// Alt and a letter, pressed with the focus inside `area`, press the visible
// and enabled button of the focused window in `area` whose caption underlines
// that letter, before any menu of the top-level window takes it: a window
// shown inside the main window (保存新增(&S) of receipt entry) shares its
// letters with the main menu (系统(&S)), and the window's own command is the
// one the operator means. A letter no such button has goes to the menus.
void ButtonLettersBeforeMenus(QWidget* area);

} // namespace widgets
