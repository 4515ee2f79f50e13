#pragma once
// The frame parts several dialogs share: a title bar without border icons
// for dialogs that end only through their own buttons, the dialog font, and
// the OK/cancel pair.

#include <QSize>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace widgets {

// A fixed-size dialog with a title bar and no close, minimise or maximise
// box, in `fontFamily` at `pixelSize` pixels.
void TitleBarOnly(QDialog* dialog, const QString& fontFamily, int pixelSize);

// "确定(&O)" (BitBtn1) and "取消(&C)" (BitBtn2), `size` each; neither is an
// auto-default button, so Enter stays with the fields.
void NewOkCancel(QWidget* parent, QSize size, QPushButton** ok, QPushButton** cancel);

} // namespace widgets
