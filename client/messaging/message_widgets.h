#pragma once
// The parts the message dialogs are built from (their flat tool-bar
// buttons are widgets::FlatButton).

#include <QPushButton>
#include <QString>

class QComboBox;
class QDialog;
class QHBoxLayout;

namespace messaging {

// A dialog button that Enter never presses.
inline QPushButton* dialogButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The closing row of a message dialog: its command `caption` (BitBtn4) and
// 退出(&C) (BitBtn1), on the right; 退出 rejects the dialog. The dialog
// connects its command itself.
QHBoxLayout* commandRow(QDialog* dialog, const QString& caption, QPushButton** command, QPushButton** quit);

// The message format box "BoxDefaulttemplet".
QComboBox* templetBox(QWidget* parent);
// The three formats in the box, 格式1 to 格式3 with the values 0 to 2, after
// what the box already holds.
void addTempletFormats(QComboBox* box);

} // namespace messaging
