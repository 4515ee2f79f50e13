/*
 * Registers one factory each under the command names N24, N34 and N32; registering builds no
 * window, as each is created only when its factory is called with an owner.
 */
#include "client/basedata/admin/admin_windows.h"

#include "client/basedata/admin/department_window.h"
#include "client/basedata/admin/dictionary_window.h"
#include "client/basedata/admin/staff_window.h"
#include "client/mainwindow/main_commands.h"

void RegisterAdminWindows()
{
    using mainwindow::RegisterCommandWindow;
    RegisterCommandWindow(QStringLiteral("N24"), [](QWidget* owner) { return new TForm_AA_BaseInfo(owner); });
    RegisterCommandWindow(QStringLiteral("N34"),
                          [](QWidget* owner) { return new TForm_AA_Department(owner); });
    RegisterCommandWindow(QStringLiteral("N32"), [](QWidget* owner) { return new TForm_AA_Staff(owner); });
}
