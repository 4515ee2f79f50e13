// The one rounding rule of amounts and formula results.

#include "client/common/decimal_text.h"

#include <QTest>
#include <limits>

using namespace common;

// Pins one rounding rule across four functions: a double is first taken to its 15 significant
// decimal digits, and a half then goes away from zero. The plain and general forms stop at those
// digits, while the fixed form and roundMoney round on to a given number of decimals. A slot with
// a _data partner runs once per row of it; Qt Test pairs the two by name, so they must be renamed
// together.
class TestDecimalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plain_data();
    void plain();
    void general_data();
    void general();
    void fixed_data();
    void fixed();
    void roundMoneyGivesTheNumberOfTheText();
};

void TestDecimalText::plain_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    // The doubles -0.0 and 0.0 compare equal, so comparing values could not catch a stray minus
    // sign; the text can.
    QTest::newRow("negative zero has no sign") << -0.0 << "0";
    QTest::newRow("whole number has no point") << 12.0 << "12";
    QTest::newRow("binary sum shows as its 15 digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("a third to 15 digits") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("two thirds round up at the 15th digit") << 2.0 / 3 << "0.666666666666667";
    QTest::newRow("small value stays plain") << 0.00009 << "0.00009";
    QTest::newRow("tiny value stays plain") << 1.5e-7 << "0.00000015";
    QTest::newRow("large value stays plain") << 1e15 << "1000000000000000";
    // The 18 digits are cut to 123456789012345, the next digit 6 lifts that to 123456789012346,
    // and three zeros restore the magnitude.
    QTest::newRow("beyond 15 digits rounds") << 123456789012345678.0 << "123456789012346000";
    QTest::newRow("negative") << -14.0 << "-14";
    QTest::newRow("nines carry into a new digit") << 9.9999999999999999 << "10";
    QTest::newRow("infinity gives nothing") << std::numeric_limits<double>::infinity() << "";
}

void TestDecimalText::plain()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(plainNumberText(value), text);
}

void TestDecimalText::general_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("whole") << 12.0 << "12";
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("0.0001 stays plain") << 0.0001 << "0.0001";
    QTest::newRow("below 0.0001 is scientific") << 0.00005 << "5E-5";
    QTest::newRow("scientific with fraction digits") << 1.5e-7 << "1.5E-7";
    QTest::newRow("negative scientific") << -0.00005 << "-5E-5";
    QTest::newRow("10^15 is scientific") << 1e15 << "1E15";
    QTest::newRow("just below 10^15 stays plain") << 999999999999999.0 << "999999999999999";
    // The form is chosen after rounding: 999999999999999.6 is below 10^15, yet its 15 digits carry
    // to 1000000000000000, which is scientific.
    QTest::newRow("rounding up to 10^15 is scientific") << 999999999999999.6 << "1E15";
    // The value is an exact double, so its 16th digit is a true half; rounding half to even would
    // give 1E15 here.
    QTest::newRow("exact half at the 16th digit rounds away") << 1000000000000005.0 << "1.00000000000001E15";
    QTest::newRow("17 digits") << 123456789012345678.0 << "1.23456789012346E17";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-INF";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "NAN";
}

void TestDecimalText::general()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(generalNumberText(value), text);
}

void TestDecimalText::fixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The nearest double to 2.675 lies slightly below it, so rounding the stored value directly
    // would give 2.67. Taking 15 digits first restores 2.67500000000000, whose half goes up.
    QTest::newRow("amount 2.675 rounds up") << 2.675 << 2 << "2.68";
    QTest::newRow("amount 1.005 rounds up") << 1.005 << 2 << "1.01";
    // 0.125 is exact in binary, so this row tells half away from zero from half to even, which
    // would give 0.12.
    QTest::newRow("amount 0.125 rounds up") << 0.125 << 2 << "0.13";
    QTest::newRow("negative half rounds away from zero") << -2.5 << 0 << "-3";
    QTest::newRow("half rounds away from zero") << 2.5 << 0 << "3";
    QTest::newRow("below one rounds to one") << 0.5 << 0 << "1";
    QTest::newRow("below one rounds to zero") << 0.4 << 0 << "0";
    QTest::newRow("carry through the point") << 999.995 << 2 << "1000.00";
    QTest::newRow("zero keeps its decimals") << 0.0 << 2 << "0.00";
    // The sign depends on the rounded digits: -0.004 leaves only zeros and loses it, while -0.005
    // becomes -0.01 and keeps it.
    QTest::newRow("rounds to zero without a sign") << -0.004 << 2 << "0.00";
    QTest::newRow("half a fen below zero keeps its sign") << -0.005 << 2 << "-0.01";
    QTest::newRow("pads decimals") << 3.0 << 4 << "3.0000";
    QTest::newRow("large whole amount") << 123456789.0 << 2 << "123456789.00";
    QTest::newRow("tiny value") << 1e-20 << 2 << "0.00";
    QTest::newRow("binary sum") << 0.1 + 0.2 << 1 << "0.3";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 2 << "INF";
}

void TestDecimalText::fixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(fixedNumberText(value, decimals), text);
}

void TestDecimalText::roundMoneyGivesTheNumberOfTheText()
{
    // Without a second argument roundMoney keeps two decimals. QCOMPARE on doubles allows a
    // relative difference of about 1 in 10^12, so it passes binary noise but not a wrong last
    // decimal.
    QCOMPARE(roundMoney(10.456), 10.46);
    QCOMPARE(roundMoney(1.005), 1.01);
    QCOMPARE(roundMoney(2.675), 2.68);
    QCOMPARE(roundMoney(1.23456, 4), 1.2346);
    QCOMPARE(roundMoney(-2.5, 0), -3.0);
}

QTEST_GUILESS_MAIN(TestDecimalText)
#include "tst_decimal_text.moc"
