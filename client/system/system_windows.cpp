/*
 * Ties command names to factories for the system windows. Nothing is built during registration:
 * each factory creates its window when it is called with an owner. N42 and N29 share one factory
 * maker and differ just in the grid name.
 */
#include "client/system/system_windows.h"

#include "client/mainwindow/main_commands.h"
#include "client/system/grid_config.h"
#include "client/system/knows.h"
#include "client/system/my_config.h"
#include "client/system/sys_log.h"
#include "client/system/system_config.h"

namespace {

mainwindow::WindowFactory gridConfig(const QString& gridName)
{
    // The name is captured by value because the lambda outlives this call.
    return [gridName](QWidget* owner) -> QWidget* {
        auto* dialog = new TForm_XT_GridConfig(owner);
        // Both fields are filled after construction, so the constructor cannot read them.
        dialog->GridName = gridName;
        dialog->GridTitle = QStringLiteral("单据录入");
        return dialog;
    };
}

} // namespace

void RegisterSystemWindows()
{
    using mainwindow::RegisterCommandWindow;
    RegisterCommandWindow(QStringLiteral("N3"), [](QWidget* owner) { return new TForm_XT_Config(owner); });
    // The owner is not passed on to this window.
    RegisterCommandWindow(QStringLiteral("N8"), [](QWidget* owner) {
        Q_UNUSED(owner);
        return new TForm_XT_SysLog;
    });
    RegisterCommandWindow(QStringLiteral("N120"),
                          [](QWidget* owner) { return new TForm_XT_MyConfig(owner); });
    RegisterCommandWindow(QStringLiteral("N42"), gridConfig(QStringLiteral("单据录入明细")));
    RegisterCommandWindow(QStringLiteral("N29"), gridConfig(QStringLiteral("单据录入打印明细")));
    RegisterCommandWindow(QStringLiteral("N70"), [](QWidget* owner) {
        Q_UNUSED(owner);
        return new TForm_XT_Knows;
    });
}
