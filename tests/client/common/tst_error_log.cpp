// The daily error log in the program folder.

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "support/temp_app_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <thread>
#include <vector>

using namespace common;

namespace {

QByteArray bom()
{
    return QByteArray("\xFF\xFE", 2);
}

// Builds the expected bytes low byte first, whatever the machine's own order: 加 is U+52A0 and
// gives A0 52. A character outside the basic plane is two QChars and comes out as its surrogate
// pair.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// A file that cannot be opened reads as empty, so a missing log fails the byte comparison; tests
// for absence use QFileInfo::exists instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Holds the log to its exact bytes: a UTF-16 mark once per file, then one record a line, in a file
// named for the day of writing. The tests reach the log through the global AppDir, which init
// points at a fresh folder before each test and each data row. Tests that hand a fixed day to
// writeErrorLogOn do not depend on the clock for the file's name.
class TestErrorLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstEntryCreatesFolderAndFile();
    void oneMarkOneRecordALine();
    void rawTextIsOneRecord_data();
    void rawTextIsOneRecord();
    void emptyEntryWritesNothing();
    void fileIsChosenByTheDayOfWriting();
    void errorEntryLayout();
    void failureListEntryLayout();
    void unwritableLogIsSilent();
    void longEntryIsCut();
    void entriesFromManyThreadsStayWhole();

private:
    std::unique_ptr<testsupport::TempAppDir> m_appDir;
};

void TestErrorLog::init()
{
    m_appDir = std::make_unique<testsupport::TempAppDir>();
    QVERIFY(m_appDir->isValid());
    AppDir = m_appDir->path();
}

// Empties the global before the folder object goes, so AppDir does not go on naming the folder of
// a finished test.
void TestErrorLog::cleanup()
{
    AppDir.clear();
    m_appDir.reset();
}

void TestErrorLog::firstEntryCreatesFolderAndFile()
{
    QVERIFY(!QFileInfo::exists(AppDir + "/ErrorLog"));
    const QString entry = errorLogEntry("Tree_00001", "加载失败");
    WriteErrorLog(entry);
    const QString path = AppDir + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt";
    QCOMPARE(errorLogPath(QDate::currentDate()), path);
    QCOMPARE(readAll(path), bom() + utf16le(entry));
}

void TestErrorLog::oneMarkOneRecordALine()
{
    // The mark only at the file's start; every record ends its line,
    // whether its caller ended it or not.
    const QDate day(2024, 3, 5);
    writeErrorLogOn(day, "first\r\n");
    writeErrorLogOn(day, "second");
    // Each CR LF pair becomes one space and so does the lone LF: the blank line after the
    // exclamation mark leaves two spaces, the break after the colon one.
    writeErrorLogOn(day, errorLogEntry("Conn_00001", "连接服务器失败！\r\n\r\n可能原因：\n超时",
                                       QDateTime(day, QTime(9, 0))));
    QCOMPARE(readAll(errorLogPath(day)),
             bom() + utf16le("first\r\nsecond\r\n[2024-03-05 09:00:00]\t错误代码：Conn_00001\t错误信息："
                             "连接服务器失败！  可能原因： 超时\r\n"));
}

void TestErrorLog::rawTextIsOneRecord_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("written");
    QTest::newRow("a place and a server's message over lines")
        << "Form_SS_Bill_Edit.FormShow: 连接服务器失败！\r\n\r\n可能原因：\n超时"
        << "Form_SS_Bill_Edit.FormShow: 连接服务器失败！  可能原因： 超时\r\n";
    QTest::newRow("a lone carriage return") << "receipt.SendBillSms: a\rb"
                                            << "receipt.SendBillSms: a b\r\n";
    QTest::newRow("a line break after a stamped record's text")
        << "[2024-03-05 09:00:00]\t错误代码：X\t错误信息：a\r\nb"
        << "[2024-03-05 09:00:00]\t错误代码：X\t错误信息：a b\r\n";
    // The CR LF between the two records survives, unlike a break inside raw text, and the writer
    // adds the missing one at the end.
    QTest::newRow("a failure list keeps a record a line")
        << failureListLogEntry({"第2行：房间不存在", "第5行：金额错误"},
                               QDateTime(QDate(2024, 3, 5), QTime(8, 0, 1)))
        << "第2行：房间不存在【2024-03-05 08:00:01】\r\n第5行：金额错误【2024-03-05 08:00:01】\r\n";
}

// Callers that log raw text write one record, on one line.
void TestErrorLog::rawTextIsOneRecord()
{
    QFETCH(QString, entry);
    QFETCH(QString, written);
    const QDate day(2024, 3, 5);
    writeErrorLogOn(day, entry);
    QCOMPARE(readAll(errorLogPath(day)), bom() + utf16le(written));
}

void TestErrorLog::emptyEntryWritesNothing()
{
    const QDate day(2024, 3, 5);
    writeErrorLogOn(day, QString());
    // Not even the byte-order mark is written: the file itself must be absent.
    QVERIFY(!QFileInfo::exists(errorLogPath(day)));
}

void TestErrorLog::fileIsChosenByTheDayOfWriting()
{
    // Stamped a second before midnight by its caller, written after it.
    const QString entry = errorLogEntry("90002", "x", QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)));
    writeErrorLogOn(QDate(2024, 3, 6), entry);
    QVERIFY(!QFileInfo::exists(errorLogPath(QDate(2024, 3, 5))));
    QCOMPARE(readAll(errorLogPath(QDate(2024, 3, 6))), bom() + utf16le(entry));
    QVERIFY(errorLogPath(QDate(2024, 3, 6)).endsWith("/ErrorLog/2024-03-06.txt"));
}

void TestErrorLog::errorEntryLayout()
{
    const QString entry =
        errorLogEntry("W_10001_A", "Connection refused", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    QCOMPARE(entry,
             QStringLiteral("[2024-03-05 14:07:09]\t错误代码：W_10001_A\t错误信息：Connection refused\r\n"));
    // The length 4 is needed: without it QByteArray would stop at the first zero byte and hold
    // only 0D.
    QVERIFY(utf16le(entry).endsWith(QByteArray("\x0D\x00\x0A\x00", 4)));
}

void TestErrorLog::failureListEntryLayout()
{
    const QString entry = failureListLogEntry({"第2行：房间不存在", "第5行：金额错误", "第9行：重复"},
                                              QDateTime(QDate(2024, 3, 5), QTime(8, 0, 1)));
    QCOMPARE(entry, QStringLiteral("第2行：房间不存在【2024-03-05 08:00:01】\r\n"
                                   "第5行：金额错误【2024-03-05 08:00:01】\r\n"
                                   "第9行：重复【2024-03-05 08:00:01】"));
}

void TestErrorLog::unwritableLogIsSilent()
{
    // A file where the folder should be: the log cannot be written, and says nothing.
    QFile blocker(AppDir + "/ErrorLog");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteErrorLog("lost");
    QCOMPARE(QFileInfo(AppDir + "/ErrorLog").size(), 0);

    AppDir.clear();
    WriteErrorLog("no program folder");
}

void TestErrorLog::longEntryIsCut()
{
    const QDate day(2024, 3, 5);
    writeErrorLogOn(day, QString(70000, QLatin1Char('x')));
    // The 70000 characters are cut to 65278, then CR LF is added: 65280 units of two bytes plus
    // the mark, 130562 bytes in all.
    QCOMPARE(readAll(errorLogPath(day)).size(), 2 + (65278 + 2) * 2);
}

void TestErrorLog::entriesFromManyThreadsStayWhole()
{
    const QDate day(2024, 3, 5);
    constexpr int Threads = 8;
    constexpr int EntriesPerThread = 100;
    std::vector<std::thread> writers;
    // The lambda takes t by value because the loop changes it while the threads run.
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t, day] {
            for (int i = 0; i < EntriesPerThread; ++i)
                writeErrorLogOn(
                    day, QStringLiteral("thread %1 entry %2 %3\r\n").arg(t).arg(i).arg(QString(200, 'z')));
        });
    // The writers must end before the file is read; destroying a std::thread that is still
    // joinable would also terminate the program.
    for (std::thread& writer : writers)
        writer.join();

    const QByteArray bytes = readAll(errorLogPath(day));
    QVERIFY(bytes.startsWith(bom()));
    // Skips the two mark bytes and halves the rest, as fromUtf16 counts 16-bit units, not bytes.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // A mark further in would show that a second thread also took the file for new.
    QVERIFY(!text.contains(QChar(0xFEFF)));
    QStringList lines = text.split("\r\n");
    // The last CR LF leaves an empty piece after it; with that taken off, 8 * 100 = 800 records
    // remain.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), Threads * EntriesPerThread);
    // A set, because the line count alone would still be 800 if one record were lost and another
    // written twice.
    QSet<QString> seen;
    for (const QString& entry : lines) {
        QVERIFY2(entry.startsWith("thread ") && entry.endsWith(QString(200, 'z')),
                 qPrintable(entry.left(40)));
        seen.insert(entry);
    }
    QCOMPARE(seen.size(), Threads * EntriesPerThread);
}

QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_error_log.moc"
