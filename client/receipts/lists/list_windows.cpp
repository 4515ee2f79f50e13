/*
 * Hands the main window two factories, so that a bill list is built when its factory is called and
 * not at registration.
 */
#include "client/receipts/lists/list_windows.h"

#include "client/mainwindow/main_commands.h"
#include "client/receipts/lists/history_forms.h"

void RegisterBillListWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N20"),
                                      [](QWidget* owner) -> QWidget* { return new TForm_SS_History(owner); });
    mainwindow::RegisterCommandWindow(
        QStringLiteral("N46"), [](QWidget* owner) -> QWidget* { return new TForm_SS_History2(owner); });
}
