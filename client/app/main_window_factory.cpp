#include "client/app/main_window_factory.h"

#include "client/app/command_windows.h"

#include "client/mainwindow/main_form.h"

QMainWindow* CreateMainWindow()
{
    RegisterCommandWindows();
    return new TForm_main;
}
