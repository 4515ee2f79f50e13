// The start-up of lishu-client against a real server: the session id, one
// running copy, the local files (made from the seeds on a first start, each
// missing file's message), the automatic connect with the saved settings,
// the version gate's three outcomes, the login and the main window.
#include "client/app/program_folder.h"
#include "client/app/startup.h"
#include "client/connection/application_exit.h"
#include "client/connection/server_trust.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/update/update_dialog.h"
#include "client_support/case_messages.h"
#include "client_support/client_session.h"
#include "support/call_relay.h"
#include "support/closed_port.h"
#include "tst_login_support.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalServer>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>

using namespace logintest;

// Each case works on its own program folder, while the server, the lock folder and the key file
// are shared by all of them. The values a start leaves in globals such as Connected, LoggedIn,
// SessionId and UpdateMode outlive a case, so a case that needs a known value beforehand has to
// set it itself.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sessionId_data();
    void sessionId();
    void compareBuilds_data();
    void compareBuilds();
    void firstStartMakesTheLocalFiles();
    void programFolder();
    void buildFolderRunsAsItIs();
    void missingLocalFile_data();
    void missingLocalFile();
    void unreadableLocalFileEndsTheStart();
    void secondCopyEndsAtOnce();
    void runningCopyComesForward();
    void startConnectsLogsInAndMakesTheMainWindow();
    void loginReadsEachThingOnce();
    void versionGate_data();
    void versionGate();
    void cancelledConnectionEndsTheStart();

private:
    // A program folder with the seeds and local files, its "Server" row
    // pointing at `port`.
    std::unique_ptr<testsupport::TempAppDir> preparedFolder(int port);
    // Returns only when the start has ended, so a case registers its whenShown handlers before
    // calling it. With the default build the version gate sees equal numbers and goes on to the
    // login.
    StartupResult start(const QString& appDir, int clientBuild = LISHU_BUILD_CODE);

    std::unique_ptr<testsupport::TestServer> m_server;
    testsupport::CaseMessages m_messages;
    // The starts and the lock that secondCopyEndsAtOnce takes itself must use this same folder;
    // otherwise the second copy would not find the first.
    QTemporaryDir m_lockDir;
    QTemporaryDir m_keyDir;
};

void TestStartup::initTestCase()
{
    m_server = std::make_unique<testsupport::TestServer>();
    // When this check fails, Qt Test runs none of the cases, so they can rely on a running
    // m_server.
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // Set before any case seals a password: cancelledConnectionEndsTheStart seals one here and
    // expects the start to open it with the same key.
    os::setSecretKeyPath(m_keyDir.filePath("secret.key"));
}

void TestStartup::cleanupTestCase()
{
    m_server.reset();
}

void TestStartup::init()
{
    // Qt Test calls init and cleanup around each data row too, so the messages a row counts are
    // its own.
    m_messages.start();
}

void TestStartup::cleanup()
{
    m_messages.finish();
}

std::unique_ptr<testsupport::TempAppDir> TestStartup::preparedFolder(int port)
{
    auto dir = std::make_unique<testsupport::TempAppDir>(true);
    // Has to come before the insert, which needs the Server table that the seeds create in the
    // local file.
    PrepareLocalFiles(dir->path());
    localdb::LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(dir->path(), localdb::LocalFile::Local));
    q.setSQL(
        QStringLiteral("insert into Server (ConType, ServerIP, Port, PWD) values (0, '127.0.0.1', ?, '')"),
        {port});
    q.ExecSQL();
    // Trust is stored only when the row leads to the shared server. A case that passes another
    // port, such as a relay or a closed port, saves its own trust if it needs one.
    if (port == m_server->port())
        testsupport::trustTestServer(*m_server, dir->path());
    return dir;
}

StartupResult TestStartup::start(const QString& appDir, int clientBuild)
{
    StartupOptions options;
    options.appDir = appDir;
    options.lockFolder = m_lockDir.path();
    options.clientBuild = clientBuild;
    return RunStartup(options);
}

void TestStartup::sessionId_data()
{
    QTest::addColumn<QUuid>("guid");
    QTest::addColumn<QString>("expected");
    // The GUID part is its hex digits in upper case without braces and hyphens, cut after 19: 8 +
    // 4 + 4 digits from the first three groups and 3 of the fourth group's "abcd", which gives
    // "ABC".
    QTest::newRow("date, time with milliseconds, 19 hex digits")
        << QUuid(QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"))
        << QStringLiteral("20260609_080305042_0A1B2C3D4E5F6789ABC");
    QTest::newRow("no GUID ends with the underscore") << QUuid() << QStringLiteral("20260609_080305042_");
}

void TestStartup::sessionId()
{
    QFETCH(QUuid, guid);
    QFETCH(QString, expected);
    // Single-digit parts show the zero padding: 8:03:05 and 42 ms must become 080305042, or the id
    // would lose its fixed width.
    const QDateTime moment(QDate(2026, 6, 9), QTime(8, 3, 5, 42));
    QCOMPARE(MakeSessionId(moment, guid), expected);
    const QString a = MakeSessionId(QDateTime::currentDateTime(), QUuid::createUuid());
    // 8 date digits, an underscore, 9 time digits, an underscore and 19 hex digits make 38.
    QCOMPARE(a.size(), 38);
    // Both ids may fall in the same millisecond, so only the GUID part is sure to keep them apart.
    QVERIFY(a != MakeSessionId(QDateTime::currentDateTime(), QUuid::createUuid()));
}

void TestStartup::compareBuilds_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("server");
    QTest::addColumn<int>("gate");
    QTest::newRow("same build logs in") << 2026060901 << 2026060901 << int(VersionGate::Login);
    // The numbers are compared as whole integers: 2026070101 on the server is greater than the
    // client's 2026060901, so the client has to update.
    QTest::newRow("newer server updates") << 2026060901 << 2026070101 << int(VersionGate::Update);
    QTest::newRow("newer client stops") << 2026060901 << 2026050101 << int(VersionGate::ClientNewer);
    // Read as unsigned, -1 would be the largest number there is and the server would look newer;
    // as a signed value it is below the client's build.
    QTest::newRow("signed comparison") << 2026060901 << -1 << int(VersionGate::ClientNewer);
}

void TestStartup::compareBuilds()
{
    QFETCH(int, client);
    QFETCH(int, server);
    QFETCH(int, gate);
    QCOMPARE(int(CompareBuilds(client, server)), gate);
}

void TestStartup::firstStartMakesTheLocalFiles()
{
    testsupport::TempAppDir dir(true);
    // With all files absent it is the message for local.db that comes, since that file is looked
    // at first.
    QCOMPARE(MissingLocalFileMessage(dir.path()), LocalFileMissingText);
    PrepareLocalFiles(dir.path());
    for (const char* name : {"local.db", "config.db", "print.db", "knows.db"})
        QVERIFY2(QFile::exists(dir.filePath(name)), name);
    QCOMPARE(MissingLocalFileMessage(dir.path()), QString());
}

void TestStartup::programFolder()
{
    QTemporaryDir root;
    // The executable's folder, when writable, is the program folder.
    QVERIFY(QDir(root.path()).mkpath("portable/seed"));
    // The first argument is the executable's folder, the second the per-user folder to fall back
    // on. The "user" folder does not exist yet at this point.
    QCOMPARE(ChooseProgramFolder(root.filePath("portable"), root.filePath("user")),
             root.filePath("portable"));

    // Otherwise a per-user folder gets the installed resources, and what it
    // already holds is left alone.
    QVERIFY(QDir(root.path()).mkpath("prefix/share/lishu/seed"));
    QFile seed(root.filePath("prefix/share/lishu/seed/local.sql"));
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write("-- seed\n");
    // Closing writes the buffered text to disk; the copy of this file made below would otherwise
    // be empty.
    seed.close();
    QVERIFY(QDir(root.path()).mkpath("user/seed"));
    QFile kept(root.filePath("user/seed/config.sql"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    // Differs from the "-- seed" text of the installed config.sql, so the content read back at the
    // end tells whether the file was overwritten.
    kept.write("kept");
    kept.close();
    // The installed resources now hold both files: local.sql, which the user's folder lacks and
    // must receive, and config.sql, which it already has and must keep.
    QFile::copy(seed.fileName(), root.filePath("prefix/share/lishu/seed/config.sql"));
    // This folder is never created, so it cannot be written to, whatever rights the test runs
    // with. The resources are found from it at ../share/lishu.
    const QString chosen =
        ChooseProgramFolder(root.filePath("prefix/bin-not-writable"), root.filePath("user"));
    QCOMPARE(chosen, root.filePath("user"));
    QVERIFY(QFile::exists(root.filePath("user/seed/local.sql")));
    QFile again(root.filePath("user/seed/config.sql"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("kept"));

    // An installed executable's folder is never the program folder, even
    // when this user may write there (root and /usr/bin).
    QVERIFY(QDir(root.path()).mkpath("prefix/bin"));
    // Checked first, because with an unwritable folder the next comparison would pass through the
    // ordinary fallback and prove nothing about installed layouts.
    QVERIFY(IsWritableFolder(root.filePath("prefix/bin")));
    QCOMPARE(ChooseProgramFolder(root.filePath("prefix/bin"), root.filePath("user")), root.filePath("user"));
    // Turning the folder down also means that no seeds are copied into it.
    QVERIFY(!QFileInfo::exists(root.filePath("prefix/bin/seed")));
}

void TestStartup::buildFolderRunsAsItIs()
{
    // Started from the build, the client takes the build's folder as its
    // program folder and makes its local files from the seeds found there.
    const QString bin = QFileInfo(QStringLiteral(LISHU_SERVER_BIN)).absolutePath();
    QVERIFY(!IsInstalledLayout(bin));
    // Without an installed layout the resources lie beside the executable, so the answer is the
    // same folder, in its cleaned spelling.
    QCOMPARE(InstalledResourceFolder(bin), QDir::cleanPath(bin));
    for (localdb::LocalFile file : localdb::allLocalFiles())
        QVERIFY2(QFileInfo::exists(localdb::seedFilePath(bin, file)),
                 qPrintable(localdb::seedFilePath(bin, file)));
    // The local files are made in a temporary copy of the seeds, which leaves the build's folder
    // without databases from this case.
    testsupport::TempAppDir copy(false);
    QVERIFY(CopyMissingFiles(bin + QStringLiteral("/seed"), copy.filePath(QStringLiteral("seed"))));
    PrepareLocalFiles(copy.path());
    QCOMPARE(MissingLocalFileMessage(copy.path()), QString());
}

void TestStartup::missingLocalFile_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << LocalFileMissingText;
    // The files are checked in the order local.db, config.db, print.db, and the first one missing
    // decides the message. Here both local.db and config.db are missing, and only the first is
    // reported.
    QTest::newRow("only print.db") << QStringList{"print.db"} << LocalFileMissingText;
    QTest::newRow("local.db only") << QStringList{"local.db"} << ConfigFileMissingText;
    QTest::newRow("local.db and config.db") << QStringList{"local.db", "config.db"} << PrintFileMissingText;
    // Only the exact name local.db counts: the other two files are present, yet the start still
    // stops at the first check.
    QTest::newRow("an old local.mdb does not count")
        << QStringList{"local.mdb", "config.db", "print.db"} << LocalFileMissingText;
}

void TestStartup::missingLocalFile()
{
    QFETCH(QStringList, present);
    QFETCH(QString, message);
    testsupport::TempAppDir dir(false); // no seeds: nothing can be made
    for (const QString& name : present) {
        QFile f(dir.filePath(name));
        // Opening for writing is enough to create the file. It stays empty, which does no harm
        // here: each row lacks at least one file, and the start ends on that before the content
        // matters.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    bool dialogShown = false;
    QObject watch;
    // The dialog should not appear at all. If it does, it is closed at once, so that the case
    // fails on dialogShown instead of waiting in the dialog.
    whenShown<TFrm_Clt_ConCfg>(&watch, [&](TFrm_Clt_ConCfg* d) {
        dialogShown = true;
        d->done(0);
    });
    StartupResult result = start(dir.path());
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(m_messages->messages().first().caption, QStringLiteral("提示"));
    QVERIFY(!dialogShown);
    QVERIFY(!result.mainWindow);
    // Ending for a missing file counts as an ordinary end, not as an error code for the caller.
    QCOMPARE(result.exitCode, 0);
}

void TestStartup::unreadableLocalFileEndsTheStart()
{
    testsupport::TempAppDir dir(false);
    // All three files exist, so the check for missing files passes and the start fails only when
    // it tries to read one of them as a database.
    for (const char* name : {"local.db", "config.db", "print.db"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no database here, just text that is long enough to be looked at by sqlite");
    }
    StartupResult result = start(dir.path());
    QCOMPARE(m_messages->count(), 1);
    // The caption tells this message from the one for a missing file, which is headed "提示".
    QCOMPARE(m_messages->messages().first().caption, QStringLiteral("栗舒客户端16.0"));
    QVERIFY(!result.mainWindow);
}

void TestStartup::secondCopyEndsAtOnce()
{
    QCOMPARE(ApplicationTitle(), QStringLiteral("栗舒客户端16.0"));
    // Stands for the first copy. It uses the title and folder that the start uses, so the start's
    // own attempt to lock must fail although both run in one process.
    os::SingleInstanceLock running(ApplicationTitle(), m_lockDir.path());
    QVERIFY(running.tryLock());
    QVERIFY(running.fileName().contains(QStringLiteral("栗舒客户端16.0")));
    int forwardRequests = 0;
    // The socket name is derived from the lock's file name. That is how a second copy, knowing
    // only the lock, can reach the first.
    RunningCopy first(RunningCopySocket(running.fileName()), [&forwardRequests] { ++forwardRequests; });
    QVERIFY(first.isListening());

    auto dir = preparedFolder(m_server->port());
    StartupResult result = start(dir->path());
    // The operator is told, and the running copy is asked to come forward.
    QCOMPARE(m_messages->texts(), QStringList{AlreadyRunningText});
    QVERIFY(!result.mainWindow);
    // The refused start hands back neither a lock nor a listener, so it cannot pass for the
    // running copy afterwards.
    QVERIFY(!result.lock);
    QVERIFY(!result.runningCopy);
    QCOMPARE(result.exitCode, 0);
    // The request reaches `first` through this thread's event loop, so it may arrive only after
    // the start has returned.
    QTRY_COMPARE_WITH_TIMEOUT(forwardRequests, 1, 20000);

    // A running copy that does not answer (its socket is gone) still leaves the message.
    m_messages->clear();
    // On Unix this deletes the socket file, while the lock is still held: the second start is
    // refused as before but finds nobody to ask.
    QLocalServer::removeServer(RunningCopySocket(running.fileName()));
    StartupResult again = start(dir->path());
    QCOMPARE(m_messages->texts(), QStringList{AlreadyRunningText});
    QVERIFY(!again.mainWindow);
}

void TestStartup::runningCopyComesForward()
{
    // The default answer of the running copy: its main window, minimised,
    // is shown again.
    QMainWindow main;
    // The same object name as the main window that a start makes.
    main.setObjectName(QStringLiteral("Form_main"));
    main.showMinimized();
    // The window system may minimise the window with a delay. Without this wait the last check
    // could pass before the window was ever minimised.
    QTRY_VERIFY(main.isMinimized());
    const QString socket = QDir(m_lockDir.path()).filePath(QStringLiteral("forward-test.sock"));
    // Made without a callback, unlike in secondCopyEndsAtOnce, so the default answer is what runs.
    RunningCopy running(socket);
    QVERIFY(running.isListening());
    QVERIFY(AskRunningCopyForward(socket));
    QTRY_VERIFY_WITH_TIMEOUT(!main.isMinimized(), 20000);
}

void TestStartup::startConnectsLogsInAndMakesTheMainWindow()
{
    auto dir = preparedFolder(m_server->port());
    bool loginShown = false;
    QObject watch;
    // Runs while start() is still waiting in the login dialog, and plays the operator: choose the
    // staff member, type the password, press the button.
    whenShown<TForm_XT_UserLogin>(&watch, [&](TForm_XT_UserLogin* login) {
        loginShown = true;
        // The entry is looked up by the staff id stored with it, so the order of the list and the
        // displayed text do not matter.
        login->BoxOp->setCurrentIndex(login->BoxOp->findData(int(m_server->adminStaffId())));
        login->MaskEdit1->setText(m_server->adminPassword());
        QTest::mouseClick(login->BitBtn1, Qt::LeftButton);
        // An accepted login has already closed the dialog by the time the click returns.
        if (login->isVisible())
            login->done(0); // refused: end the start instead of waiting
    });
    StartupResult result = start(dir->path());
    // Messages are checked first, because their text usually explains why a later check would
    // fail.
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('|')));
    QVERIFY(loginShown);
    QVERIFY(Connected);
    QVERIFY(LoggedIn);
    QCOMPARE(AppDir, dir->path());
    QCOMPARE(SessionId.size(), 38);
    QCOMPARE(ServerPort, int(m_server->port()));
    // The result must carry the lock still held; once it is released, another copy could start
    // beside this one.
    QVERIFY(result.lock && result.lock->isLocked());
    QVERIFY(result.mainWindow);
    QCOMPARE(result.mainWindow->windowTitle(), QStringLiteral("栗舒客户端16.0"));
    QCOMPARE(result.mainWindow->objectName(), QStringLiteral("Form_main"));
}

void TestStartup::loginReadsEachThingOnce()
{
    // Plain HTTP through a relay, which sees every request the server gets.
    testsupport::TestServer::Options options;
    // The relay compares the requests as bytes, which it could not do with encrypted traffic.
    options.tls = false;
    testsupport::TestServer server(options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    testsupport::CallRelay relay(server.port());
    QVERIFY(relay.port() != 0);
    // The port is the relay's and not m_server's, so preparedFolder stores no trust for it; that
    // is done next.
    auto dir = preparedFolder(relay.port());
    ServerTrust trust;
    trust.plainNoticeShown = true;
    // The entry names the relay's port because that is the one the client connects to; the
    // server's own port never appears in the client's settings.
    SaveServerTrust(localdb::localFilePath(dir->path(), localdb::LocalFile::Local),
                    ServerEntry{0, server.host(), relay.port()}, trust);
    QObject watch;
    whenShown<TForm_XT_UserLogin>(&watch, [&](TForm_XT_UserLogin* login) {
        login->BoxOp->setCurrentIndex(login->BoxOp->findData(int(server.adminStaffId())));
        login->MaskEdit1->setText(server.adminPassword());
        QTest::mouseClick(login->BitBtn1, Qt::LeftButton);
        if (login->isVisible())
            login->done(0);
    });
    StartupResult result = start(dir->path());
    QVERIFY(LoggedIn);
    QVERIFY(result.mainWindow);
    // The first showing: the session's settings, receipt entry, the keep-alive.
    ResetApplicationTerminate();
    // Puts a handler that does nothing in place while the main window is shown, so a request to
    // terminate cannot end the test program.
    SetTerminateHandler([] {});
    // The guard also runs when a failed check returns early, so the empty handler does not stay
    // behind for later cases.
    const auto restore = qScopeGuard([] { SetTerminateHandler({}); });
    result.mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(result.mainWindow.get()));
    QVERIFY(result.mainWindow->findChild<QWidget*>(QStringLiteral("TForm_SS_Sale")));
    QTest::qWait(200); // what the showing queued
    const QList<QByteArray> requests = relay.requests();
    QStringList twice;
    // indexOf finds the first equal request, so a different index marks a repeat. For the requests
    // A, B, A the third has index 2 but is found at 0, and is listed.
    for (qsizetype i = 0; i < requests.size(); ++i)
        if (requests.indexOf(requests.at(i)) != i)
            twice << QString::fromUtf8(requests.at(i)).left(200);
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral("\n"))));
    // The lists and layouts receipt entry shows were read.
    const QByteArray all = requests.join('\n');
    // Guards the check above: a window that read nothing would have no repeats either.
    for (const char* read : {"aa_staff", "aa_chargetype", "aa_department", "aa_remark"})
        QVERIFY2(all.contains(read), read);
    QVERIFY(all.contains("单据录入打印明细"));
    // The window goes first, while the connection it may use is still there. Then the proxy and
    // both flags are cleared, since this case's server and relay end with the function.
    result.mainWindow.reset();
    ServerProxy.reset();
    LoggedIn = false;
    Connected = false;
}

void TestStartup::versionGate_data()
{
    QTest::addColumn<int>("clientBuild");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<int>("updateMode");
    // The shared server reports LISHU_BUILD_CODE, so one less is already an older client. It gets
    // no message, only the update dialog and mode 2.
    QTest::newRow("older client: the online update") << LISHU_BUILD_CODE - 1 << QString() << 2;
    // One more than the server's build: the start stops with a message, and UpdateMode keeps the 0
    // set at the beginning of the case.
    QTest::newRow("newer client: the server must be updated") << LISHU_BUILD_CODE + 1 << ClientNewerText << 0;
}

void TestStartup::versionGate()
{
    QFETCH(int, clientBuild);
    QFETCH(QString, messageStart);
    QFETCH(int, updateMode);
    // The global outlives a row. The first row leaves 2 in it, which the second row could
    // otherwise mistake for its own result.
    UpdateMode = 0;
    auto dir = preparedFolder(m_server->port());
    bool loginShown = false;
    QObject watch;
    whenShown<TForm_XT_UserLogin>(&watch, [&](TForm_XT_UserLogin* login) {
        loginShown = true;
        login->done(0);
    });
    bool updateShown = false;
    whenShown<TFrm_PC_UpdateVer>(&watch, [&](TFrm_PC_UpdateVer* dialog) {
        updateShown = true;
        QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    });
    // The provider's site is a closed port here: the check fails at once.
    qputenv("LISHU_OFFICIAL_URL", "https://127.0.0.1:1");
    StartupResult result = start(dir->path(), clientBuild);
    // Removed right after the start, so that later cases do not run with the closed address.
    qunsetenv("LISHU_OFFICIAL_URL");
    // A worker of the update check can outlast the dialog. Waiting until none is left keeps it
    // from running on into the next case.
    QVERIFY(QTest::qWaitFor([] { return TFrm_PC_UpdateVer::RunningWorkers() == 0; }, 30000));
    // The gate comes after connecting, since the server's build is known only then; a start
    // refused by the gate therefore remains connected.
    QVERIFY(Connected);
    QCOMPARE(ServerVersionCode, LISHU_BUILD_CODE);
    QCOMPARE(updateShown, updateMode == 2);
    QCOMPARE(m_messages->count(), messageStart.isEmpty() ? 0 : 1);
    if (!messageStart.isEmpty())
        QVERIFY2(m_messages->lastText().startsWith(messageStart), qPrintable(m_messages->lastText()));
    QCOMPARE(UpdateMode, updateMode);
    QVERIFY(!loginShown);
    QVERIFY(!result.mainWindow);
}

void TestStartup::cancelledConnectionEndsTheStart()
{
    const int down = testsupport::ClosedLoopbackPort();
    QVERIFY(down != 0);
    // The local files are made here, so the remembered password has to be written after this and
    // before the start.
    auto dir = preparedFolder(down);
    // A password remembered sealed is read at start.
    QString sealed;
    // Sealing gives a text that only the key set in initTestCase opens again, so the last check of
    // this case covers the opening as well.
    QVERIFY(os::protectText(QStringLiteral("记住的密码"), sealed));
    localdb::LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(dir->path(), localdb::LocalFile::Local));
    // The statement changes rows and adds none: it relies on the seed having put a row into
    // RemberPWD.
    q.setSQL(QStringLiteral("update RemberPWD set PWD=?"), {sealed});
    q.ExecSQL();

    bool loginShown = false;
    QObject watch;
    whenShown<TForm_XT_UserLogin>(&watch, [&](TForm_XT_UserLogin* login) {
        loginShown = true;
        login->done(0);
    });
    QString shownPort;
    // The handler waits for the automatic attempt to finish before it clicks. A click during the
    // attempt would test an interruption instead of a failed connection that the operator then
    // gives up.
    whenShown<TFrm_Clt_ConCfg>(&watch, [&](TFrm_Clt_ConCfg* config) {
        (void)QTest::qWaitFor([config] { return config->AutoConnectDone && !config->isConnecting(); }, 20000);
        shownPort = config->Edit2->text();
        QTest::mouseClick(config->BitBtn2, Qt::LeftButton);
    });
    StartupResult result = start(dir->path());
    // shownPort stays empty if the dialog never appeared, so this also proves that it was shown,
    // filled from the saved row.
    QCOMPARE(shownPort, QString::number(down));
    QCOMPARE(m_messages->texts(), QStringList{ConnectFailedText});
    QVERIFY(!Connected);
    QVERIFY(!loginShown);
    QVERIFY(!result.mainWindow);
    // The password was read before the connection failed, so it is there although nobody logged
    // in.
    QCOMPARE(RememberedPwd, QStringLiteral("记住的密码"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
