// The online update against a real https site on the loopback: the version
// file and its display, the release notes with their bold heads, the
// download with its progress and Cancel, the signature check that keeps a
// tampered, unsigned or wrongly signed file (or one from a plain http
// address) from ever running, and the hand-over through the main window's
// exit when the update was opened from its menu. The "updater" is a small script that writes a
// marker file, so that its start is seen.
#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/provider_settings.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/session_settings.h"
#include "client/update/update_check.h"
#include "client/update/update_dialog.h"
#include "client/update/update_settings.h"
#include "client/update/update_windows.h"
#include "client/update/updater_download.h"
#include "client_support/session_test.h"
#include "platform/ui/busy_overlay.h"
#include "support/closed_port.h"
#include "support/when_shown.h"
#include "test_site.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QtTest>

using namespace updatetest;

// Runs the version parser, note formatting, progress text and signature check as data-driven tests
// without a window, then drives the update dialog through its own buttons. The cases share one
// https site, one plain http site, one key pair and a set of program globals, all put back before
// each row. Checks and downloads run in workers that can outlive their dialog, so cases wait until
// the worker count is zero before they judge the outcome. Request counts on the sites, the updater
// file and its marker then show how far a run got.
Q_DECLARE_METATYPE(update::TextRange)

class TestUpdate : public testsupport::SessionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readVersionFile_data();
    void readVersionFile();
    void boldHeads_data();
    void boldHeads();
    void progressDisplay_data();
    void progressDisplay();
    void signatureCheck_data();
    void signatureCheck();
    void settingsAndAddresses();

    void checkShowsTheResult_data();
    void checkShowsTheResult();
    void notesShowBoldHeadsAndLinks();
    void failedCheckIsRepeated();
    void dialogClosedWhileChecking();
    void downloadHandsOverInStartMode();
    void downloadWaitsForTheButtonFromTheMenu();
    void progressAndCancel_data();
    void progressAndCancel();
    void refusedDownloadRunsNothing_data();
    void refusedDownloadRunsNothing();
    void menuHandOverEndsTheProgramThenStartsTheUpdater();

private:
    std::unique_ptr<TFrm_PC_UpdateVer> openChecked();
    void putUpdater(const QByteArray& body, bool withSignature = true);
    bool waitForWorkers();

    // Both sites live from initTestCase to cleanupTestCase; a row changes just the files they
    // serve, which init clears again.
    std::unique_ptr<TestSite> m_site;
    std::unique_ptr<TestSite> m_plainSite;
    QTemporaryDir m_dir;
    // The provider's pair: its public half goes into UpdatePublicKey before each row, so a file
    // signed with another KeyPair has to be refused.
    KeyPair m_key;
    QString m_marker;
    // The script's bytes, built once in initTestCase. Data functions may use its size, because Qt
    // Test runs initTestCase before them.
    QByteArray m_updater;
};

void TestUpdate::initTestCase()
{
    // sodium_init gives 1 when the library is already initialised, so the check is >= 0 and not ==
    // 0.
    QVERIFY(sodium_init() >= 0);
    QVERIFY(m_dir.isValid());
    m_site = std::make_unique<TestSite>(true);
    QVERIFY(m_site->isRunning());
    m_plainSite = std::make_unique<TestSite>(false);
    QVERIFY(m_plainSite->isRunning());
    m_marker = m_dir.filePath("updater-ran.txt");
    m_updater = updaterScript(m_marker);
    if (!startSession())
        return;
}

void TestUpdate::cleanupTestCase()
{
    // Lets go of a transfer that is still held back; otherwise its worker could not end and the
    // wait below would run into its timeout. The sites are destroyed after that wait, when no
    // worker can still be talking to them.
    m_site->release();
    QVERIFY(waitForWorkers());
    m_site.reset();
    m_plainSite.reset();
    SessionTest::cleanupTestCase();
}

// Runs before each data row, not once per test function, so a row may change the key, the
// addresses or the mode without restoring them.
void TestUpdate::init()
{
    SessionTest::init();
    m_site->clear();
    m_plainSite->clear();
    // The marker outlives the row that wrote it; left in place it would look like an updater start
    // in the next row.
    QFile::remove(m_marker);
    // Has to be set before InitUpdateState below, which builds UpdateIniUrl and UpdateExeUrl from
    // it.
    OfficialUrl = m_site->baseUrl();
    ProviderCaFile = m_site->certificateFile();
    UpdatePublicKey = m_key.publicKey();
    MakerNoticeShort = QStringLiteral("栗舒软件 版权所有");
    MakerNotice = QStringLiteral("栗舒软件工作室 保留所有权利");
    InitUpdateState(m_dir.path());
    // 1 is the mode of an update opened from the menu, where the download waits for the button; 2
    // is the start mode, which downloads by itself.
    UpdateMode = 1;
    // Emptied so that a value found after a check must come from that check.
    UpdateTitle.clear();
    UpdateNotes.clear();
    UpdateVersionText.clear();
}

void TestUpdate::cleanup()
{
    m_site->release();
    QVERIFY(waitForWorkers());
    SessionTest::cleanup();
}

// Spins the event loop while it waits, so results queued for the dialog are delivered too. The
// counter is static and covers workers whose dialog is already gone. Gives false after 30 seconds.
bool TestUpdate::waitForWorkers()
{
    return QTest::qWaitFor([] { return TFrm_PC_UpdateVer::RunningWorkers() == 0; }, 30000);
}

// Showing the dialog starts the version check by itself; the dialog is handed back when that check
// has ended and the busy window and its cover are gone. Null means it did not get there, and
// callers test for it, since QVERIFY cannot be used in a function that returns a value.
std::unique_ptr<TFrm_PC_UpdateVer> TestUpdate::openChecked()
{
    auto dialog = std::make_unique<TFrm_PC_UpdateVer>();
    dialog->show();
    if (!waitForWorkers() || BusyWindow || BusyCover)
        return nullptr;
    return dialog;
}

// The signature is made over exactly this body. A test that afterwards replaces the file under
// kExePath keeps the old signature and so gets a mismatch.
void TestUpdate::putUpdater(const QByteArray& body, bool withSignature)
{
    m_site->put(kExePath, {body});
    if (withSignature)
        m_site->put(kSigPath, {m_key.sign(body)});
}

// --- rules without a window --------------------------------------------------

void TestUpdate::readVersionFile_data()
{
    QTest::addColumn<QString>("text");
    // 2 is a newer version, 1 one that is not newer, 0 a file that cannot be used.
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("taken"); // version, title, content as far as taken

    auto json = [](const char* s) { return QString::fromUtf8(s); };
    QTest::newRow("newer as text") << json(R"({"version":"55","title":"T","content":"C"})") << 2
                                   << QStringList{"55", "T", "C"};
    QTest::newRow("newer as number") << json(R"({"version":55,"title":"T","content":"C"})") << 2
                                     << QStringList{"55", "T", "C"};
    QTest::newRow("same") << json(R"({"version":"54","title":"T","content":"C"})") << 1
                          << QStringList{"54", "T", "C"};
    QTest::newRow("older as number") << json(R"({"version":53,"title":"T","content":"C"})") << 1
                                     << QStringList{"53", "T", "C"};
    QTest::newRow("version no integer")
        << json(R"({"version":"5x","title":"T","content":"C"})") << 0 << QStringList{"5x", "T", "C"};
    // 55.5 is above 54 but still gives 0: the version has to be a whole number. Its text is kept
    // all the same.
    QTest::newRow("fractional number")
        << json(R"({"version":55.5,"title":"T","content":"C"})") << 0 << QStringList{"55.5", "T", "C"};
    // The values are taken in the order version, title, content, and reading stops at the first
    // one missing. The content "C" is present here and is still not taken.
    QTest::newRow("title missing: the version stays")
        << json(R"({"version":"55","content":"C"})") << 0 << QStringList{"55"};
    QTest::newRow("error page without the word") << json("<html>404 Not Found</html>") << 0 << QStringList{};
    QTest::newRow("the word but no JSON") << json("version 55") << 0 << QStringList{};
    // Contains the word and is valid JSON, yet has no keys to read since it is not an object.
    QTest::newRow("a JSON array") << json(R"(["version"])") << 0 << QStringList{};
    QTest::newRow("empty answer") << QString() << 0 << QStringList{};
    QTest::newRow("other keys ignored")
        << json(R"({"x":1,"version":"56","title":"","content":""})") << 2 << QStringList{"56", "", ""};
}

void TestUpdate::readVersionFile()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(QStringList, taken);
    // 54 stands for the running client's number: 55 gives 2, while 54 and 53 give 1.
    const update::VersionFile file = update::ReadVersionFile(text, 54);
    QCOMPARE(file.result, result);
    QStringList got;
    // A value that was not taken is unset, not empty, so the length of the list shows where
    // reading stopped. An empty title, as in the last row, still counts as taken.
    for (const auto& value : {file.version, file.title, file.content})
        if (value)
            got << *value;
    QCOMPARE(got, taken);
}

void TestUpdate::boldHeads_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QList<update::TextRange>>("bold");
    using R = update::TextRange;
    // The second 增加： stands at 8, but its entry repeats the first one's range {0, 3}. The later
    // head therefore stays plain, and the list may hold duplicates.
    QTest::newRow("heads, the first of two only")
        << QString("增加：\n1.甲\n增加：\n优化：\n修正：") << QList<R>{{0, 3}, {0, 3}, {12, 3}, {16, 3}};
    QTest::newRow("blanks around a head: no head") << QString(" 增加：\n增加： \n未知") << QList<R>{{10, 2}};
    // The line starts at 3, after 说明 and its line end. Fourteen characters reach from 栗 to 发, so
    // the bold part ends inside the word 发布.
    QTest::newRow("release line: 14 characters wherever it stands")
        << QString("说明\n栗舒客户端V16.0正式版发布！欢迎使用") << QList<R>{{3, 14}};
    // 修正： at 2 is followed by more text on its line and is passed over; the one at 8 fills its
    // line.
    QTest::newRow("inside a longer word: the next whole one")
        << QString("本次修正：若干\n修正：") << QList<R>{{8, 3}};
    QTest::newRow("none") << QString("1.修正了打印") << QList<R>{};
}

void TestUpdate::boldHeads()
{
    QFETCH(QString, notes);
    QFETCH(QList<update::TextRange>, bold);
    QCOMPARE(update::BoldHeadRanges(notes), bold);
}

void TestUpdate::progressDisplay_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    // 1048576 bytes are 1024K, and over 2 seconds that makes 512K/s. The gauge gets plain bytes,
    // the label whole kilobytes.
    QTest::newRow("half after two seconds")
        << qint64(2097152) << qint64(1048576) << qint64(2000) << "512K/s[1024K/2048K]" << 2097152 << 1048576;
    // Kilobytes are cut, not rounded: 1023 bytes show as 0K while the gauge already stands at
    // 1023.
    QTest::newRow("less than a KB") << qint64(2097152) << qint64(1023) << qint64(2000) << "0K/s[0K/2048K]"
                                    << 2097152 << 1023;
    // With zero milliseconds there is nothing to divide by, so the speed is shown as 0.
    QTest::newRow("no time elapsed yet")
        << qint64(4096) << qint64(2048) << qint64(0) << "0K/s[2K/4K]" << 4096 << 2048;
    // A length of -1 means that the size is unknown. Maximum 0 turns a QProgressBar with minimum 0
    // into a busy indicator without a percentage.
    QTest::newRow("no length named") << qint64(-1) << qint64(10240) << qint64(1000) << "10K/s[10K/未知]" << 0
                                     << 0;
    // 6 GB do not fit the int of a QProgressBar, so both numbers are scaled down alike, here by 4:
    // 6442450944 becomes 1610612736 and 3221225472 becomes 805306368. The bar still stands at one
    // half, and the label keeps the real sizes.
    QTest::newRow("beyond the gauge's range")
        << qint64(6) * 1024 * 1024 * 1024 << qint64(3) * 1024 * 1024 * 1024 << qint64(1000)
        << "3145728K/s[3145728K/6291456K]" << 1610612736 << 805306368;
}

void TestUpdate::progressDisplay()
{
    QFETCH(qint64, length);
    QFETCH(qint64, read);
    QFETCH(qint64, elapsed);
    QFETCH(QString, label);
    QFETCH(int, maximum);
    QFETCH(int, value);
    const update::ProgressDisplay d = update::DownloadProgress(length, read, elapsed);
    QCOMPARE(d.label, label);
    QCOMPARE(d.maximum, maximum);
    QCOMPARE(d.value, value);
}

void TestUpdate::signatureCheck_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    const QByteArray data = "#!/bin/sh\necho hi\n";
    KeyPair other;
    QTest::newRow("signed") << data << m_key.sign(data) << m_key.publicKey() << true;
    // Differs from the signed text in the case of one letter, hi against hI, with the length
    // unchanged.
    QTest::newRow("one byte changed")
        << QByteArray("#!/bin/sh\necho hI\n") << m_key.sign(data) << m_key.publicKey() << false;
    QTest::newRow("another key") << data << other.sign(data) << m_key.publicKey() << false;
    QTest::newRow("no signature") << data << QByteArray() << m_key.publicKey() << false;
    QTest::newRow("no key") << data << m_key.sign(data) << QString() << false;
    // Four characters are too few for a 32-byte public key; the check has to answer false instead
    // of reading past the key.
    QTest::newRow("short key") << data << m_key.sign(data) << QString("AAAA") << false;
    QTest::newRow("not base64") << data << QByteArray("!!!!") << m_key.publicKey() << false;
}

void TestUpdate::signatureCheck()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, signature);
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QCOMPARE(update::VerifyDetachedSignature(data, signature, key), valid);
}

void TestUpdate::settingsAndAddresses()
{
    // The blank in front and the line end behind must be trimmed, as the comparison with the bare
    // key below shows.
    qputenv("LISHU_UPDATE_PUBLIC_KEY", " " + m_key.publicKey().toLatin1() + "\n");
    qputenv("LISHU_MAKER_NOTICE_SHORT", "短");
    qunsetenv("LISHU_MAKER_NOTICE");
    LoadProviderSettings();
    LoadUpdateSettings();
    // Set again after the settings were loaded, because the two addresses compared at the end are
    // built on it.
    OfficialUrl = m_site->baseUrl();
    QCOMPARE(UpdatePublicKey, m_key.publicKey());
    QCOMPARE(MakerNoticeShort, QStringLiteral("短"));
    QCOMPARE(MakerNotice, CopyRightLine);
    QVERIFY(!MakerNotice.isEmpty());
    // Environment variables belong to the whole process and would otherwise reach later tests.
    qunsetenv("LISHU_UPDATE_PUBLIC_KEY");
    qunsetenv("LISHU_MAKER_NOTICE_SHORT");

    // A left-over updater of an earlier run goes at start.
    QFile old(m_dir.filePath("ZvkUpgrader.exe"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // Deliberately wrong values, so that the checks below prove that InitUpdateState sets them.
    NormalRun = false;
    ClientUpdateNumber = 0;
    InitUpdateState(m_dir.path());
    QVERIFY(NormalRun);
    QCOMPARE(ClientUpdateNumber, 54);
    QCOMPARE(UpdaterPath, m_dir.filePath("ZvkUpgrader.exe"));
    QVERIFY(!QFile::exists(UpdaterPath));
    QCOMPARE(UpdateIniUrl, m_site->baseUrl() + kIniPath);
    QCOMPARE(UpdateExeUrl, m_site->baseUrl() + kExePath);
}

// --- the dialog ----------------------------------------------------------------

void TestUpdate::checkShowsTheResult_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: none on the site
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    const QString build = QString::number(LISHU_BUILD_CODE);
    QTest::newRow("newer") << versionFile("55") << 2 << "    发现新版本，请您及时升级......"
                           << "最新版本：V16.0(Build2026070101)"
                           << "2026070101升级内容："
                           << "增加：\n1.在线升级"
                           << "立即升级(&U)" << true;
    // An equal version still shows the site's title and notes; what changes is the message and the
    // disabled button.
    QTest::newRow("same version") << versionFile("54") << 1 << "    当前已经是最新版本！"
                                  << "最新版本：V16.0(Build2026070101)"
                                  << "2026070101升级内容："
                                  << "增加：\n1.在线升级"
                                  << "立即升级(&U)" << false;
    // With no file the title falls back to the client's own build code, and the button offers
    // another check instead of the upgrade.
    QTest::newRow("no version file") << QByteArray() << 0 << "    网络错误或更新文件不存在！"
                                     << "最新版本：未知" << build + "升级内容："
                                     << "未知"
                                     << "立即检测(&U)" << true;
    // The file carries the same title and notes as in the first row, but none of it is shown once
    // the version is no number.
    QTest::newRow("version not a number") << versionFile("新") << 0 << "    网络错误或更新文件不存在！"
                                          << "最新版本：未知" << build + "升级内容："
                                          << "未知"
                                          << "立即检测(&U)" << true;
}

void TestUpdate::checkShowsTheResult()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(QString, newest);
    QFETCH(QString, title);
    QFETCH(QString, notes);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    if (!file.isEmpty())
        m_site->put(kIniPath, {file});
    ClientBuild = LISHU_BUILD_CODE;
    auto dialog = openChecked();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("在线升级"));
    QCOMPARE(dialog->CheckResult, result);
    QCOMPARE(dialog->LB_Msg->text(), message);
    QCOMPARE(dialog->LB_NewVer->text(), newest);
    QCOMPARE(dialog->LB_OldVer->text(), QStringLiteral("当前版本：V16.0(Build%1)").arg(LISHU_BUILD_CODE));
    QCOMPARE(dialog->LB_Title->text(), title);
    QCOMPARE(dialog->LB_Content->toPlainText(), notes);
    QCOMPARE(dialog->BitBtn1->text(), button);
    QCOMPARE(dialog->BitBtn1->isEnabled(), enabled);
    QCOMPARE(dialog->LB_CopyRight_S->text(), MakerNoticeShort);
    QCOMPARE(dialog->LB_OfficialURL->text(), m_site->baseUrl());
    // Exactly one request: opening the dialog must not start the check twice.
    QCOMPARE(m_site->requests(kIniPath), 1);
    QVERIFY(!dialog->PB_Progress->isVisible());
    // Nothing is downloaded without the button from the menu.
    QCOMPARE(m_site->requests(kExePath), 0);
    QVERIFY(NormalRun);
    QCOMPARE(m_messages->count(), 0);

    // The short notice opens the full one.
    QTest::mouseClick(dialog->LB_CopyRight_S, Qt::LeftButton);
    QCOMPARE(m_messages->lastText(), MakerNotice);
}

void TestUpdate::notesShowBoldHeadsAndLinks()
{
    // The line ends are CR LF on purpose. The positions below are looked up in the shown text,
    // because each CR would shift them in this string.
    const QString notes =
        QStringLiteral("V16.0正式版发布！欢迎使用\r\n增加：\r\n1.详见 https://www.lishu.example.com/news\r\n"
                       "增加：\r\n优化：");
    m_site->put(kIniPath, {versionFile("55", "2026070101", notes)});
    auto dialog = openChecked();
    QVERIFY(dialog);
    QTextDocument* doc = dialog->LB_Content->document();
    QCOMPARE(doc->toPlainText(), update::NotesText(notes));
    auto boldAt = [doc](int position) {
        QTextCursor c(doc);
        // One further on, since QTextCursor reports the format of the character before it.
        c.setPosition(position + 1); // the format of the character before the cursor
        return c.charFormat().fontWeight() == QFont::Bold;
    };
    const QString text = doc->toPlainText();
    QVERIFY(boldAt(0));
    QVERIFY(boldAt(13));
    // The first line has 15 characters, 0 to 14, so its last one, 用, is left plain.
    QVERIFY(!boldAt(14)); // 14 characters only
    const int firstHead = int(text.indexOf("增加："));
    const int secondHead = int(text.indexOf("增加：", firstHead + 1));
    QVERIFY(boldAt(firstHead) && boldAt(firstHead + 2));
    QVERIFY(!boldAt(secondHead));
    QVERIFY(boldAt(int(text.indexOf("优化："))));
    QVERIFY(!boldAt(int(text.indexOf("详见"))));
    QTextCursor link(doc);
    // Three characters into the address, well inside the link and clear of its edges.
    link.setPosition(int(text.indexOf("https://")) + 3);
    QCOMPARE(link.charFormat().anchorHref(), QStringLiteral("https://www.lishu.example.com/news"));
    // Formatting must leave the cursor at the start, so that the notes open at their top.
    QCOMPARE(dialog->LB_Content->textCursor().position(), 0);
}

void TestUpdate::failedCheckIsRepeated()
{
    auto dialog = openChecked();
    QVERIFY(dialog);
    // init left the site empty, so the first check finds no version file. The file is put there
    // next, and the same button then means check again.
    QCOMPARE(dialog->CheckResult, 0);
    m_site->put(kIniPath, {versionFile("55")});
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY(waitForWorkers());
    QCOMPARE(dialog->CheckResult, 2);
    QCOMPARE(m_site->requests(kIniPath), 2);
    QCOMPARE(dialog->BitBtn1->text(), QStringLiteral("立即升级(&U)"));
    // The click that repeats the check must not run on into a download, although it finds a newer
    // version.
    QCOMPARE(m_site->requests(kExePath), 0);
}

void TestUpdate::dialogClosedWhileChecking()
{
    // The version file is held back after its first piece: the check is
    // still running when the dialog goes.
    QByteArray file = versionFile("55");
    // Blanks after the closing brace are still valid JSON. They make the file larger than the
    // piece the site sends before it holds back.
    file += QByteArray(200 * 1024, ' ');
    m_site->put(kIniPath, {file, true, true});
    {
        TFrm_PC_UpdateVer dialog;
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(m_site->requests(kIniPath) == 1, 20000);
        QVERIFY(BusyWindow && BusyCover);
        QCOMPARE(TFrm_PC_UpdateVer::RunningWorkers(), 1);
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }
    // The busy window and its cover go with the dialog and must not wait for the worker.
    QVERIFY(!BusyWindow && !BusyCover);
    m_site->release();
    QVERIFY(waitForWorkers());
    // The check ended without a window: nothing downloaded, nothing shown.
    QCOMPARE(UpdateTitle, QStringLiteral("2026070101"));
    QCOMPARE(m_site->requests(kExePath), 0);
    QCOMPARE(m_messages->count(), 0);
}

void TestUpdate::downloadHandsOverInStartMode()
{
    // Has to be set before the dialog is shown, as the mode decides what follows the check.
    UpdateMode = 2;
    m_site->put(kIniPath, {versionFile("55")});
    putUpdater(m_updater);
    TFrm_PC_UpdateVer dialog;
    dialog.show();
    // No click: the start mode downloads and starts the updater itself.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // NormalRun stays false after a hand-over; Cancel sets it back to true.
    QVERIFY(!NormalRun);
    QFile written(UpdaterPath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), m_updater);
    // The file has to be marked executable by the dialog, since a newly written file is not
    // executable by default on Unix.
    QVERIFY(written.permissions() & QFileDevice::ExeOwner);
    QCOMPARE(m_messages->count(), 0);
    QVERIFY(dialog.ReadKB > 0);
    QCOMPARE(dialog.TotalKB, qint64(m_updater.size() / 1024));
}

void TestUpdate::downloadWaitsForTheButtonFromTheMenu()
{
    m_site->put(kIniPath, {versionFile("55")});
    putUpdater(m_updater);
    auto dialog = openChecked();
    QVERIFY(dialog);
    QCOMPARE(dialog->CheckResult, 2);
    QCOMPARE(m_site->requests(kExePath), 0);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    // Checked before the wait: the click itself clears NormalRun, without waiting for the worker.
    QVERIFY(!NormalRun);
    QVERIFY(waitForWorkers());
    // From the menu the updater waits for the main window's exit.
    QVERIFY(!dialog->isVisible());
    QVERIFY(QFile::exists(UpdaterPath));
    QVERIFY(!QFile::exists(m_marker));
    QVERIFY(!NormalRun);
    QCOMPARE(m_messages->count(), 0);
}

void TestUpdate::progressAndCancel_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("doubleClick"); // 立即升级 pressed twice in a row, fast
    // The speed depends on the machine, so any digits pass. The total is in whole kilobytes:
    // 200000 bytes would give 195K.
    const QString withLength = QString("^\\d+K/s\\[64K/%1K\\]$").arg(m_updater.size() / 1024);
    QTest::newRow("length named") << true << withLength << int(m_updater.size()) << false;
    QTest::newRow("no length named") << false << QString("^\\d+K/s\\[64K/未知\\]$") << 0 << false;
    QTest::newRow("a fast double click downloads once")
        << true << withLength << int(m_updater.size()) << true;
}

void TestUpdate::progressAndCancel()
{
    QFETCH(bool, withLength);
    QFETCH(QString, label);
    QFETCH(int, maximum);
    QFETCH(bool, doubleClick);
    // A stale updater of an earlier download must not survive either.
    QFile stale(UpdaterPath);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    m_site->put(kIniPath, {versionFile("55")});
    m_site->put(kExePath, {m_updater, withLength, true});
    m_site->put(kSigPath, {m_key.sign(m_updater)});
    auto dialog = openChecked();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    if (doubleClick) {
        // The second press as the window system gives it, before any reply
        // of the first transfer has come.
        QTest::mouseDClick(dialog->BitBtn1, Qt::LeftButton);
        // A button counts a click on release, so without this the second press would have no
        // effect and the row would prove nothing.
        QTest::mouseRelease(dialog->BitBtn1, Qt::LeftButton);
    }
    // The site holds the rest back after the first 64 KB.
    const QRegularExpression shown(label);
    QTRY_VERIFY2_WITH_TIMEOUT(shown.match(dialog->LB_Progress->text()).hasMatch(),
                              qPrintable(dialog->LB_Progress->text()), 20000);
    QVERIFY(dialog->PB_Progress->isVisible());
    QCOMPARE(dialog->PB_Progress->maximum(), maximum);
    QCOMPARE(dialog->BitBtn1->text(), QStringLiteral("正在下载(&U)"));
    QVERIFY(!dialog->BitBtn1->isEnabled());
    // The stale file is gone and the partial download does not stand under the updater's name, so
    // nothing unfinished can be started from there.
    QVERIFY(!QFile::exists(UpdaterPath));

    // Alt+F4 and Esc do nothing while the download runs.
    QTest::keyClick(dialog.get(), Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->close();
    QVERIFY(dialog->isVisible());

    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(NormalRun);
    // The worker is still held by the site after Cancel; once released it has to end without
    // writing the updater.
    m_site->release();
    QVERIFY(waitForWorkers());
    QVERIFY(!QFile::exists(UpdaterPath));
    QVERIFY(!QFile::exists(m_marker));
    QCOMPARE(m_messages->count(), 0);
    // One transfer, and 取消 stopped it before its signature was fetched.
    QCOMPARE(m_site->requests(kExePath), 1);
    QCOMPARE(m_site->requests(kSigPath), 0);
}

void TestUpdate::refusedDownloadRunsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    for (const char* how : {"tampered file", "missing signature", "wrong key", "no key", "http address",
                            "error page instead of the file"})
        QTest::newRow(how) << QString(how) << QStringLiteral("暂无更新文件！");
    // Another message than in the rows above: here no connection comes about, while there an
    // answer or an address is refused.
    QTest::newRow("site unreachable")
        << QString("site unreachable") << QStringLiteral("网络错误或更新文件不存在！");
}

void TestUpdate::refusedDownloadRunsNothing()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    m_site->put(kIniPath, {versionFile("55")});
    putUpdater(m_updater);
    if (how == "tampered file") {
        QByteArray tampered = m_updater;
        // Changes the last byte but one, so length and final line end stay the same and the
        // signature alone can tell.
        tampered[tampered.size() - 2] = 'y';
        m_site->put(kExePath, {tampered});
    } else if (how == "missing signature") {
        m_site->remove(kSigPath);
    } else if (how == "wrong key") {
        UpdatePublicKey = KeyPair().publicKey();
    } else if (how == "no key") {
        UpdatePublicKey.clear();
    } else if (how == "error page instead of the file") {
        m_site->remove(kExePath);
    }
    auto dialog = openChecked();
    QVERIFY(dialog);
    QCOMPARE(dialog->CheckResult, 2);
    // These two change the address after the check, so the version file still comes from the https
    // site and the result is 2.
    if (how == "http address") {
        m_plainSite->put(kExePath, {m_updater});
        // File and signature are both right on the plain site, which leaves the http address as
        // the one ground for refusal. The request count of 0 below shows that it is refused before
        // anything is fetched.
        m_plainSite->put(kSigPath, {m_key.sign(m_updater)});
        UpdateExeUrl = m_plainSite->baseUrl() + kExePath;
    } else if (how == "site unreachable") {
        const quint16 closedPort = testsupport::ClosedLoopbackPort();
        QVERIFY(closedPort != 0);
        UpdateExeUrl = QStringLiteral("https://127.0.0.1:%1%2").arg(closedPort).arg(kExePath);
    }
    // A file already lying under the updater's name must be neither started nor left behind when
    // the download is refused.
    QFile stale(UpdaterPath);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    QVERIFY(waitForWorkers());
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().startsWith(message), qPrintable(m_messages->lastText()));
    QVERIFY(!QFile::exists(UpdaterPath));
    QVERIFY(!QFile::exists(m_marker));
    QCOMPARE(m_plainSite->requests(kExePath), 0);
    // The dialog stays, with only Cancel to leave it.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->BitBtn1->text(), QStringLiteral("开始升级(&U)"));
    QVERIFY(!dialog->BitBtn1->isEnabled());
    QVERIFY(!dialog->PB_Progress->isVisible());
    // A refusal does not bring NormalRun back; it stays false, and close() is ignored, until
    // Cancel is pressed.
    QVERIFY(!NormalRun);
    dialog->close();
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(NormalRun);
}

void TestUpdate::menuHandOverEndsTheProgramThenStartsTheUpdater()
{
    m_site->put(kIniPath, {versionFile("55")});
    putUpdater(m_updater);
    RegisterUpdateWindows();
    ResetApplicationTerminate();
    bool terminated = false;
    // The handler refers to a local variable, so it is taken out again before the function
    // returns.
    SetTerminateHandler([&terminated] { terminated = true; });
    auto main = std::make_unique<TForm_main>();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    // Drops what opening the main window may have recorded, so that the count at the end covers
    // the update and the exit.
    m_messages->clear();

    bool shown = false;
    QObject watch;
    // Must be armed before the menu item is triggered, because the dialog has already been shown
    // by the time trigger() returns.
    testsupport::whenShown<TFrm_PC_UpdateVer>(
        [&shown](TFrm_PC_UpdateVer* dialog) {
            shown = true;
            // The click has to wait for result 2; before that the button does not stand for the
            // upgrade.
            QVERIFY(QTest::qWaitFor([dialog] { return dialog->CheckResult == 2; }, 20000));
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        },
        &watch);
    main->menuItem("N181")->trigger();
    QVERIFY(shown);
    QCOMPARE(UpdateMode, 1);
    // The main window closes without its question; the updater starts only
    // when the exit has finished.
    QTRY_VERIFY_WITH_TIMEOUT(terminated, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
    QVERIFY(main->exiting());
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    SetTerminateHandler({});
    main.reset();
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
