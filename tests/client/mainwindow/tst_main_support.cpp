// What the main window does without a window: the account-set settings and
// reminder counters as the after-login load and "刷新" read them, the
// emptying of Tmp at the exit, and the SNTP exchange of 同步标准时间.
#include "client/common/globals.h"
#include "client/mainwindow/folder_tree.h"
#include "client/mainwindow/session_settings.h"
#include "platform/net/sntp.h"
#include "sntp_responder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using connection::JsonArray;
using namespace mainwindow;
using mainwindowtest::SntpResponder;

namespace {

// Gives the address of the global behind a key, so that one data-driven test can both preset and
// read it. An unknown key gives a null pointer, which integerSettings dereferences unchecked: a
// new key in its rows needs a branch here too.
int* integerSetting(const QString& key)
{
    if (key == "pagesize")
        return &PageSize;
    if (key == "srahead")
        return &SrAhead;
    if (key == "amtpoint")
        return &AmtPoint;
    if (key == "rowcnt")
        return &RowCnt;
    return nullptr;
}

// Makes the parent folders first, because opening a file for writing does not create them. A short
// write counts as failure, and the file is closed when `f` goes out of scope at the return.
bool writeFile(const QString& path, const QByteArray& text = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

// Qt Test runs the slots in the order declared here and calls a `_data` slot before the test it
// feeds, which then runs once per row. The settings are process-wide globals, so the tests preset
// the ones they check instead of relying on what an earlier test left.
class TestMainSupport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void integerSettings_data();
    void integerSettings();
    void flagSettings_data();
    void flagSettings();
    void otherKeysPassedOver();
    void softNameCaption_data();
    void softNameCaption();
    void warnCountersOfTheLoad_data();
    void warnCountersOfTheLoad();
    void refreshCounters_data();
    void refreshCounters();

    void emptiesTmpWithoutFollowingLinks();
    void tmpThatIsALinkIsOnlyUnlinked();
    void missingTmpDoesNothing();

    void ntpTimestamps_data();
    void ntpTimestamps();
    void sntpReply_data();
    void sntpReply();
    void syncTimeSetsTheClockThroughTheSetter();
    void withoutTheRightTheClockStays();
};

// In the rows that expect Stored, `before` differs from `expected`, so a call that reported
// success without writing would be noticed. The result travels as int, matching the cast in
// integerSettings.
void TestMainSupport::integerSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("result");
    const int stored = int(SettingResult::Stored);
    const int bad = int(SettingResult::BadValue);
    QTest::newRow("pagesize 50") << "pagesize"
                                 << "50" << 20 << 50 << stored;
    QTest::newRow("pagesize with blanks around") << "pagesize"
                                                 << " 30 " << 20 << 30 << stored;
    QTest::newRow("pagesize not a number keeps its value") << "pagesize"
                                                           << "yes" << 20 << 20 << bad;
    // 4294967296 is 2 to the power 32, whose low 32 bits are zero: a conversion that merely cut it
    // down would store 0 instead of leaving 20.
    QTest::newRow("pagesize beyond 32 bits keeps its value") << "pagesize"
                                                             << "4294967296" << 20 << 20 << bad;
    // Unreadable text is not handled alike for the keys: pagesize refuses it and keeps its value,
    // while amtpoint falls back to -1 and reports Stored.
    QTest::newRow("amtpoint abc is -1") << "amtpoint"
                                        << "abc" << 2 << -1 << stored;
    QTest::newRow("amtpoint 3") << "amtpoint"
                                << "3" << 2 << 3 << stored;
    QTest::newRow("srahead empty is 0") << "srahead"
                                        << "" << 7 << 0 << stored;
    QTest::newRow("srahead -2") << "srahead"
                                << "-2" << 7 << -2 << stored;
    // The global holds one more than the setting, so "5" gives 6 and "0" gives 1. Text that is no
    // number ends at 6 as well, as if 5 had been read.
    QTest::newRow("rowcnt 5 gives 6 rows") << "rowcnt"
                                           << "5" << 0 << 6 << stored;
    QTest::newRow("rowcnt not a number gives 6") << "rowcnt"
                                                 << "x" << 0 << 6 << stored;
    QTest::newRow("rowcnt 0 gives 1") << "rowcnt"
                                      << "0" << 0 << 1 << stored;
}

void TestMainSupport::integerSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, before);
    QFETCH(int, expected);
    QFETCH(int, result);
    // Points at the live global, so the preset below is what ApplyAccountSetting finds, and the
    // last comparison reads what it left there.
    int* global = integerSetting(key);
    *global = before;
    QString softName;
    QCOMPARE(int(ApplyAccountSetting(key, value, softName)), result);
    QCOMPARE(*global, expected);
}

void TestMainSupport::flagSettings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("stored");
    QTest::newRow("1 on") << "1" << false << true << true;
    QTest::newRow("0 off") << "0" << true << false << true;
    QTest::newRow("2 on") << "2" << false << true << true;
    // The unreadable value is tried from both starting states: with one alone, a fallback to a
    // fixed on or off could pass for keeping the old value.
    QTest::newRow("yes keeps it off") << "yes" << false << false << false;
    QTest::newRow("yes keeps it on") << "yes" << true << true << false;
}

void TestMainSupport::flagSettings()
{
    QFETCH(QString, value);
    QFETCH(bool, before);
    QFETCH(bool, expected);
    QFETCH(bool, stored);
    EditMinus = before;
    QString softName;
    // Only Stored or not Stored is told apart here; a BadValue and an Ignored would both count as
    // false.
    QCOMPARE(ApplyAccountSetting("editminus", value, softName) == SettingResult::Stored, stored);
    QCOMPARE(EditMinus, expected);
}

// Keys are matched with their case: "PageSize" is ignored although "pagesize" is stored in
// integerSettings. An ignored key must leave both the global and the caller's softName as they
// were.
void TestMainSupport::otherKeysPassedOver()
{
    PageSize = 20;
    QString softName = "kept";
    QCOMPARE(ApplyAccountSetting("PageSize", "50", softName), SettingResult::Ignored);
    QCOMPARE(ApplyAccountSetting("picpath", "D:\\pic", softName), SettingResult::Ignored);
    QCOMPARE(PageSize, 20);
    QCOMPARE(softName, QString("kept"));
    // The name comes back through the third argument, with its leading blanks untouched;
    // MainCaption decides later whether it is blank.
    QCOMPARE(ApplyAccountSetting("softname", "  我的物业", softName), SettingResult::Stored);
    QCOMPARE(softName, QString("  我的物业"));
}

void TestMainSupport::softNameCaption_data()
{
    QTest::addColumn<QString>("softName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("none") << ""
                          << "栗舒客户端16.0";
    // A name made of blanks counts as no name and gets the default caption, yet a real name is not
    // trimmed.
    QTest::newRow("blanks only") << " \t  "
                                 << "栗舒客户端16.0";
    QTest::newRow("leading blanks are kept") << "  我的物业"
                                             << "  我的物业";
}

void TestMainSupport::softNameCaption()
{
    QFETCH(QString, softName);
    QFETCH(QString, caption);
    QCOMPARE(MainCaption(softName), caption);
}

void TestMainSupport::warnCountersOfTheLoad_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QStringList>("captions");
    // 2.9 birthdays show as 2, so the fraction is cut; rounding would give 3. The deposit keeps
    // its fraction and loses just the trailing zero.
    QTest::newRow("deposit trailing zero dropped, birthdays cut to whole")
        << QStringList{"3", "0", "1500.50", "2.9"}
        << QStringList{"交费提醒(3)", "退房提醒(0)", "押金(1500.5)", "生日提醒(2)"};
    QTest::newRow("whole deposit") << QStringList{"1", "2", "1200.00", "0"}
                                   << QStringList{"交费提醒(1)", "退房提醒(2)", "押金(1200)", "生日提醒(0)"};
    // Reading ends at "x": the 4 before it is kept, and the deposit and birthdays stay 0 although
    // "10" and "1" could be read.
    QTest::newRow("stops at the first bad element")
        << QStringList{"4", "x", "10", "1"}
        << QStringList{"交费提醒(4)", "退房提醒(0)", "押金(0)", "生日提醒(0)"};
    QTest::newRow("no reply elements")
        << QStringList{} << QStringList{"交费提醒(0)", "退房提醒(0)", "押金(0)", "生日提醒(0)"};
}

void TestMainSupport::warnCountersOfTheLoad()
{
    QFETCH(QStringList, reply);
    QFETCH(QStringList, captions);
    // Checked through the captions, so one comparison covers both the conversion of the reply and
    // the way the numbers are shown.
    const WarnCounters c = ReadWarnCounters(JsonArray(reply));
    QCOMPARE((QStringList{PaymentsCaption(c.payments), MoveOutsCaption(c.moveOuts),
                          DepositsCaption(c.deposits), BirthdaysCaption(c.birthdays)}),
             captions);
}

void TestMainSupport::refreshCounters_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<bool>("converted");
    QTest::newRow("three values and the birthdays") << QStringList{"3", "0", "1500.5", "2"} << true;
    QTest::newRow("element 0 empty") << QStringList{"", "0", "1"} << false;
    // The refresh is stricter than the load: "2.0" is refused as a count here, whereas the load
    // accepts "2.9" for the birthdays.
    QTest::newRow("element 0 reads 2.0") << QStringList{"2.0", "0", "1"} << false;
    QTest::newRow("only two elements") << QStringList{"3", "0"} << false;
}

void TestMainSupport::refreshCounters()
{
    QFETCH(QStringList, reply);
    QFETCH(bool, converted);
    WarnCounters c;
    // 9, 8 and 7 occur in none of the replies, so a partial write shows. With the reply "3", "0",
    // storing values before noticing that the third is absent would leave 3 and 0 here.
    c.payments = 9;
    c.moveOuts = 8;
    c.deposits = 7;
    QCOMPARE(ReadRefreshCounters(JsonArray(reply), c), converted);
    if (converted) {
        QCOMPARE(PaymentsCaption(c.payments), QString("交费提醒(3)"));
        QCOMPARE(DepositsCaption(c.deposits), QString("押金(1500.5)"));
        QCOMPARE(DepositsCaption(0), QString("押金(0)"));
    } else {
        QCOMPARE(c.payments, 9); // nothing was set
        QCOMPARE(c.moveOuts, 8);
        QCOMPARE(c.deposits, 7.0);
    }
}

// Builds a Tmp with the entries that can stop a recursive delete or lead it astray: nested
// folders, a hidden file, and links to a folder, to a file and to nothing. A folder can be removed
// only once it is empty, so one entry passed over would leave Tmp standing.
void TestMainSupport::emptiesTmpWithoutFollowingLinks()
{
    QTemporaryDir app;
    QTemporaryDir outside;
    const QString tmp = app.filePath("Tmp");
    QVERIFY(writeFile(tmp + "/report.pdf"));
    QVERIFY(writeFile(tmp + "/a/b/c/deep.xlsx"));
    QVERIFY(writeFile(tmp + "/.hidden"));
    QVERIFY(writeFile(outside.filePath("keep/precious.txt")));
    // The link sits below a subfolder, so the recursion itself has to recognise it. Descending
    // through it would delete precious.txt, which the last check looks for.
    QVERIFY(QFile::link(outside.filePath("keep"), tmp + "/a/folderlink"));
    QVERIFY(QFile::link(outside.filePath("keep/precious.txt"), tmp + "/filelink"));
    // QFileInfo::exists follows links and is false for this one, so a delete that asked it first
    // would leave the link behind and Tmp not empty.
    QVERIFY(QFile::link(outside.filePath("gone"), tmp + "/dangling"));

    RemoveTemporaryFolder(app.path());

    QVERIFY2(!QFileInfo::exists(tmp),
             qPrintable(QDir(tmp).entryList(QDir::AllEntries | QDir::System).join(",")));
    QVERIFY(QFileInfo(tmp + "/dangling").isSymLink() == false);
    QVERIFY(QFile::exists(outside.filePath("keep/precious.txt")));
}

// Here Tmp itself is the link. DeleteFolderTree takes the path of the folder and must not reach
// through it; RemoveTemporaryFolder takes the program folder and removes the link, with its target
// left intact.
void TestMainSupport::tmpThatIsALinkIsOnlyUnlinked()
{
    QTemporaryDir app;
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("precious.txt")));
    QVERIFY(QFile::link(outside.path(), app.filePath("Tmp")));

    DeleteFolderTree(app.filePath("Tmp")); // a link is not a folder to empty
    QVERIFY(QFile::exists(outside.filePath("precious.txt")));

    RemoveTemporaryFolder(app.path());
    QVERIFY(!QFileInfo(app.filePath("Tmp")).isSymLink());
    QVERIFY(QFile::exists(outside.filePath("precious.txt")));
}

void TestMainSupport::missingTmpDoesNothing()
{
    QTemporaryDir app;
    QVERIFY(writeFile(app.filePath("local.db")));
    RemoveTemporaryFolder(app.path());
    // QDir reads an empty path as the current directory, hence the call with an empty string.
    DeleteFolderTree(QString());
    QVERIFY(QFile::exists(app.filePath("local.db")));
}

// NTP counts seconds from 1900, 2208988800 of them before the Unix epoch, in a 32-bit field that
// wraps in 2036. For 8 February 2036 the full count is 4295030400; less 4294967296 that leaves
// 63104.
void TestMainSupport::ntpTimestamps_data()
{
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<quint64>("seconds");
    QTest::newRow("unix epoch") << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)
                                << quint64(2208988800ULL);
    QTest::newRow("2026 with milliseconds") << QDateTime(QDate(2026, 6, 9), QTime(8, 3, 5, 250), Qt::UTC)
                                            << quint64(2208988800ULL + 1780992185ULL);
    QTest::newRow("after the 2036 wrap")
        << QDateTime(QDate(2036, 2, 8), QTime(0, 0), Qt::UTC) << quint64(63104); // 17:31:44 after the wrap
}

void TestMainSupport::ntpTimestamps()
{
    QFETCH(QDateTime, utc);
    QFETCH(quint64, seconds);
    const quint64 ts = net::ToNtpTimestamp(utc);
    // The upper 32 bits are the seconds and the lower ones the binary fraction, so 250 ms is a
    // quarter of 2 to the power 32.
    QCOMPARE(ts >> 32, seconds);
    // The way back has to choose the right era: 63104 must be read as 2036, not as the first day
    // of 1900. The milliseconds must survive exactly as well.
    QCOMPARE(net::FromNtpTimestamp(ts), utc);
}

void TestMainSupport::sntpReply_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("answered");
    QTest::newRow("valid reply gives the offset") << int(SntpResponder::Kind::Valid) << true;
    QTest::newRow("reply to another request is not taken")
        << int(SntpResponder::Kind::WrongOriginate) << false;
    QTest::newRow("unsynchronised server is not taken") << int(SntpResponder::Kind::Unsynchronised) << false;
    QTest::newRow("no reply in time") << int(SntpResponder::Kind::Silent) << false;
}

void TestMainSupport::sntpReply()
{
    QFETCH(int, kind);
    QFETCH(bool, answered);
    // The responder's clock runs 90000 ms ahead of this machine's, which is the offset the valid
    // row must measure.
    SntpResponder server(SntpResponder::Kind(kind), 90000);
    QString error;
    // The 500 ms limit bounds the silent row, which has to wait it out in full.
    const auto reply = net::QuerySntp("127.0.0.1", server.port(), 500, &error);
    QCOMPARE(bool(reply), answered);
    if (answered) {
        QVERIFY2(qAbs(reply->offsetMs - 90000) < 2000, qPrintable(QString::number(reply->offsetMs)));
        QVERIFY(qAbs(reply->serverTime.secsTo(QDateTime::currentDateTimeUtc().addSecs(90))) < 3);
    } else {
        // A refused reply and a missing one must both leave a text in `error`.
        QVERIFY(!error.isEmpty());
    }
}

// The replaced setter records the time instead of setting it, so SyncTime runs through to its last
// step without changing the machine's clock. An offset of one hour back keeps the result clearly
// apart from the present time.
void TestMainSupport::syncTimeSetsTheClockThroughTheSetter()
{
    QDateTime set;
    const net::ClockSetter previous = net::SetClockSetter([&set](const QDateTime& utc) {
        set = utc;
        return true;
    });
    SntpResponder server(SntpResponder::Kind::Valid, -3600000);
    QVERIFY(net::SyncTime("127.0.0.1", server.port(), 2000));
    QVERIFY(qAbs(set.secsTo(QDateTime::currentDateTimeUtc().addSecs(-3600))) < 3);

    // Cleared to an invalid time, so that a setter call during the failed exchange would show.
    set = QDateTime();
    QVERIFY(!net::SyncTime("127.0.0.1", mainwindowtest::closedUdpPort(), 2000));
    QVERIFY(!set.isValid()); // no reply: the clock is not touched
    // Puts the earlier setter back, since the lambda writes to `set`, which ends with this
    // function.
    net::SetClockSetter(previous);
}

void TestMainSupport::withoutTheRightTheClockStays()
{
    // Only where the process may not change the clock: this test must never
    // set the machine's time.
    QFile status("/proc/self/status");
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(status.readAll());
    // CapEff is the process's effective capability set as a hexadecimal mask, hence base 16 below.
    // Bit 25 is 0x2000000: a mask of 0 lets the test go on, one with that bit set skips it.
    const QRegularExpression capEff("CapEff:\\s*([0-9a-fA-F]+)");
    const auto m = capEff.match(text);
    QVERIFY(m.hasMatch());
    const quint64 caps = m.captured(1).toULongLong(nullptr, 16);
    if (caps & (quint64(1) << 25)) // CAP_SYS_TIME
        QSKIP("this process may set the clock; the refusal cannot be shown here");
    // Calls the real system setter, not a replacement, so it may be reached only after the skip
    // above.
    QVERIFY(!net::SetSystemClock(QDateTime::currentDateTimeUtc().addSecs(3600)));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMainSupport)
#include "tst_main_support.moc"
