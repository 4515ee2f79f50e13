#include "client/receipts/entry/bill_edit_dialog.h"

#include "client/common/error_log.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QCloseEvent>
#include <QTimer>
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

void BillEditDialog::closeUnreadBill(const QString& why)
{
    common::WriteErrorLog(objectName() + QStringLiteral(".FormShow: ") + why);
    ui::ShowInfo(QStringLiteral("读取单据失败，请刷新列表后重试！"), ui::kCaptionHint, this);
    QTimer::singleShot(0, this, &QDialog::reject);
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
