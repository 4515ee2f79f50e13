/*
 * Builds widgets shared by the message dialogs; they belong to the parent passed in, while the row
 * from commandRow still has to be added to the dialog's layout.
 */
#include "client/messaging/message_widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>

namespace messaging {

QHBoxLayout* commandRow(QDialog* dialog, const QString& caption, QPushButton** command, QPushButton** quit)
{
    *command = dialogButton("BitBtn4", caption, dialog);
    *quit = dialogButton("BitBtn1", QStringLiteral("退出(&C)"), dialog);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*command);
    row->addWidget(*quit);
    QObject::connect(*quit, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

QComboBox* templetBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("BoxDefaulttemplet"));
    box->setMaxVisibleItems(20);
    return box;
}

void addTempletFormats(QComboBox* box)
{
    // Captions count from 1 and values from 0, so 格式3 carries 2.
    for (int i = 0; i < 3; ++i)
        box->addItem(QStringLiteral("格式%1").arg(i + 1), i);
}

} // namespace messaging
