#pragma once
// The two windows that carry the service-bill frame:
//
// TForm_AA_AddBill1 "服务开单", the tab window in which operators issue new
// service bills one after another (frame in new mode).
//
// TForm_AA_EditBill1 "修改单据", the modal window in which one issued bill
// is corrected (frame in edit mode); "单据明细" when the list opens it with
// ViewOnly 1. The creator sets BillId (and ViewOnly), runs it and reads
// Saved (1 after a save the server accepted). A bill that cannot be read
// closes the window with a message.

#include "client/receipts/entry/bill_edit_dialog.h"

#include <QWidget>

class TFrame_SS_Service_ShowDetail1;

class TForm_AA_AddBill1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_AA_AddBill1(QWidget* owner = nullptr);
    TFrame_SS_Service_ShowDetail1* Frame = nullptr;
    void FormShow();
    // Another operator has logged in over the window: the bill being typed
    // is dropped and his own starts (his name as issuer and collector, his
    // department, his rights).
    Q_INVOKABLE void OperatorChanged();
};

class TForm_AA_EditBill1 : public BillEditDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_EditBill1(QWidget* owner = nullptr);
    int ViewOnly = 0;
    TFrame_SS_Service_ShowDetail1* Frame = nullptr;
    void FormShow() override;

protected:
    int frameSaved() const override;
    receipts::BillEntryCore* frameCore() const override;
};

void RegisterServiceWindows();
