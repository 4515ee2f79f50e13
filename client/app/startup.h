#pragma once
// The start-up sequence of lishu-client, in the system's order: globals,
// one running copy, the local files, the session id, the data module, the
// remembered password, the connection dialog in its automatic mode, the
// version gate, the login dialog, the main window. main() then runs the
// event loop when a main window was made.

#include "client/app/running_copy.h"
#include "platform/os/single_instance.h"

#include <QMainWindow>
#include <QString>
#include <memory>

inline const QString LocalFileMissingText = QStringLiteral("客户端连接配置文件丢失！");
inline const QString ConfigFileMissingText = QStringLiteral("客户端表格配置文件丢失！");
inline const QString PrintFileMissingText = QStringLiteral("客户端打印配置文件丢失！");
inline const QString ClientNewerText =
    QStringLiteral("您当前使用的客户端版本高于服务器版本，请使用在线升级或下载安装最新的服务器版本！");

struct StartupOptions
{
    QString appDir;     // empty: ChooseProgramFolder for the executable's folder
    QString lockFolder; // empty: the user's runtime folder
    int clientBuild = LISHU_BUILD_CODE;
};

struct StartupResult
{
    int exitCode = 0;                             // 0 on every way out
    std::unique_ptr<QMainWindow> mainWindow;      // null: no login, nothing to run
    std::unique_ptr<os::SingleInstanceLock> lock; // held while the program runs
    std::unique_ptr<RunningCopy> runningCopy;     // answers a second start while the lock is held
};

StartupResult RunStartup(const StartupOptions& options = StartupOptions());

// Shows the main window and runs the event loop until the program ends.
// False, without the loop, when the program was ended in the meantime: in a
// dialog of the window's first showing (the reconnect or the re-login).
bool RunMainWindow(QMainWindow& window);

// Creates the missing local databases from the program folder's seed SQL.
// A seed that is missing or fails leaves its file missing for the check.
void PrepareLocalFiles(const QString& appDir);

// The message for the first of local.db, config.db and print.db that is
// missing, in that order; empty when all three are there.
QString MissingLocalFileMessage(const QString& appDir);

enum class VersionGate
{
    Login,       // same build: log in
    Update,      // the server is newer: the online update
    ClientNewer, // the client is newer: a message, then the end
};
VersionGate CompareBuilds(int clientBuild, int serverVersionCode);

// What start-up does for a client older than its server: the online update
// (UpdateMode 2), which downloads and starts the provider's updater; no
// login and no main window follow.
void RunStartupUpdate();
