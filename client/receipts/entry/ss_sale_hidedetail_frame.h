#pragma once
// TFrame_SS_Sale_HideDetail1: the all-fees receipt-entry frame. Every fee
// item is a row of one grid (24 rows with the title), the fixed fees in rows
// 14 to 23; the header holds no fee box. Its receipts are stored with
// billtype 1.

#include "client/receipts/entry/receipt_entry_frame.h"

class TFrame_SS_Sale_HideDetail1 : public ReceiptEntryFrame
{
    Q_OBJECT
public:
    explicit TFrame_SS_Sale_HideDetail1(QWidget* owner = nullptr);
};
