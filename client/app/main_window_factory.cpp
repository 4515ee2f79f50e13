#include "client/app/main_window_factory.h"

#include "client/mainwindow/main_form.h"

QMainWindow* CreateMainWindow()
{
    return new TForm_main;
}
