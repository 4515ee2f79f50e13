/*
 * Puts one bill-entry frame into two hosts, a tab that issues new bills and a modal dialog that
 * corrects a stored one, and registers both openers. Neither host builds its frame in the
 * constructor: the first showing does, so Frame stays null until then. Each sets the frame's mode
 * fields before it loads the lists and then the grid.
 */
#include "client/receipts/service/service_windows.h"

#include "client/common/globals.h"
#include "client/mainwindow/main_commands.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/lists/history_forms.h"
#include "client/receipts/service/service_frame.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QLineEdit>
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
    // Esc closes the window, and inside the main window its tab.
    widgets::CloseOnEscape(this, [this] { widgets::CloseWindowTab(this); });
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

void TForm_AA_AddBill1::FormShow()
{
    setWindowTitle(QStringLiteral("服务开单"));
    Frame = new TFrame_SS_Service_ShowDetail1(this);
    layout()->addWidget(Frame);
    Frame->show();
    Frame->EditMode = 0;
    Frame->BillId = 0;
    const bool listsRead = Frame->LoadComboItems();
    Frame->InitBillGrid();
    receipts::TellUnreadAtFirstShowing(Frame->layoutLoaded(), listsRead, false, this);
    Frame->BoxAdr->setFocus();
}

// The frame is kept and its lists and grid are loaded again, in the same order as at the first
// showing.
void TForm_AA_AddBill1::OperatorChanged()
{
    // Not shown yet: its first showing starts the bill for him anyway.
    if (!Frame)
        return;
    Frame->LoadComboItems();
    Frame->InitBillGrid();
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
    const bool listsRead = Frame->LoadComboItems();
    // A throw here ends the showing early: storedGone() tells the dialog whether the bill no
    // longer exists or merely could not be read, and the title and focus steps are skipped.
    try {
        Frame->InitBillGrid();
    } catch (const std::exception& e) {
        closeUnreadBill(QString::fromUtf8(e.what()), Frame->storedGone());
        return;
    }
    setWindowTitle(ViewOnly == 1 ? QStringLiteral("单据明细") : QStringLiteral("修改单据"));
    // A bill shown for reading only picks nothing from the lists.
    receipts::TellUnreadAtFirstShowing(Frame->layoutLoaded(), listsRead || ViewOnly == 1, true, this);
    Frame->BoxAdr->setFocus();
}

int TForm_AA_EditBill1::frameSaved() const
{
    return Frame ? Frame->Saved : Saved;
}

// Null until FormShow has created the frame, so a caller has to test the result.
receipts::BillEntryCore* TForm_AA_EditBill1::frameCore() const
{
    return Frame ? &Frame->core() : nullptr;
}

void RegisterServiceWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N45"),
                                      [](QWidget* owner) { return new TForm_AA_AddBill1(owner); });
    // The service-bill list corrects a bill in the edit window.
    SetServiceBillEditor([](QWidget* owner, int billId) {
        // exec() blocks until the dialog closes, so the window can live on the stack. BillId must
        // be set before it, because FormShow copies it into the frame.
        TForm_AA_EditBill1 window(owner);
        window.BillId = billId;
        window.exec();
        return window.Saved != 0;
    });
}
