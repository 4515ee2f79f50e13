/*
 * Ties command N19 to a new TForm_SS_Sale and starts the receipt frame's listening for settled
 * saves.
 */
#include "client/receipts/entry/receipt_entry_commands.h"

#include "client/mainwindow/main_commands.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/ss_sale_form.h"

void RegisterReceiptEntryWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N19"), [](QWidget*) { return new TForm_SS_Sale; });
    ReceiptEntryFrame::ListenForSettledSaves();
}
