/*
 * Prepares a dialog's window flags and font and creates its two buttons, leaving their placing and
 * click handling to the caller.
 */
#include "client/widgets/dialog_frame.h"

#include <QDialog>
#include <QPushButton>

namespace widgets {

void TitleBarOnly(QDialog* dialog, const QString& fontFamily, int pixelSize)
{
    // Replaces all earlier flags and hides a window already shown, so call this before show().
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    QFont f(fontFamily);
    f.setPixelSize(pixelSize);
    dialog->setFont(f);
}

// Both out pointers must be non-null; a non-null `parent` owns the buttons.
void NewOkCancel(QWidget* parent, QSize size, QPushButton** ok, QPushButton** cancel)
{
    *ok = new QPushButton(QStringLiteral("确定(&O)"), parent);
    (*ok)->setObjectName(QStringLiteral("BitBtn1"));
    *cancel = new QPushButton(QStringLiteral("取消(&C)"), parent);
    (*cancel)->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {*ok, *cancel}) {
        b->setAutoDefault(false);
        b->setFixedSize(size);
    }
}

} // namespace widgets
