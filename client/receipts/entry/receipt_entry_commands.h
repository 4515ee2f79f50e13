#pragma once
// Registers the receipt-entry window "单据录入" (command N19) with the main window.

void RegisterReceiptEntryWindows();
