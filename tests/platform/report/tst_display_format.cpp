// Display formats of memo views: number pictures, printf-like patterns,
// date pictures and the default text of values.

#include "platform/report/display_format.h"

#include <QtTest>

using namespace report;

// Checks the free functions that turn values into display text, from plain rounding up to the
// dispatch by format kind. Qt Test calls a slot named X_data first to fill a table, then runs X
// once for each row of it, so the two must agree on column names and types. Table values go in
// with the exact column type: a double column takes 12.0, not 12. The slots share no state and
// each row stands alone. Strings are compared character for character, signs, padding and
// separators included.
class TestDisplayFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two places") << 12.5 << 2 << "12.50";
        // The double nearest to 1.005 lies just below it, at about 1.00499999999999989, so
        // rounding the binary value would print 1.00. The expected 1.01 demands rounding of the
        // decimal digits as written.
        QTest::newRow("1.005 rounds up as the amounts do") << 1.005 << 2 << "1.01";
        QTest::newRow("half away from zero when negative") << -2.345 << 2 << "-2.35";
        QTest::newRow("carry into a new digit") << 9.996 << 2 << "10.00";
        QTest::newRow("no places") << 2.5 << 0 << "3";
        QTest::newRow("below the last place") << 0.004 << 2 << "0.00";
        QTest::newRow("negative that rounds to zero has no sign") << -0.004 << 2 << "0.00";
        QTest::newRow("large amount") << 123456789.12 << 2 << "123456789.12";
        QTest::newRow("zero") << 0.0 << 3 << "0.000";
    }
    void fixedText()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        // The report:: prefix is needed: inside the class the plain name finds the test slot,
        // which takes no arguments.
        QCOMPARE(report::fixedText(value, decimals), expected);
    }

    void formatFloat_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed two places") << "0.00" << 3092.6 << "3092.60";
        QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow("grouping small") << "#,##0.00" << 12.0 << "12.00";
        QTest::newRow("optional places dropped") << "0.##" << 12.5 << "12.5";
        QTest::newRow("optional places all zero") << "0.##" << 12.0 << "12";
        // # prints a digit only where the number has one, so 0.5 has nothing before the point; a 0
        // in that place would give 0.5.
        QTest::newRow("hash integer hides zero") << "#.##" << 0.5 << ".5";
        QTest::newRow("leading zeros") << "00000" << 12.0 << "00012";
        QTest::newRow("negative keeps the sign") << "0.00" << -3.5 << "-3.50";
        // Sections are split by semicolons: positive, negative, zero. The negative section gets
        // the number without its sign, so -3.5 becomes (3.50) and not (-3.50).
        QTest::newRow("negative section") << "0.00;(0.00)" << -3.5 << "(3.50)";
        QTest::newRow("zero section blank") << "0.##;-0.##;''" << 0.0 << "";
        QTest::newRow("zero section, nonzero value") << "0.##;-0.##;''" << 150.0 << "150";
        QTest::newRow("quoted prefix and suffix") << "'¥'0.00'元'" << 5.0 << "¥5.00元";
        QTest::newRow("unquoted currency sign") << "¥#,##0.00" << 1500.0 << "¥1,500.00";
        QTest::newRow("empty pattern is general") << "" << 12.50 << "12.5";
    }
    void formatFloat()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(report::formatFloat(pattern, value), expected);
    }

    void formatPrintf_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // newRow takes the name as it stands, so percent signs need no doubling. The width 2 is a
        // minimum: 3092.60 is longer and is not cut.
        QTest::newRow("%2.2f") << "%2.2f" << QVariant(3092.6) << "3092.60";
        // 2.5 here and 12.25 below are exact in binary; C's printf commonly rounds such ties to
        // the even digit, giving 2 and 12.2. The expected 3 and 12.3 round halves away from zero.
        QTest::newRow("%.0f rounds") << "%.0f" << QVariant(2.5) << "3";
        QTest::newRow("%n groups") << "%n" << QVariant(1234.5) << "1,234.50";
        QTest::newRow("%d") << "%d" << QVariant(41.6) << "42";
        QTest::newRow("%5d pads") << "%5d" << QVariant(42) << "   42";
        QTest::newRow("%s") << "No.%s" << QVariant(QStringLiteral("A01")) << "No.A01";
        QTest::newRow("text under %f keeps its text") << "%2.2f" << QVariant(QStringLiteral("abc")) << "abc";
        QTest::newRow("numeric text under %f") << "%2.2f" << QVariant(QStringLiteral("12.5")) << "12.50";
        QTest::newRow("percent sign") << "%.1f%%" << QVariant(12.25) << "12.3%";
    }
    void formatPrintf()
    {
        QFETCH(QString, pattern);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(report::formatPrintf(pattern, value), expected);
    }

    void formatDateTime_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso date") << "yyyy-mm-dd"
                                  << "2024-03-05";
        QTest::newRow("chinese date") << "yyyy年mm月dd日"
                                      << "2024年03月05日";
        QTest::newRow("unpadded") << "yyyy年m月d日"
                                  << "2024年3月5日";
        QTest::newRow("two-digit year") << "yy/mm/dd"
                                        << "24/03/05";
        // mm is the month unless it follows an hour. The fixture has month 3 and minute 7, so a
        // mix-up would read 14:03:09.
        QTest::newRow("m after h is the minute") << "hh:mm:ss"
                                                 << "14:07:09";
        QTest::newRow("n is the minute") << "yyyy-mm-dd hh:nn"
                                         << "2024-03-05 14:07";
        QTest::newRow("quoted literal") << "'Date:' yyyy"
                                        << "Date: 2024";
        QTest::newRow("weekday") << "dddd"
                                 << "星期二";
    }
    void formatDateTime()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
        QCOMPARE(report::formatDateTime(pattern, at), expected);
    }

    void defaultText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("decimal in general format") << QVariant(12.50) << "12.5";
        QTest::newRow("integer") << QVariant(qlonglong(815)) << "815";
        // A time of exactly midnight counts as a pure date, so the clock part is dropped; 09:30 in
        // the next row is printed with its seconds.
        QTest::newRow("date at midnight")
            << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << "2024-03-05";
        QTest::newRow("date with time")
            << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 30))) << "2024-03-05 09:30:00";
        QTest::newRow("text") << QVariant(QStringLiteral("一号楼")) << "一号楼";
    }
    void defaultText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(report::defaultText(value), expected);
    }

    void formatValue_data()
    {
        // The kind travels as int, which Qt's meta-type system knows already, and is cast back in
        // the test body.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("formatStr");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("numeric picture") << int(FormatKind::Numeric) << "0.00" << QVariant(84.0) << "84.00";
        QTest::newRow("numeric printf") << int(FormatKind::Numeric) << "%2.2f" << QVariant(84.0) << "84.00";
        QTest::newRow("numeric on a null is empty") << int(FormatKind::Numeric) << "0.00" << QVariant() << "";
        QTest::newRow("numeric on text keeps text")
            << int(FormatKind::Numeric) << "0.00" << QVariant(QStringLiteral("见备注")) << "见备注";
        QTest::newRow("date on a date-time")
            << int(FormatKind::DateTime) << "yyyy年mm月dd日"
            << QVariant(QDateTime(QDate(2024, 3, 15), QTime(0, 0))) << "2024年03月15日";
        QTest::newRow("date on a date text") << int(FormatKind::DateTime) << "yyyy.mm.dd"
                                             << QVariant(QStringLiteral("2024-03-15")) << "2024.03.15";
        // The pair lists the false text first and the true text second; the number 0 counts as
        // false.
        QTest::newRow("boolean pair") << int(FormatKind::Boolean) << "否,是" << QVariant(true) << "是";
        QTest::newRow("boolean from number") << int(FormatKind::Boolean) << "否,是" << QVariant(0) << "否";
        QTest::newRow("text kind ignores the pattern")
            << int(FormatKind::Text) << "0.00" << QVariant(84.0) << "84";
    }
    void formatValue()
    {
        QFETCH(int, kind);
        QFETCH(QString, formatStr);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        DisplayFormat format;
        format.kind = FormatKind(kind);
        format.formatStr = formatStr;
        QCOMPARE(report::formatValue(value, format), expected);
    }

    void separators()
    {
        DisplayFormat format;
        format.kind = FormatKind::Numeric;
        // In the picture, comma and point only mark where grouping and decimals go. The characters
        // printed come from the two separator fields, so 1234.5 gives 1 234,50.
        format.formatStr = QStringLiteral("#,##0.00");
        format.decimalSeparator = QStringLiteral(",");
        format.thousandSeparator = QStringLiteral(" ");
        QCOMPARE(report::formatValue(1234.5, format), QStringLiteral("1 234,50"));
    }
};

// A QCoreApplication is enough for plain text work. The .moc include after it is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDisplayFormat)
#include "tst_display_format.moc"
