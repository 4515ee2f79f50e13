#pragma once
// TForm_SS_Sale_Edit1: the modal window "修改单据" for one issued receipt.
// The creator sets BillType and BillId, runs it and reads Saved (1 after a
// save) when it returns. The window hosts the frame of the receipt's layout
// in edit mode (the all-fees grid for BillType 1, else the part grid); the
// frame closes the window after a save the server accepted.

#include "client/receipts/entry/bill_edit_dialog.h"

class ReceiptEntryFrame;

class TForm_SS_Sale_Edit1 : public BillEditDialog
{
    Q_OBJECT
public:
    explicit TForm_SS_Sale_Edit1(QWidget* owner = nullptr);

    int BillType = 0;
    ReceiptEntryFrame* ShowDetailFrame = nullptr; // the frame of either layout

    void FormShow() override;

protected:
    int frameSaved() const override;
    receipts::BillEntryCore* frameCore() const override;
};
