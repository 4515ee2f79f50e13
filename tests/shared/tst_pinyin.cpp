// 助记码 from names.

#include "shared/pinyin.h"

#include <QTest>
#include <cstring>

using namespace common;

// Checks GetPinyinInitials on whole names and PinyinLevel2Letters entry by entry. The rows of
// initials_data pair a name with its expected initials, while level2Table needs no rows and reads
// the table directly.
class TestPinyin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initials_data();
    void initials();
    void level2Table();
};

void TestPinyin::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("two characters") << "房间"
                                    << "FJ";
    QTest::newRow("digits and letters pass") << "1号楼A座"
                                             << "1HLAZ";
    QTest::newRow("case and blank kept") << "abc 12"
                                         << "abc 12";
    QTest::newRow("full-width brackets stay") << "（北）"
                                              << "（B）";
    QTest::newRow("radical") << "丨"
                             << "[";
    QTest::newRow("first second-level character") << "亍"
                                                  << "C";
    QTest::newRow("first first-level character") << "啊"
                                                 << "A";
    QTest::newRow("last first-level character") << "座"
                                                << "Z";
    // Fourteen characters in a row against fourteen letters, so a table shifted by one place shows
    // up at once; the thirteenth, 丨, gives the radical mark.
    QTest::newRow("first second-level entries") << "亍丌兀丐廿卅丕亘丞鬲孬噩丨禺"
                                                << "CJWGNSPGCGNE[Y";
    QTest::newRow("last second-level entries") << "黯鼢鼬鼯鼹鼷鼽鼾齄"
                                               << "AFYWYXQHZ";
    // Characters whose everyday reading differs from the one Unihan lists
    // first.
    QTest::newRow("芎 xiong") << "川芎"
                              << "CX";
    QTest::newRow("碡 zhou") << "碌碡"
                             << "LZ";
    QTest::newRow("蚵 ke") << "蚵"
                           << "K";
    QTest::newRow("豉 chi") << "豆豉"
                            << "DC";
    QTest::newRow("蹒 pan") << "蹒跚"
                            << "PS";
    QTest::newRow("菹 zu") << "菹"
                           << "Z";
    QTest::newRow("龈 yin") << "牙龈"
                            << "YY";
    QTest::newRow("name with letters") << "张三abc"
                                       << "ZSabc";
    QTest::newRow("full-width letter stays") << "Ａ栋"
                                             << "ＡD";
    // 書 must come through unchanged, in contrast to the next row, where a character is replaced.
    QTest::newRow("character outside GB2312 stays") << "書房"
                                                    << "書F";
    // U+1F600 takes two UTF-16 units in a QString, yet a single ? is expected for it.
    QTest::newRow("character outside the code page becomes ?") << "房\U0001F600间"
                                                               << "F?J";
}

void TestPinyin::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(GetPinyinInitials(name), initials);
}

void TestPinyin::level2Table()
{
    // QCOMPARE leaves the function when it fails, so the loop below never indexes past the end of
    // a table that is too short.
    QCOMPARE(int(std::strlen(PinyinLevel2Letters)), PinyinLevel2Count);
    int radicals = 0;
    for (int i = 0; i < PinyinLevel2Count; ++i) {
        const char letter = PinyinLevel2Letters[i];
        // '[' comes right after 'Z' in ASCII and would fail the range check below, so radicals are
        // counted and skipped first.
        if (letter == '[') {
            ++radicals;
            continue;
        }
        // No pinyin syllable begins with I, U or V, so one of these letters means a wrong entry;
        // the message gives its index.
        QVERIFY2(letter >= 'A' && letter <= 'Z' && letter != 'I' && letter != 'U' && letter != 'V',
                 qPrintable(QStringLiteral("entry %1 is '%2'").arg(i).arg(QLatin1Char(letter))));
    }
    // The fixed total catches a letter replaced by '[' or the reverse, which the check of single
    // entries lets pass.
    QCOMPARE(radicals, 41);
}

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
