#include "client/receipts/entry/bill_edit_dialog.h"

#include "client/widgets/window_frame.h"

#include <QCloseEvent>
#include <QVBoxLayout>

BillEditDialog::BillEditDialog(const QString& name, QWidget* owner) : QDialog(owner)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("修改单据"));
    setMinimumSize(835, 500);
    setWindowState(Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

void BillEditDialog::hostFrame(QWidget* frame)
{
    layout()->addWidget(frame);
    frame->show();
}

void BillEditDialog::closeEvent(QCloseEvent* event)
{
    Saved = frameSaved();
    QDialog::closeEvent(event);
}

void BillEditDialog::reject()
{
    Saved = frameSaved();
    QDialog::reject();
}
