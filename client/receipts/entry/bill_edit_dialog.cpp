/*
 * Carries the window side of correcting a stored bill: derived classes supply the frame through
 * FormShow, frameSaved and frameCore. FormShow runs at the first showing, and closing by any way
 * ends in done, which takes over the frame's result and any unanswered save.
 */
#include "client/receipts/entry/bill_edit_dialog.h"

#include "client/common/error_log.h"
#include "client/printing/bill_printing.h"
#include "client/receipts/entry/bill_entry_core.h"
#include "client/widgets/record_editor.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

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

void BillEditDialog::closeUnreadBill(const QString& why, bool gone)
{
    common::WriteErrorLog(objectName() + QStringLiteral(".FormShow: ") + why);
    ui::ShowInfo(gone ? printing::kBillGoneText : QStringLiteral("读取单据失败，请刷新列表后重试！"),
                 ui::kCaptionHint, this);
    // Queued, not called directly: FormShow runs while the window is still being shown, and the
    // reject has to come after that.
    QTimer::singleShot(0, this, &QDialog::reject);
}

void BillEditDialog::done(int result)
{
    Saved = frameSaved();
    connection::WriteAction* save = frameCore() ? &frameCore()->saveAction() : nullptr;
    const bool waiting = save && save->unsettled();
    // Copied before the hand-over, after which the action need no longer hold this save.
    const QString what = waiting ? save->what() : QString();
    if (waiting)
        save->handOver();
    QDialog::done(result);
    // Told once the window is gone, so that nobody types the bill again.
    if (waiting)
        ui::ShowInfo(widgets::ClosedUnsettledText(what), ui::kCaptionHint, parentWidget());
}
