/*
 * Builds the two receipt frames: ShowDetail1 passes false and keeps fixed fees in boxes,
 * HideDetail1 passes true for the full grid.
 */
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"

TFrame_SS_Sale_ShowDetail1::TFrame_SS_Sale_ShowDetail1(QWidget* owner)
    : ReceiptEntryFrame(false, QStringLiteral("TFrame_SS_Sale_ShowDetail1"), owner)
{
}

TFrame_SS_Sale_HideDetail1::TFrame_SS_Sale_HideDetail1(QWidget* owner)
    : ReceiptEntryFrame(true, QStringLiteral("TFrame_SS_Sale_HideDetail1"), owner)
{
}
