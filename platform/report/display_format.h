#pragma once
// How a template turns a value into text: the display formats of memo
// views (numbers by a picture such as "#,##0.00" or a printf-like "%2.2f",
// dates by a picture such as "yyyy年mm月dd日", flags by a "no,yes" pair)
// and the plain text of a value when no format is given.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace report {

enum class FormatKind
{
    Text,
    Numeric,
    DateTime,
    Boolean,
};

struct DisplayFormat
{
    FormatKind kind = FormatKind::Text;
    QString formatStr;
    QString decimalSeparator = QStringLiteral(".");
    QString thousandSeparator = QStringLiteral(",");

    bool isEmpty() const { return kind == FormatKind::Text || formatStr.isEmpty(); }
};

// The text of a value without a format: numbers in the general format with
// at most 15 significant digits (12.50 reads "12.5"), a date-time at
// midnight as "yyyy-mm-dd", other date-times "yyyy-mm-dd hh:mm:ss", flags
// "True"/"False", null as the empty text.
QString defaultText(const QVariant& value);

// A value as a number: numbers themselves, flags (1/0) and texts that hold
// a decimal number (blanks around it allowed). False for anything else.
bool toNumber(const QVariant& value, double* number);
// Whether a value holds a whole number / any number (not text that reads as one).
bool isIntegral(const QVariant& v);
bool isNumericType(const QVariant& v);

// The value through the format; a value the format does not fit (a text
// under a numeric format, say) keeps its default text.
QString formatValue(const QVariant& value, const DisplayFormat& format);

// The number rounded to `decimals` places, half away from zero, after
// reduction to 15 significant digits, so that 1.005 gives "1.01" as the
// amount routines of the system round it. No grouping, '.' as the point.
QString fixedText(double value, int decimals);

// A number picture: '0' and '#' digit places, '.' the decimal point, ','
// anywhere in the integer part for thousands grouping, quoted literals, up
// to three sections "positive;negative;zero".
QString formatFloat(const QString& pattern, double value,
                    const QString& decimalSeparator = QStringLiteral("."),
                    const QString& thousandSeparator = QStringLiteral(","));

// A printf-like pattern with one value: %d, %f, %n (grouped), %e, %g, %s,
// with width and precision ("%2.2f", "%.0n", "%-8s"); "%%" is a percent
// sign. Other text stays.
QString formatPrintf(const QString& pattern, const QVariant& value,
                     const QString& decimalSeparator = QStringLiteral("."),
                     const QString& thousandSeparator = QStringLiteral(","));

// A date-time picture: yyyy yy m mm d dd h hh n nn s ss zzz (m after h is
// the minute), quoted literals; every other character stays.
QString formatDateTime(const QString& pattern, const QDateTime& value);

} // namespace report
