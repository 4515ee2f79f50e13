// A client older than its server updates itself at start: after the
// version gate the update dialog checks the provider's https site, downloads
// the signed updater by itself and starts it; neither the login nor the main
// window follows.
#include "client/app/startup.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/dialogs/login_dialog.h"
#include "client/mainwindow/session_settings.h"
#include "client/update/update_dialog.h"
#include "client_support/client_session.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "platform/os/secret_box.h"
#include "support/message_recorder.h"
#include "support/temp_app_dir.h"
#include "support/test_server.h"
#include "support/when_shown.h"
#include "test_site.h"

#include <QPushButton>
#include <QtTest>

using namespace updatetest;

// Runs the whole program start against a test server and an https site and checks how it ends when
// the client's build is one too low. Each row prepares a fresh application folder with the
// server's address, puts version file, updater and signature on the site and passes the settings
// through the environment. RunStartup blocks while dialogs are open, so the callbacks that answer
// them are armed before it is called. The two rows differ in the key that signed the updater: with
// the right one the script runs, with another one Cancel ends the start.
class TestUpdateStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void olderClientUpdatesAtStart_data();
    void olderClientUpdatesAtStart();

private:
    std::unique_ptr<testsupport::TestServer> m_server;
    std::unique_ptr<TestSite> m_site;
    QTemporaryDir m_dir;
    KeyPair m_key;
};

void TestUpdateStart::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    m_server = std::make_unique<testsupport::TestServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_site = std::make_unique<TestSite>(true);
    QVERIFY(m_site->isRunning());
    // Keeps the secret key file in the temporary folder of the test.
    os::setSecretKeyPath(m_dir.filePath("secret.key"));
}

void TestUpdateStart::cleanupTestCase()
{
    m_site->release();
    // The site must outlast the workers, which may still be talking to it.
    QVERIFY(QTest::qWaitFor([] { return TFrm_PC_UpdateVer::RunningWorkers() == 0; }, 30000));
    m_site.reset();
    m_server.reset();
}

void TestUpdateStart::olderClientUpdatesAtStart_data()
{
    QTest::addColumn<bool>("signedByProvider");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("signed: the updater starts") << true << QStringList{};
    QTest::newRow("signed with another key: nothing starts") << false << QStringList{"暂无更新文件！"};
}

void TestUpdateStart::olderClientUpdatesAtStart()
{
    QFETCH(bool, signedByProvider);
    QFETCH(QStringList, messages);
    testsupport::MessageRecorder recorder;
    testsupport::TempAppDir dir(true);
    // Comes first, as the insert below needs the local database to be in place.
    PrepareLocalFiles(dir.path());
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(localdb::localFilePath(dir.path(), localdb::LocalFile::Local));
        // Startup takes the server to connect to from this row. The port is bound as a parameter
        // because it is known only once the test server runs.
        q.setSQL(QStringLiteral(
                     "insert into Server (ConType, ServerIP, Port, PWD) values (0, '127.0.0.1', ?, '')"),
                 {m_server->port()});
        q.ExecSQL();
    }
    testsupport::trustTestServer(*m_server, dir.path());
    const QString marker = m_dir.filePath("updater-ran.txt");
    // The marker's folder is shared by both rows; the one written in the first would make the
    // second fail.
    QFile::remove(marker);
    const QByteArray updater = updaterScript(marker);
    m_site->clear();
    m_site->put(kIniPath, {versionFile("55")});
    m_site->put(kExePath, {updater});
    // Both rows serve a well-formed signature, so the refusal comes from the key and not from a
    // missing file.
    m_site->put(kSigPath, {signedByProvider ? m_key.sign(updater) : KeyPair().sign(updater)});
    // The installation's settings, as the program reads them at start.
    qputenv("LISHU_OFFICIAL_URL", m_site->baseUrl().toUtf8());
    qputenv("LISHU_PROVIDER_CA_FILE", QFile::encodeName(m_site->certificateFile()));
    qputenv("LISHU_UPDATE_PUBLIC_KEY", m_key.publicKey().toLatin1());
    // Neither of the two modes, so the 2 found afterwards must have been set by the startup.
    UpdateMode = 0;

    bool loginShown = false;
    QObject watch;
    testsupport::whenShown<TForm_XT_UserLogin>(
        [&loginShown](TForm_XT_UserLogin* login) {
            loginShown = true;
            // Not expected to happen; closing the login keeps a failing run from hanging in it.
            login->done(0);
        },
        &watch);
    // A refused download leaves the dialog open with Cancel only.
    testsupport::whenShown<TFrm_PC_UpdateVer>(
        [&recorder](TFrm_PC_UpdateVer* dialog) {
            (void)QTest::qWaitFor([&] { return recorder.count() > 0 || !dialog->isVisible(); }, 30000);
            if (dialog->isVisible())
                QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
        },
        &watch);
    QTemporaryDir lockDir;
    StartupOptions options;
    options.appDir = dir.path();
    options.lockFolder = lockDir.path();
    // One below the build code compiled in, the smallest step that makes this client too old for
    // the version gate.
    options.clientBuild = LISHU_BUILD_CODE - 1;
    StartupResult result = RunStartup(options);
    // Unset before the checks, since a failing QVERIFY leaves the function at once and the values
    // would stay for the next row.
    qunsetenv("LISHU_OFFICIAL_URL");
    qunsetenv("LISHU_PROVIDER_CA_FILE");
    qunsetenv("LISHU_UPDATE_PUBLIC_KEY");
    QVERIFY(QTest::qWaitFor([] { return TFrm_PC_UpdateVer::RunningWorkers() == 0; }, 30000));

    QVERIFY(Connected);
    QCOMPARE(UpdateMode, 2);
    QVERIFY(!loginShown);
    // No main window in either row: a refused update ends the start just as a successful one does.
    QVERIFY(!result.mainWindow);
    QCOMPARE(recorder.texts(), messages);
    QCOMPARE(UpdaterPath, QDir(dir.path()).filePath("ZvkUpgrader.exe"));
    QCOMPARE(m_site->requests(kExePath), 1);
    if (signedByProvider) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
        QVERIFY(!NormalRun);
    } else {
        QVERIFY(!QFile::exists(UpdaterPath));
        QVERIFY(!QFile::exists(marker));
        // Cancel has put it back to true; after the hand-over in the other row it stays false.
        QVERIFY(NormalRun);
    }
}

QTEST_MAIN(TestUpdateStart)
#include "tst_update_start.moc"
