// Amount formatting, the amount boxes and the capital figures: one rounding
// rule for all of them.

#include "client/common/amounts.h"

#include <QTest>
#include <limits>

using namespace common;

// Qt Test pairs each function with the one of the same name ending in _data and runs it once for
// each row. These tests need no windows.
class TestAmounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatAmount_data();
    void formatAmount();
    void formatAmountReadsTheSetting();
    void importRoundTrip();
    void amountDigit_data();
    void amountDigit();
    void amtToNumIsAmountDigit();
    void capitals_data();
    void capitals();
    void numToCN_data();
    void numToCN();
    void boxesAgreeWithCapitals_data();
    void boxesAgreeWithCapitals();
};

// Settings 0 to 4 give that many fixed decimals. The other settings tried here, -2, -1, 5 and 9,
// give the general form, which shows no trailing zeros.
void TestAmounts::formatAmount_data()
{
    QTest::addColumn<int>("amtPoint");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("2 decimals: 12.5") << 2 << 12.5 << "12.50";
    QTest::newRow("2 decimals: zero") << 2 << 0.0 << "0.00";
    QTest::newRow("2 decimals: negative rounds away") << 2 << -3.456 << "-3.46";
    QTest::newRow("2 decimals: millions") << 2 << 1234567.891 << "1234567.89";
    // Halves go away from zero, on both sides of it. Rounding to the even neighbour would give 2
    // and -2 here.
    QTest::newRow("0 decimals: 2.5 rounds up") << 0 << 2.5 << "3";
    QTest::newRow("0 decimals: -2.5 rounds away") << 0 << -2.5 << "-3";
    QTest::newRow("0 decimals: 0.4") << 0 << 0.4 << "0";
    QTest::newRow("1 decimal") << 1 << 0.05 << "0.1";
    QTest::newRow("3 decimals") << 3 << 1.0005 << "1.001";
    QTest::newRow("4 decimals: 1.23456") << 4 << 1.23456 << "1.2346";
    QTest::newRow("4 decimals: 3") << 4 << 3.0 << "3.0000";
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The expected 2.68 follows the decimal figure the user sees, and 1.005 below is the
    // same case.
    QTest::newRow("amount 2.675 rounds up") << 2 << 2.675 << "2.68";
    QTest::newRow("amount 1.005 rounds up") << 2 << 1.005 << "1.01";
    QTest::newRow("general: 12.5") << -1 << 12.5 << "12.5";
    QTest::newRow("general: 12") << -1 << 12.0 << "12";
    // The sum is 0.30000000000000004 as a double; the general form must not show that tail.
    QTest::newRow("general: 0.1 + 0.2") << -1 << 0.1 + 0.2 << "0.3";
    QTest::newRow("setting 5 is general") << 5 << 1.234567 << "1.234567";
    QTest::newRow("setting 9 is general") << 9 << 12.5 << "12.5";
    QTest::newRow("setting -2 is general") << -2 << 12.5 << "12.5";
    // The exponent is written with a capital E, no plus sign and no leading zeros, so 1E15 and not
    // 1e+15.
    QTest::newRow("general: scientific from 10^15") << -1 << 1e15 << "1E15";
    QTest::newRow("general: scientific below 0.0001") << -1 << 0.00005 << "5E-5";
}

void TestAmounts::formatAmount()
{
    QFETCH(int, amtPoint);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(FormatAmount(amount, amtPoint), text);
}

void TestAmounts::formatAmountReadsTheSetting()
{
    // The form with one argument reads this global at the time of the call, as the two results
    // show. The old value is put back so that the setting does not leak into other tests.
    const int saved = AmtPoint;
    AmtPoint = 2;
    QCOMPARE(FormatAmount(12.5), QStringLiteral("12.50"));
    AmtPoint = -1;
    QCOMPARE(FormatAmount(12.5), QStringLiteral("12.5"));
    AmtPoint = saved;
}

void TestAmounts::importRoundTrip()
{
    // The import formats its computed amounts and reads them back.
    const QString text = FormatAmount(10.456, 2);
    QCOMPARE(text, QStringLiteral("10.46"));
    QCOMPARE(text.toDouble(), 10.46);
}

// Positions count from the right through the amount written with two decimals: 0 and 1 are the
// decimals, 2 is the units digit, and 9 takes whatever is left above. Boxes past the front of the
// number stay empty.
void TestAmounts::amountDigit_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("digit");

    // Zero is written 0.00, so positions 0 to 2 hold a digit and the rest are empty.
    for (int position = 0; position <= 9; ++position)
        QTest::addRow("zero, position %d", position) << 0.0 << position << (position <= 2 ? "0" : "");

    // The digits of 1234.50 in reverse, so that the index is the position: index 0 is the last
    // decimal, index 5 the thousands. The condition below also keeps the index within the six
    // characters.
    const char* digits1234 = "054321";
    for (int position = 0; position <= 9; ++position)
        QTest::addRow("1234.5, position %d", position)
            << 1234.5 << position << (position <= 5 ? QString(QChar::fromLatin1(digits1234[position])) : "");

    QTest::newRow("12345678.9, position 8") << 12345678.9 << 8 << "2";
    QTest::newRow("12345678.9, position 9") << 12345678.9 << 9 << "1";
    QTest::newRow("123456789, position 8") << 123456789.0 << 8 << "3";
    // The last box is not cut to one digit. Position 8 takes the 3 of 123456789 and both digits
    // before it go here.
    QTest::newRow("123456789, position 9 takes all above") << 123456789.0 << 9 << "12";
    QTest::newRow("1234567.5, position 8") << 1234567.5 << 8 << "1";
    QTest::newRow("1234567.5, position 9 empty") << 1234567.5 << 9 << "";
    QTest::newRow("-5, position 2") << -5.0 << 2 << "5";
    // The sign takes the box just before the first digit. -5.00 has digits in positions 0 to 2, so
    // the minus is at 3 and the boxes after it are empty.
    QTest::newRow("-5, position 3 is the sign") << -5.0 << 3 << "-";
    for (int position = 4; position <= 9; ++position)
        QTest::addRow("-5, position %d empty", position) << -5.0 << position << "";
    QTest::newRow("-12345678, position 8") << -12345678.0 << 8 << "2";
    // Eight integer digits reach up to position 9, so no box is left for the sign and it shares
    // the last one with the digit 1.
    QTest::newRow("-12345678, position 9 sign and digit") << -12345678.0 << 9 << "-1";
    QTest::newRow("-12.34, position 4 is the sign") << -12.34 << 4 << "-";
    // 0.125 is held exactly by a double, so this is a true half. It rounds to 0.13, giving 3 here
    // and 1 at the next position.
    QTest::newRow("0.125 exactly halfway, position 0") << 0.125 << 0 << "3";
    QTest::newRow("0.125 exactly halfway, position 1") << 0.125 << 1 << "1";
    QTest::newRow("amount 1.005 rounds up, position 0") << 1.005 << 0 << "1";
    QTest::newRow("amount 2.675 rounds up, position 0") << 2.675 << 0 << "8";
    // A position outside 0 to 9 gives an empty text whatever the amount, even if the number has
    // digits that far up.
    QTest::newRow("position 10") << 1234.5 << 10 << "";
    QTest::newRow("position -1") << 1234.5 << -1 << "";
    QTest::newRow("position 10 of a large amount") << 123456789012.0 << 10 << "";
    QTest::newRow("position -1 of zero") << 0.0 << -1 << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << "";
}

void TestAmounts::amountDigit()
{
    QFETCH(double, amount);
    QFETCH(int, position);
    QFETCH(QString, digit);
    QCOMPARE(AmountDigit(position, amount), digit);
}

void TestAmounts::amtToNumIsAmountDigit()
{
    // The flags run from -1 to 10, one past each end of the valid positions, so both functions
    // must also agree on the empty results.
    for (const double amount : {0.0, 1234.5, -12.34, 123456789.0, 1.005})
        for (int flag = -1; flag <= 10; ++flag)
            QCOMPARE(AmtToNum(flag, amount), AmountDigit(flag, amount));
    // A fixed value as well, since the loop only shows that the two functions agree with each
    // other.
    QCOMPARE(AmtToNum(9, 123456789.0), QStringLiteral("12"));
}

void TestAmounts::capitals_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "零元整";
    // The sign is decided after rounding: -0.004 becomes 0.00 and loses it, while -0.005 in the
    // next row becomes -0.01 and keeps it.
    QTest::newRow("-0.004 rounds to zero without sign") << -0.004 << "零元整";
    QTest::newRow("-0.005 rounds away from zero") << -0.005 << "负壹分";
    // Below one yuan the integer part is left out altogether, with no 零元 in front.
    QTest::newRow("0.5") << 0.5 << "伍角";
    QTest::newRow("0.05") << 0.05 << "伍分";
    QTest::newRow("0.15") << 0.15 << "壹角伍分";
    QTest::newRow("0.55") << 0.55 << "伍角伍分";
    // 整 closes only amounts without decimals.
    QTest::newRow("1.5 has no 整") << 1.5 << "壹元伍角";
    // 零 stands in for an empty first decimal when the second one is not zero: 1.05 needs it, 10.50
    // below does not.
    QTest::newRow("1.05") << 1.05 << "壹元零伍分";
    QTest::newRow("1.005 rounds up") << 1.005 << "壹元零壹分";
    QTest::newRow("2.675 rounds up") << 2.675 << "贰元陆角捌分";
    QTest::newRow("10 writes the tens digit") << 10.0 << "壹拾元整";
    QTest::newRow("10.05") << 10.05 << "壹拾元零伍分";
    QTest::newRow("10.50") << 10.50 << "壹拾元伍角";
    // Zeros at the end of the integer part call for no 零 before the decimals.
    QTest::newRow("100.1") << 100.1 << "壹佰元壹角";
    QTest::newRow("101") << 101.0 << "壹佰零壹元整";
    QTest::newRow("110") << 110.0 << "壹佰壹拾元整";
    QTest::newRow("1010") << 1010.0 << "壹仟零壹拾元整";
    QTest::newRow("1004.56") << 1004.56 << "壹仟零肆元伍角陆分";
    QTest::newRow("1680.32") << 1680.32 << "壹仟陆佰捌拾元叁角贰分";
    // The digits are read in groups of four, here 10 and 0005. A lower group that starts with
    // zeros is joined by a single 零, however many zeros there are.
    QTest::newRow("100005") << 100005.0 << "壹拾万零伍元整";
    QTest::newRow("100000.01") << 100000.01 << "壹拾万元零壹分";
    // The lower group is 7000 and starts with a digit other than zero, so no 零 follows 万.
    QTest::newRow("107000.53") << 107000.53 << "壹拾万柒仟元伍角叁分";
    QTest::newRow("1000000.5") << 1000000.5 << "壹佰万元伍角";
    QTest::newRow("1010101.01") << 1010101.01 << "壹佰零壹万零壹佰零壹元零壹分";
    QTest::newRow("10000000 group with only its highest digit") << 10000000.0 << "壹仟万元整";
    QTest::newRow("12345678.9") << 12345678.9 << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角";
    // The middle group is 0000 and its unit name is dropped with it; otherwise the text would read
    // 壹亿万.
    QTest::newRow("100000000 writes no 万") << 100000000.0 << "壹亿元整";
    QTest::newRow("100000005") << 100000005.0 << "壹亿零伍元整";
    // The groups are 1, 0000 and 1000. The empty group in the middle adds no 零, because the last
    // group starts with a digit other than zero.
    QTest::newRow("100001000") << 100001000.0 << "壹亿壹仟元整";
    QTest::newRow("100010000") << 100010000.0 << "壹亿零壹万元整";
    QTest::newRow("1000050000") << 1000050000.0 << "壹拾亿零伍万元整";
    QTest::newRow("2000000005") << 2000000005.0 << "贰拾亿零伍元整";
    QTest::newRow("12345678901.23") << 12345678901.23 << "壹佰贰拾叁亿肆仟伍佰陆拾柒万捌仟玖佰零壹元贰角叁分";
    // The groups are 1, 5000, 0000 and 0000. The unit above 亿 is named 万亿, and the two empty
    // groups leave no trace.
    QTest::newRow("1500000000000 uses 万亿") << 1500000000000.0 << "壹万亿伍仟亿元整";
    QTest::newRow("10^16 uses 亿亿") << 1e16 << "壹亿亿元整";
    QTest::newRow("-12.3") << -12.3 << "负壹拾贰元叁角";
    QTest::newRow("-3.2") << -3.2 << "负叁元贰角";
    QTest::newRow("-0.5") << -0.5 << "负伍角";
    // 10^16 in the row above still has a name, one power further has none. The result is then an
    // empty text, not a shortened one.
    QTest::newRow("10^17 has no unit name") << 1e17 << "";
    QTest::newRow("21 integer digits") << 1e20 << "";
    QTest::newRow("text longer than 30 characters") << 1e30 << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
}

void TestAmounts::capitals()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    // Both names must give the same text for each amount, including the empty results.
    QCOMPARE(AmtToCN(amount), text);
    QCOMPARE(AmountToCapitals(amount), text);
}

void TestAmounts::numToCN_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("capital");
    // The index in this array is the digit itself, so the order must stay 零 to 玖.
    const char16_t* capitals[] = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖"};
    for (int digit = 0; digit <= 9; ++digit)
        QTest::addRow("digit %d", digit) << QString::number(digit) << QString::fromUtf16(capitals[digit]);
    QTest::newRow("minus sign") << "-"
                                << "负";
    QTest::newRow("empty text") << ""
                                << "零";
    // The function converts a single character. Longer text, empty text and characters it does not
    // know all give 零, so the caller cannot tell them from a real 0.
    QTest::newRow("two digits are not converted") << "12"
                                                  << "零";
    QTest::newRow("letter") << "a"
                            << "零";
    // Unicode counts the full-width five as a digit too, so this case holds the function to the
    // plain characters 0 to 9.
    QTest::newRow("full-width digit") << "５"
                                      << "零";
}

void TestAmounts::numToCN()
{
    QFETCH(QString, text);
    QFETCH(QString, capital);
    QCOMPARE(NumToCN(text), capital);
}

// All three amounts lie halfway between two hundredths as written in decimals, where functions
// with different rounding would first disagree.
void TestAmounts::boxesAgreeWithCapitals_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("capitals");
    QTest::newRow("amount 1.005") << 1.005 << "1"
                                  << "壹元零壹分";
    QTest::newRow("amount 2.675") << 2.675 << "8"
                                  << "贰元陆角捌分";
    QTest::newRow("amount 0.125") << 0.125 << "3"
                                  << "壹角叁分";
}

void TestAmounts::boxesAgreeWithCapitals()
{
    // A receipt prints its figures, its boxes and its capitals side by side.
    QFETCH(double, amount);
    QFETCH(QString, fen);
    QFETCH(QString, capitals);
    QCOMPARE(AmountDigit(0, amount), fen);
    // With two decimals the last character is the same digit as box 0: 2.675 gives "2.68" and so
    // 8, matching 捌分 in the capitals.
    QCOMPARE(FormatAmount(amount, 2).right(1), fen);
    QCOMPARE(AmtToCN(amount), capitals);
}

QTEST_GUILESS_MAIN(TestAmounts)
#include "tst_amounts.moc"
