/*
 * Takes the program from launch to a logged-in main window in a fixed order: globals, program
 * folder, single-instance lock, local files, data module, connection, version check, login. A step
 * that cannot go on ends the sequence with result.mainWindow empty, which tells the caller there
 * is nothing to run. The connection and login dialogs report through the shared globals Connected
 * and LoggedIn, not through exec's return value. RunStartup turns an exception into a message, and
 * RunMainWindow later shows the window and runs the event loop.
 */
#include "client/app/startup.h"

#include "client/app/main_window_factory.h"
#include "client/app/program_folder.h"
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/login_request.h"
#include "client/connection/provider_settings.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/printing/print_folder.h"
#include "client/printing/report_functions.h"
#include "client/update/update_dialog.h"
#include "client/update/update_settings.h"
#include "platform/localdb/local_files.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>

// Creates only what is missing, so existing local data survives a restart. The outcome of each
// creation is not looked at here; MissingLocalFileMessage checks the files again afterwards.
void PrepareLocalFiles(const QString& appDir)
{
    for (localdb::LocalFile file : localdb::allLocalFiles())
        if (!localdb::localFileExists(appDir, file))
            localdb::createFromSeed(appDir, file);
}

// Names only the first missing file, in the order local, config, print; an empty string lets
// startup continue.
QString MissingLocalFileMessage(const QString& appDir)
{
    if (!localdb::localFileExists(appDir, localdb::LocalFile::Local))
        return LocalFileMissingText;
    if (!localdb::localFileExists(appDir, localdb::LocalFile::Config))
        return ConfigFileMissingText;
    if (!localdb::localFileExists(appDir, localdb::LocalFile::Print))
        return PrintFileMissingText;
    return QString();
}

VersionGate CompareBuilds(int clientBuild, int serverVersionCode)
{
    if (clientBuild == serverVersionCode)
        return VersionGate::Login;
    // Client build 120 against server code 125 gives Update; 130 against 125 gives ClientNewer.
    return clientBuild < serverVersionCode ? VersionGate::Update : VersionGate::ClientNewer;
}

void RunStartupUpdate()
{
    // Set before the dialog is constructed, so that its constructor already sees the mode.
    UpdateMode = 2;
    TFrm_PC_UpdateVer dialog;
    dialog.exec();
}

namespace {

// Clears what an earlier run in this process left behind. A stale Connected or LoggedIn would let
// runSequence pass its checks even though the operator had cancelled the dialog.
void resetStartupGlobals(int clientBuild)
{
    ClientVersion = 16.0;
    ClientBuild = clientBuild;
    BufferKBSize = 32;
    Connected = false;
    LoggedIn = false;
    LoginParentIsMain = false;
    ConCfgParentIsMain = false;
    ResetRequestBuffers();
}

void runSequence(const StartupOptions& options, StartupResult& result)
{
    resetStartupGlobals(options.clientBuild);
    AppDir = options.appDir.isEmpty() ? ChooseProgramFolder(QCoreApplication::applicationDirPath())
                                      : options.appDir;

    // The lock lives in the result, so it is held for as long as the caller keeps that, not just
    // during this function.
    result.lock = std::make_unique<os::SingleInstanceLock>(ApplicationTitle(), options.lockFolder);
    // Worked out before the attempt, because a refused lock is destroyed below and its file name
    // goes with it.
    const QString runningCopySocket = RunningCopySocket(result.lock->fileName());
    if (!result.lock->tryLock()) {
        result.lock.reset();
        AskRunningCopyForward(runningCopySocket);
        ui::ShowInfo(AlreadyRunningText);
        return;
    }
    result.runningCopy = std::make_unique<RunningCopy>(runningCopySocket);

    LoadProviderSettings();
    LoadUpdateSettings();

    PrepareLocalFiles(AppDir);
    const QString missing = MissingLocalFileMessage(AppDir);
    if (!missing.isEmpty()) {
        ui::ShowInfo(missing);
        return;
    }
    printing::PreparePrintFolder(AppDir);

    SessionId = MakeSessionId(QDateTime::currentDateTime(), QUuid::createUuid());

    // A data module left from an earlier run in this process (tests run the
    // sequence more than once) goes first, with the proxy that points into it.
    ServerProxy.reset();
    delete ShareDM1;
    ShareDM1 = new TShareDM1;
    printing::RegisterReportFunctions(ShareDM1->frxReport1);
    ShareDM1->setLocalFiles(AppDir);
    InitUpdateState(AppDir);

    ServerPort = DefaultServerPort;
    ConType = 0;
    ServerHost = QStringLiteral("127.0.0.1");
    VerifyCode.clear();

    RememberedPwd = ReadRememberedPassword();

    {
        TFrm_Clt_ConCfg dialog;
        dialog.ConnectMode = 1;
        dialog.exec();
    }
    // Without a connection there is no server version to compare and nobody to log in to, so the
    // sequence ends without a further message.
    if (!Connected)
        return;

    switch (CompareBuilds(ClientBuild, ServerVersionCode)) {
    case VersionGate::Login: {
        {
            // The inner scope destroys the login dialog before the main window is made.
            TForm_XT_UserLogin login;
            login.LoginMode = 1;
            login.exec();
        }
        if (LoggedIn)
            result.mainWindow.reset(CreateMainWindow());
        break;
    }
    case VersionGate::Update:
        RunStartupUpdate();
        break;
    case VersionGate::ClientNewer:
        ui::ShowInfo(ClientNewerText);
        break;
    }
}

} // namespace

StartupResult RunStartup(const StartupOptions& options)
{
    StartupResult result;
    try {
        runSequence(options, result);
    } catch (...) {
        // The caller never gets a window from a failed sequence. The lock and the listener stay in
        // the result, so they are still held while the message is shown.
        result.mainWindow.reset();
        ui::ShowError(ExceptionText(std::current_exception()), ApplicationTitle());
    }
    result.exitCode = 0;
    return result;
}

bool RunMainWindow(QMainWindow& window)
{
    // The first showing reads the session's settings and calls the server:
    // a reconnect or a re-login dialog on the way may end the program before
    // any event loop of the program's own runs, where the request to leave
    // it has nothing to end.
    window.showMaximized();
    if (ApplicationTerminateRequested())
        return false;
    QCoreApplication::exec();
    // True says that the event loop ran and ended; its exit code is dropped.
    return true;
}
