#pragma once
// TFrame_SS_Sale_ShowDetail1: the part-grid receipt-entry frame. The ten
// fixed fees are boxes in the header; the thirteen metered and shared fees
// are rows of the grid. Its receipts are stored with billtype 0.

#include "client/receipts/entry/receipt_entry_frame.h"

class TFrame_SS_Sale_ShowDetail1 : public ReceiptEntryFrame
{
    Q_OBJECT
public:
    explicit TFrame_SS_Sale_ShowDetail1(QWidget* owner = nullptr);
};
