#include "client/app/guarded_application.h"
#include "client/app/startup.h"
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/mainwindow/main_form.h"
#include "platform/ui/chinese_texts.h"
#include "protocol/large_buffers.h"

#include <cstdio>
#include <cstring>

namespace {

// Answered before any window system is needed, so that an installation can
// be checked from a terminal.
const char UsageText[] = "用法：lishu-client\n"
                         "栗舒收费客户端：房间、缴费单位、单据录入与打印，连接办公室的 lishu-server。\n"
                         "程序文件夹：可执行文件所在的文件夹可写时即为程序文件夹；否则为用户数据文件夹\n"
                         "（~/.local/share/lishu），首次启动时从安装的资源（../share/lishu）复制。\n";

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(UsageText, stdout);
            return 0;
        }
    }
    protocol::keepLargeBuffersInHeap(); // long replies and printouts
    ui::UseChineseSystemLocale();
    GuardedApplication app(argc, argv);
    ui::UseChineseTexts(app);
    // Until there is a main window, a signal leaves quietly.
    ExitSignals exitSignals;
    StartupResult start = RunStartup();
    PrepareCrashLog(AppDir);
    if (auto* window = qobject_cast<TForm_main*>(start.mainWindow.get()))
        exitSignals.setRoad([window] { window->ExitWithoutAsking(); });
    if (start.mainWindow && !ApplicationTerminateRequested())
        RunMainWindow(*start.mainWindow);
    // The exit's worker ends before the windows and the application go.
    if (auto* window = qobject_cast<TForm_main*>(start.mainWindow.get()))
        window->waitForExitWorker();
    return 0;
}
