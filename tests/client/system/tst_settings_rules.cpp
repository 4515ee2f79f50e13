// The settings window's corrections and the sample bill numbers of the
// numbering rules.
#include "client/system/settings_rules.h"

#include <QtTest>

// Checks free functions that turn typed settings and numbering rules into the values that are
// kept, and that build an example bill number from a rule. Qt Test fills a table from a slot named
// with the suffix _data, then runs the slot of the same name once per row, so the two names must
// stay paired. Inputs and expected results sit in the rows, while the test slots only fetch them
// and make the call. No window, server or state shared between rows is involved.
class TestSettingsRules : public QObject
{
    Q_OBJECT
private slots:
    void sample_data()
    {
        // Values streamed into a row are matched to these columns by position and type, so a new
        // column needs a value in the same place in each row below. Plain literals arrive as
        // QString, decoded as UTF-8, which the Chinese patterns rely on.
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("codeType");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("startNo");
        QTest::addColumn<bool>("dateSeparator");
        QTest::addColumn<QString>("expected");
        // 2024-03-05: yyyy 2024, mm 03, dd 05
        QTest::newRow("年, without") << "SK"
                                     << "年"
                                     << "-"
                                     << "0001" << false << "SK-2024-0001";
        // A date of one part has nothing to separate, so the flag changes nothing here.
        QTest::newRow("年, with") << "SK"
                                  << "年"
                                  << "-"
                                  << "0001" << true << "SK-2024-0001";
        QTest::newRow("年月, without") << "SK"
                                       << "年月"
                                       << "-"
                                       << "0001" << false << "SK-202403-0001";
        // With the flag on, the rule's own separator also goes between the date parts: 202403
        // becomes 2024-03.
        QTest::newRow("年月, with") << "SK"
                                    << "年月"
                                    << "-"
                                    << "0001" << true << "SK-2024-03-0001";
        // The parts follow the order of the characters in the pattern, here month before year.
        QTest::newRow("月年, without") << "SK"
                                       << "月年"
                                       << "-"
                                       << "0001" << false << "SK-032024-0001";
        QTest::newRow("月年, with") << "SK"
                                    << "月年"
                                    << "-"
                                    << "0001" << true << "SK-03-2024-0001";
        QTest::newRow("年月日, without") << "SK"
                                         << "年月日"
                                         << "-"
                                         << "0001" << false << "SK-20240305-0001";
        QTest::newRow("年月日, with") << "SK"
                                      << "年月日"
                                      << "-"
                                      << "0001" << true << "SK-2024-03-05-0001";
        QTest::newRow("月日年, without") << "SK"
                                         << "月日年"
                                         << "-"
                                         << "0001" << false << "SK-03052024-0001";
        QTest::newRow("月日年, with") << "SK"
                                      << "月日年"
                                      << "-"
                                      << "0001" << true << "SK-03-05-2024-0001";
        // This pattern adds no date, and its separator goes with it: the result has one dash
        // between mark and start number, not two.
        QTest::newRow("自定义, without") << "SK"
                                         << "自定义"
                                         << "-"
                                         << "0001" << false << "SK-0001";
        QTest::newRow("自定义, with") << "SK"
                                      << "自定义"
                                      << "-"
                                      << "0001" << true << "SK-0001";
        // The flag has no visible effect when the separator is empty: SK, 20240305 and 0001 are
        // simply joined.
        QTest::newRow("empty separator, with") << "SK"
                                               << "年月日"
                                               << ""
                                               << "0001" << true << "SK202403050001";
        QTest::newRow("empty separator, without") << "SK"
                                                  << "年月日"
                                                  << ""
                                                  << "0001" << false << "SK202403050001";
        // The start number is copied as text, so its leading zeros and its width survive.
        QTest::newRow("eight-digit start") << "SK"
                                           << "年月日"
                                           << "-"
                                           << "00000001" << false << "SK-20240305-00000001";
        // An empty mark does not drop the separator that follows it, so the number starts with a
        // dash.
        QTest::newRow("empty mark begins with the separator") << ""
                                                              << "年"
                                                              << "-"
                                                              << "0001" << false << "-2024-0001";
        // One separator serves both uses: between mark, date and start number, and inside the
        // date.
        QTest::newRow("dot separator") << "FW"
                                       << "年月"
                                       << "."
                                       << "01" << true << "FW.2024.03.01";
    }

    void sample()
    {
        QFETCH(QString, mark);
        QFETCH(QString, codeType);
        QFETCH(QString, separator);
        QFETCH(QString, startNo);
        QFETCH(bool, dateSeparator);
        QFETCH(QString, expected);
        // The date is passed in rather than read from the clock, so the expected texts hold on any
        // day. Its one-digit month and day also show the padding to 03 and 05.
        QCOMPARE(BillNumberSample(mark, codeType, separator, startNo, dateSeparator, QDate(2024, 3, 5)),
                 expected);
    }

    // An eight-character mark, a full date with separators and an eight-digit start number give 8
    // + 1 + 10 + 1 + 8 = 28 characters. A change to the format that lengthens the sample shows up
    // here.
    void longestSampleFitsTheColumn()
    {
        const QString s = BillNumberSample("ABCDEFGH", "年月日", "-", "00000001", true, QDate(2024, 3, 5));
        QCOMPARE(s.size(), 28);
    }

    void ruleCorrections_data()
    {
        QTest::addColumn<QString>("codeType");
        QTest::addColumn<QString>("startNo");
        QTest::addColumn<QString>("expectedCode");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("listed values stay") << "月日年"
                                            << "000001"
                                            << "月日年"
                                            << "000001";
        // The pattern must match a listed one as a whole; known characters with something between
        // them fall back to 自定义.
        QTest::newRow("other pattern") << "年-月"
                                       << "01"
                                       << "自定义"
                                       << "01";
        QTest::newRow("empty pattern") << ""
                                       << "0001"
                                       << "自定义"
                                       << "0001";
        // Blanks are not trimmed before the comparison, so a trailing one is enough to lose the
        // match.
        QTest::newRow("pattern with a blank") << "年 "
                                              << "0001"
                                              << "自定义"
                                              << "0001";
        QTest::newRow("start 1") << "年"
                                 << "1"
                                 << "年"
                                 << "0001";
        // Four digits are not enough: a number that is not accepted is replaced by 0001, not kept
        // for its width.
        QTest::newRow("start 0002") << "年"
                                    << "0002"
                                    << "年"
                                    << "0001";
        QTest::newRow("empty start") << "年"
                                     << ""
                                     << "年"
                                     << "0001";
    }

    void ruleCorrections()
    {
        QFETCH(QString, codeType);
        QFETCH(QString, startNo);
        QFETCH(QString, expectedCode);
        QFETCH(QString, expectedStart);
        // The two corrections are independent calls. A failed comparison leaves the slot at once,
        // so a wrong pattern hides the result for the start number in that row.
        QCOMPARE(CorrectCodeType(codeType), expectedCode);
        QCOMPARE(CorrectStartNo(startNo), expectedStart);
    }

    void settingCorrections_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Taken from the shared constant, so the rows carry the same remark text as the rules
        // under test.
        const QString flag = kFlagRemark;
        QTest::newRow("flag 1 stays") << 5 << flag << "1"
                                      << "1";
        QTest::newRow("flag 0 stays") << 5 << flag << "0"
                                      << "0";
        // Whatever is neither 0 nor 1 turns into 1, the empty text included.
        QTest::newRow("flag 2") << 5 << flag << "2"
                                << "1";
        QTest::newRow("flag yes") << 5 << flag << "yes"
                                  << "1";
        QTest::newRow("flag 是") << 5 << flag << "是"
                                 << "1";
        QTest::newRow("flag empty") << 5 << flag << ""
                                    << "1";
        // 2000 and 1 are the ends of the accepted range, and both are kept. These rows pass an
        // empty remark, so the id is what marks them as a page size.
        QTest::newRow("page size 2000") << 4 << ""
                                        << "2000"
                                        << "2000";
        QTest::newRow("page size 1") << 4 << ""
                                     << "1"
                                     << "1";
        // Out of range means the default 20, not the nearest limit: 2001 does not become 2000.
        QTest::newRow("page size 2001") << 4 << ""
                                        << "2001"
                                        << "20";
        QTest::newRow("page size 0") << 4 << ""
                                     << "0"
                                     << "20";
        QTest::newRow("page size -5") << 4 << ""
                                      << "-5"
                                      << "20";
        QTest::newRow("page size abc") << 4 << ""
                                       << "abc"
                                       << "20";
        // A fraction is rejected as a whole rather than cut to 12.
        QTest::newRow("page size 12.5") << 4 << ""
                                        << "12.5"
                                        << "20";
        // A blank after the digits spoils the number, although blanks before them are accepted
        // further down.
        QTest::newRow("page size trailing blank") << 4 << ""
                                                  << "15 "
                                                  << "20";
        QTest::newRow("page size empty") << 4 << ""
                                         << ""
                                         << "20";
        // An accepted number is written back in plain form, so leading zeros, a plus sign and
        // leading blanks disappear.
        QTest::newRow("page size 007") << 4 << ""
                                       << "007"
                                       << "7";
        QTest::newRow("page size +15") << 4 << ""
                                       << "+15"
                                       << "15";
        QTest::newRow("page size leading blanks") << 4 << ""
                                                  << "  30"
                                                  << "30";
        // Outer blanks and the quote must come through unchanged.
        QTest::newRow("free text stays") << 1 << "软件标题"
                                         << " it's "
                                         << " it's ";
        // No closing separator is added to the folder here.
        QTest::newRow("folder stays as typed") << 2 << kFolderRemark << "D:\\pic"
                                               << "D:\\pic";
    }

    void settingCorrections()
    {
        QFETCH(int, id);
        QFETCH(QString, remark);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(CorrectSettingValue(id, remark, value), expected);
    }
};

// Runs without a GUI application object, which suffices while the tests touch no widgets. The moc
// include after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"
