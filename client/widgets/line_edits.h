#pragma once
// The program's single-line text boxes, made in one place: a box named for
// the tests and the layouts that find it, taking at most what its column
// holds, and a box that only shows, which looks so.

#include <QString>

class QLineEdit;
class QWidget;

namespace widgets {

// A box named `name` that takes at most `maxLength` characters.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength = 32767);

// Closes `box` to typing (or opens it again) with the look that goes with
// it: a closed box is drawn on the window's colour, not on the white of one
// that takes input, so that the operator does not click into a total or the
// issuer to type.
void ShowOnly(QLineEdit* box, bool showOnly = true);

// A box that only shows (开单人, 总金额): MakeEdit, then ShowOnly.
QLineEdit* MakeReadOnlyEdit(QWidget* parent, const char* name);

} // namespace widgets
