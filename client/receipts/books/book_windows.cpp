/*
 * Ties each receipt-book command to a factory that makes a new window for the given owner; no
 * window is made until its factory is called.
 */
#include "client/receipts/books/book_windows.h"

#include "client/mainwindow/main_commands.h"
#include "client/receipts/books/my_receipts_window.h"
#include "client/receipts/books/receipt_books_window.h"

void RegisterReceiptBookWindows()
{
    mainwindow::RegisterCommandWindow(
        QStringLiteral("N40"), [](QWidget* owner) -> QWidget* { return new TForm_SS_Receipt_Query1(owner); });
    mainwindow::RegisterCommandWindow(
        QStringLiteral("N41"), [](QWidget* owner) -> QWidget* { return new TForm_SS_Receipt_Query2(owner); });
}
