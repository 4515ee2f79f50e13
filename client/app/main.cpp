#include "client/app/startup.h"
#include "client/connection/application_exit.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    StartupResult start = RunStartup();
    if (start.mainWindow && !ApplicationTerminateRequested()) {
        start.mainWindow->showMaximized();
        app.exec();
    }
    return 0;
}
