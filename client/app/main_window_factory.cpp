#include "client/app/main_window_factory.h"

#include "client/app/command_windows.h"
#include "client/common/export_list.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_form.h"
#include "client/system/grid_config.h"
#include "client/widgets/desktop_open.h"
#include "client/widgets/paged_list.h"

QMainWindow* CreateMainWindow()
{
    RegisterCommandWindows();
    // The shared lists sit below the windows that use them: the program hands
    // them its hint window and its column layout dialog.
    widgets::SetListBusyHint({[] {
                                  if (Form_XT_MyHint)
                                      Form_XT_MyHint->showText(TForm_XT_MyHint::DefaultText());
                              },
                              [] {
                                  if (Form_XT_MyHint)
                                      Form_XT_MyHint->reset();
                              }});
    widgets::SetGridConfigRunner([](QWidget* parent, const QString& gridName, const QString& gridTitle) {
        return RunGridConfigDialog(parent, gridName, gridTitle);
    });
    // An exported list opens in the desktop's program.
    common::setExportFileOpener([](const QString& path) { widgets::OpenWithDesktop(path); });
    return new TForm_main;
}
