/*
 * Opens one issued receipt for correction in a modal window. FormShow picks the frame by BillType,
 * puts it in edit mode, lets it read the receipt and closes the window again when the read failed.
 * After that the frame holds the state, so Saved and the core are answered from it.
 */
#include "client/receipts/entry/ss_sale_edit_form.h"

#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "platform/ui/messages.h"

#include <QComboBox>

TForm_SS_Sale_Edit1::TForm_SS_Sale_Edit1(QWidget* owner)
    : BillEditDialog(QStringLiteral("TForm_SS_Sale_Edit1"), owner)
{
}

void TForm_SS_Sale_Edit1::FormShow()
{
    // A receipt of any other type than the part grid's is shown in the
    // grid that holds every fee.
    if (BillType == receipts::kPartGridBill)
        ShowDetailFrame = new TFrame_SS_Sale_ShowDetail1(this);
    else
        ShowDetailFrame = new TFrame_SS_Sale_HideDetail1(this);
    hostFrame(ShowDetailFrame);
    ShowDetailFrame->EditMode = 1;
    ShowDetailFrame->BillId = BillId;
    // The lists come before the receipt: filling them puts the default payment way and remark into
    // their boxes, which would otherwise replace the stored ones.
    const bool listsRead = ShowDetailFrame->LoadComboItems();
    ShowDetailFrame->InitBillGrid();
    if (ShowDetailFrame->loadFailed()) {
        const bool gone = ShowDetailFrame->storedGone();
        closeUnreadBill(
            QString::fromLatin1(gone ? "receipt %1 is gone" : "receipt %1 could not be read").arg(BillId),
            gone);
        return;
    }
    receipts::TellUnreadAtFirstShowing(ShowDetailFrame->layout().loaded(), listsRead, true, this);
    receipts::CaretToEnd(ShowDetailFrame->BoxAdr);
}

int TForm_SS_Sale_Edit1::frameSaved() const
{
    // Before FormShow there is no frame yet, so the window's own Saved answers.
    return ShowDetailFrame ? ShowDetailFrame->Saved : Saved;
}

receipts::BillEntryCore* TForm_SS_Sale_Edit1::frameCore() const
{
    return ShowDetailFrame ? &ShowDetailFrame->core() : nullptr;
}
