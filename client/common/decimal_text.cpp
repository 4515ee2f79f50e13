#include "client/common/decimal_text.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace common {
namespace {

// A finite value as decimal digits: value = 0.digits x 10^pointPos, digits
// without leading or trailing zeros (empty for zero).
struct Decimal
{
    bool negative = false;
    QByteArray digits;
    int pointPos = 0;
};

// Adds one unit in the last place of a digit string. Returns false when the
// carry runs out of the front (all nines, now all zeros): the caller then
// puts a "1" in front.
bool incrementDigits(QByteArray& digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return true;
        }
    }
    return false;
}

void stripTrailingZeros(QByteArray& digits)
{
    qsizetype end = digits.size();
    while (end > 0 && digits[end - 1] == '0')
        --end;
    digits.truncate(end);
}

// The value's exact binary expansion is written to 41 significant digits,
// which decides every rounding at the 15th digit correctly: a double that
// is not exactly a half differs from it long before the 41st digit.
Decimal significant(double value, int precision)
{
    Decimal result;
    result.negative = std::signbit(value);
    if (value == 0)
        return result;
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 40);
    const QByteArray text(buffer, written.ptr - buffer);
    const qsizetype e = text.indexOf('e');
    QByteArray digits = text.left(e);
    digits.remove(1, 1); // the point after the first digit
    int exponent = std::atoi(text.constData() + e + 1);

    const bool roundUp = digits.size() > precision && digits[precision] >= '5';
    digits.truncate(precision);
    if (roundUp && !incrementDigits(digits)) {
        digits.prepend('1');
        digits.truncate(precision);
        ++exponent;
    }
    stripTrailingZeros(digits);
    result.digits = digits;
    result.pointPos = exponent + 1;
    return result;
}

// The integer and fraction digits of a decimal in plain notation.
void plainParts(const Decimal& d, QByteArray& integer, QByteArray& fraction)
{
    const int count = int(d.digits.size());
    if (d.pointPos <= 0) {
        integer.clear();
        fraction = QByteArray(-d.pointPos, '0') + d.digits;
    } else if (d.pointPos >= count) {
        integer = d.digits + QByteArray(d.pointPos - count, '0');
        fraction.clear();
    } else {
        integer = d.digits.left(d.pointPos);
        fraction = d.digits.mid(d.pointPos);
    }
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

} // namespace

QString plainNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    const Decimal d = significant(value, 15);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QByteArray integer, fraction;
    plainParts(d, integer, fraction);
    QByteArray text = d.negative ? "-" : "";
    text += integer.isEmpty() ? QByteArray("0") : integer;
    if (!fraction.isEmpty())
        text += '.' + fraction;
    return QString::fromLatin1(text);
}

QString generalNumberText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const Decimal d = significant(value, 15);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    if (d.pointPos >= -3 && d.pointPos <= 15)
        return plainNumberText(value);
    QByteArray text = d.negative ? "-" : "";
    text += d.digits.left(1);
    if (d.digits.size() > 1)
        text += '.' + d.digits.mid(1);
    const int exponent = d.pointPos - 1;
    text += 'E' + QByteArray::number(exponent);
    return QString::fromLatin1(text);
}

QString fixedNumberText(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    decimals = qBound(0, decimals, 30);
    const Decimal d = significant(value, 15);
    QByteArray integer, fraction;
    plainParts(d, integer, fraction);

    if (fraction.size() > decimals) {
        const bool roundUp = fraction[decimals] >= '5';
        fraction.truncate(decimals);
        if (roundUp) {
            QByteArray all = integer + fraction;
            if (!incrementDigits(all))
                all.prepend('1');
            integer = all.left(all.size() - decimals);
            fraction = all.right(decimals);
        }
    }
    fraction += QByteArray(decimals - fraction.size(), '0');
    while (integer.size() > 1 && integer[0] == '0')
        integer.remove(0, 1);
    if (integer.isEmpty())
        integer = "0";

    const bool nonZero = (integer + fraction).count('0') != integer.size() + fraction.size();
    QByteArray text = d.negative && nonZero ? "-" : "";
    text += integer;
    if (decimals > 0)
        text += '.' + fraction;
    return QString::fromLatin1(text);
}

double roundMoney(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    return fixedNumberText(value, decimals).toDouble();
}

} // namespace common
