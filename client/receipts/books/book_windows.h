#pragma once
// Registers the receipt-book windows "票据管理" (command N40) and "我的票据"
// (N41) with the main window.

void RegisterReceiptBookWindows();
