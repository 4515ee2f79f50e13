#pragma once
// Small pieces the windows' commands share: the right check before a
// guarded command, the 刷新 (F5) entry of a popup menu, and the push button
// of a dialog that Enter never presses.

#include <QString>
#include <Qt>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace widgets {

// True when the operator holds right `code`; else shows the refusal over
// `parent` (caption "提示") — RightRefusedText(code), or `refusal` when
// given — and gives false.
bool Allowed(const QString& code, QWidget* parent, const QString& refusal = QString());

// Adds "刷新" named `name` to `menu`, with F5 acting in `context` while
// `scope` (which gets the action) or, by the context, its children have the
// focus. The caller connects what it does.
QAction* AddRefreshAction(QMenu* menu, QWidget* scope, const char* name, Qt::ShortcutContext context);

// A push button of a dialog whose Enter moves between the fields: it is
// never the default button, so Enter presses only the button that has the
// focus.
QPushButton* DialogButton(QWidget* parent, const char* name, const QString& caption);

} // namespace widgets
