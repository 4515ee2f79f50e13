/*
 * Registers a factory for each paying-unit window under its command name; a window is created only
 * when its factory is called.
 */
#include "client/basedata/payers/payer_windows.h"

#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/payers/reminder_lists.h"
#include "client/mainwindow/main_commands.h"

void RegisterPayerWindows()
{
    using mainwindow::RegisterCommandWindow;
    RegisterCommandWindow(QStringLiteral("N31"), [](QWidget* owner) { return new TForm_AA_Company(owner); });
    // The three ToolButton names must stay equal to the toolButton texts of the specs in Reminder,
    // which name the same counters.
    RegisterCommandWindow(QStringLiteral("ToolButton14"),
                          [](QWidget* owner) { return new TForm_AA_Company_Edit2(owner); });
    RegisterCommandWindow(QStringLiteral("ToolButton15"),
                          [](QWidget* owner) { return new TForm_AA_Company_Edit3(owner); });
    RegisterCommandWindow(QStringLiteral("ToolButton6"),
                          [](QWidget* owner) { return new TForm_AA_Company_Edit4(owner); });
}
