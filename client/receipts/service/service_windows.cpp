#include "client/receipts/service/service_windows.h"

#include "client/common/globals.h"
#include "client/mainwindow/main_commands.h"
#include "client/receipts/lists/history_forms.h"
#include "client/receipts/service/service_frame.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

TForm_AA_AddBill1::TForm_AA_AddBill1(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Form_AA_AddBill1"));
    setWindowTitle(QStringLiteral("服务开单"));
    widgets::SizeAsTab(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TForm_AA_AddBill1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_AA_AddBill1::FormShow()
{
    setWindowTitle(QStringLiteral("服务开单"));
    Frame = new TFrame_SS_Service_ShowDetail1(this);
    layout()->addWidget(Frame);
    Frame->show();
    Frame->EditMode = 0;
    Frame->BillId = 0;
    Frame->LoadComboItems();
    Frame->InitBillGrid();
    Frame->installEventFilter(this);
    Frame->BoxAdr->setFocus();
}

bool TForm_AA_AddBill1::eventFilter(QObject* watched, QEvent* event)
{
    // Esc closes the window, and inside the main window its tab.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->close();
        else
            close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TForm_AA_EditBill1::TForm_AA_EditBill1(QWidget* owner)
    : BillEditDialog(QStringLiteral("Form_AA_EditBill1"), owner)
{
}

void TForm_AA_EditBill1::FormShow()
{
    Frame = new TFrame_SS_Service_ShowDetail1(this);
    hostFrame(Frame);
    Frame->EditMode = 1;
    Frame->BillId = BillId;
    Frame->ViewOnly = ViewOnly;
    Frame->LoadComboItems();
    try {
        Frame->InitBillGrid();
    } catch (...) {
        // Never a stale or empty bill to save over the stored one.
        ui::ShowInfo(QStringLiteral("读取单据失败，请刷新列表后重试！"), ui::kCaptionHint, this);
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    setWindowTitle(ViewOnly == 1 ? QStringLiteral("单据明细") : QStringLiteral("修改单据"));
    Frame->BoxAdr->setFocus();
}

int TForm_AA_EditBill1::frameSaved() const
{
    return Frame ? Frame->Saved : Saved;
}

void RegisterServiceWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N45"),
                                      [](QWidget* owner) { return new TForm_AA_AddBill1(owner); });
    // The service-bill list corrects a bill in the edit window.
    SetServiceBillEditor([](QWidget* owner, int billId) {
        TForm_AA_EditBill1 window(owner);
        window.BillId = billId;
        window.exec();
        return window.Saved != 0;
    });
}
