/*
 * Turns a variant into the text a report shows, following a display format. Formatting starts in
 * formatValue, which picks a number picture, a printf-style pattern, a date pattern or a
 * true/false pair, and falls back to defaultText when the value does not convert. Fixed-point
 * output goes through fixedText, which rounds on decimal digits and returns a plain string with a
 * dot; the picture and printf code then split that string to add grouping, padding and the
 * caller's separators. The functions share no mutable state, so they can be called in any order.
 */
#include "platform/report/display_format.h"

#include <QDate>
#include <QStringList>
#include <cmath>

namespace report {

namespace {

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives 0.3. Non-finite values and
// negative zero both give a plain 0.
QString generalNumber(double value)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

// Expects bare digits without sign or decimal point, because it counts positions from the left;
// splitFixed prepares them that way. An empty separator switches grouping off.
QString groupDigits(const QString& digits, const QString& separator)
{
    if (separator.isEmpty() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    // The first group holds the digits left over from groups of three: 1234567 has lead 1, so
    // separators go before indexes 1 and 4, giving 1,234,567.
    const int lead = digits.size() % 3;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

// Takes the output of fixedText, where the separator is still a dot. The fraction is empty when no
// decimals were asked for, and callers test that to decide whether to write a decimal separator.
void splitFixed(const QString& fixed, bool* negative, QString* integer, QString* fraction)
{
    QString text = fixed;
    *negative = text.startsWith(QLatin1Char('-'));
    if (*negative)
        text.remove(0, 1);
    const int dot = text.indexOf(QLatin1Char('.'));
    *integer = dot < 0 ? text : text.left(dot);
    *fraction = dot < 0 ? QString() : text.mid(dot + 1);
}

// One section of a number picture, taken apart.
struct NumberPicture
{
    QString prefix;
    QString suffix;
    // Minimum number of integer digits; shorter numbers are padded with zeros on the left.
    int integerZeros = 0;
    // Decimals that are shown even when they are zero.
    int fractionZeros = 0;
    // Further decimals that are shown only as far as they are needed.
    int fractionHashes = 0;
    bool grouping = false;
    bool hasPlaceholder = false;
};

// Counts placeholders instead of keeping their positions. For ¥#,##0.00元 the result is prefix ¥,
// grouping on, one integer zero, two fraction zeros and suffix 元. A # before the dot only marks
// that a placeholder exists.
NumberPicture analysePicture(const QString& section)
{
    NumberPicture pic;
    bool afterDot = false;
    bool seenPlaceholder = false;
    QString pendingLiteral;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = section.indexOf(c, i + 1);
            const QString literal = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
            pendingLiteral += literal;
            // The loop's own increment then steps over the closing quote. Without a closing quote
            // the rest of the section is literal and the loop ends.
            i = end < 0 ? section.size() : end;
            continue;
        }
        // Only the first dot is the decimal point; a later one is treated as literal text.
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#') ||
                                 (c == QLatin1Char('.') && !afterDot) || c == QLatin1Char(',');
        if (!placeholder) {
            pendingLiteral += c;
            continue;
        }
        // Literal text gathered before the first placeholder is the prefix. What is still pending
        // when the loop ends becomes the suffix.
        if (!seenPlaceholder) {
            pic.prefix = pendingLiteral;
            seenPlaceholder = true;
        }
        // A literal between placeholders is dropped: pictures of bills do not use them.
        pendingLiteral.clear();
        pic.hasPlaceholder = true;
        if (c == QLatin1Char('.')) {
            afterDot = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterDot)
                pic.grouping = true;
        } else if (c == QLatin1Char('0')) {
            if (afterDot)
                ++pic.fractionZeros;
            else
                ++pic.integerZeros;
        } else if (afterDot) {
            ++pic.fractionHashes;
        }
    }
    // A section without placeholders is pure text and is kept whole in the prefix, where
    // applyPicture expects it.
    if (seenPlaceholder)
        pic.suffix = pendingLiteral;
    else
        pic.prefix = pendingLiteral;
    return pic;
}

// Splits at semicolons outside quotes. The result has at least one entry, even for an empty
// pattern, so callers may read index 0 unchecked.
QStringList splitSections(const QString& pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(current);
            current.clear();
            continue;
        }
        // Quote marks stay in the section, because analysePicture needs them to tell literal text
        // from placeholders.
        current += c;
    }
    sections.append(current);
    return sections;
}

// With withSign false a minus is dropped, which is how a section that writes its own sign or
// brackets avoids a second one.
QString applyPicture(const NumberPicture& pic, double value, bool withSign, const QString& decimalSeparator,
                     const QString& thousandSeparator)
{
    if (!pic.hasPlaceholder)
        return pic.prefix;
    // Rounds to the longest fraction the picture allows; the optional zeros are cut off
    // afterwards.
    const int decimals = pic.fractionZeros + pic.fractionHashes;
    bool negative = false;
    QString integer, fraction;
    splitFixed(fixedText(value, decimals), &negative, &integer, &fraction);
    // Only trailing zeros beyond the required decimals go: 1.5 under 0.0## is first 1.500 and then
    // 1.5.
    while (fraction.size() > pic.fractionZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Without a required integer digit a lone zero vanishes, so 0.5 under #.## prints as .5 and 0
    // prints as nothing.
    if (integer == QLatin1String("0") && pic.integerZeros == 0)
        integer.clear();
    while (integer.size() < pic.integerZeros)
        integer.prepend(QLatin1Char('0'));
    // Grouping must follow the padding so that padded zeros are grouped too: 12 under 0,000
    // becomes 0012 and then 0,012.
    if (pic.grouping)
        integer = groupDigits(integer, thousandSeparator);
    QString out;
    // The minus goes before the prefix, so -5 under ¥0.00 reads -¥5.00.
    if (negative && withSign)
        out += QLatin1Char('-');
    out += pic.prefix;
    out += integer;
    if (!fraction.isEmpty())
        out += decimalSeparator + fraction;
    out += pic.suffix;
    return out;
}

// Accepts date types and text in exactly two layouts, with or without a time; a bare date counts
// as midnight. Other input sets ok to false.
QDateTime toDateTime(const QVariant& value, bool* ok)
{
    *ok = true;
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (dt.isValid())
            return dt;
    }
    *ok = false;
    return {};
}

// Tells whether a rounded number is still different from zero, judged by its text and not by the
// double it came from.
bool hasNonZeroDigit(const QString& text)
{
    for (const QChar c : text) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

QString padded(int number, int width)
{
    return QString::number(number).rightJustified(width, QLatin1Char('0'));
}

} // namespace

// The text used without a format and as the fallback when a conversion fails. An invalid or null
// value gives an empty string.
QString defaultText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return generalNumber(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is taken as a date without a time and left out.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}

bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

bool isNumericType(const QVariant& v)
{
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// On false the output is left untouched, so callers must check the result. Dates are not numbers
// here.
bool toNumber(const QVariant& value, double* number)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (isNumericType(value)) {
        *number = value.toDouble();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        *number = value.toBool() ? 1 : 0;
        return true;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return false;
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok)
            *number = d;
        return ok;
    }
    default:
        return false;
    }
}

// Rounds half away from zero on the decimal digits, not on the binary value. 2.675 to two decimals
// has digits 2675 followed by zeros and exponent 0, so three digits are kept, the next is 5, and
// the result is 2.68, although the stored double lies slightly below 2.675.
QString fixedText(double value, int decimals)
{
    decimals = qBound(0, decimals, 18);
    const QString zero =
        decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    if (!std::isfinite(value) || value == 0)
        return zero;
    const bool negative = value < 0;
    // Fifteen significant digits: the digits a double holds for sure, and the
    // ones a typed amount is made of.
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const int ePos = sci.indexOf(QLatin1Char('e'));
    int exponent = sci.mid(ePos + 1).toInt();
    QByteArray digits = (sci.left(1) + sci.mid(2, ePos - 2)).toLatin1();
    // Number of leading digits that survive: those of the integer part plus the decimals. It is
    // zero or negative for small fractions.
    const int keep = exponent + 1 + decimals;
    // The value is below a tenth of the last decimal place and cannot round up to it. When keep is
    // exactly 0 the first digit still decides: 0.006 to two decimals becomes 0.01.
    if (keep < 0)
        return zero;
    if (keep < digits.size()) {
        const bool up = digits.at(keep) >= '5';
        digits.truncate(keep);
        if (up) {
            int i = digits.size() - 1;
            while (i >= 0 && digits.at(i) == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                digits[i] = char(digits.at(i) + 1);
            } else {
                // All kept digits were nines, or none were kept, so the carry adds a leading digit
                // and raises the exponent: 999.995 to two decimals turns 99999 into 100000 and
                // prints 1000.00.
                digits.prepend('1');
                ++exponent;
            }
        }
    }
    // Positions outside the stored digits read as zero. This fills the gap after the decimal point
    // for small values and the tail of large ones.
    auto digitAt = [&](int i) {
        return i >= 0 && i < digits.size() ? QLatin1Char(digits.at(i)) : QLatin1Char('0');
    };
    QString integer;
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            integer += digitAt(i);
    } else {
        integer = QStringLiteral("0");
    }
    QString fraction;
    for (int k = 1; k <= decimals; ++k)
        fraction += digitAt(exponent + k);
    QString out = integer;
    if (decimals > 0)
        out += QLatin1Char('.') + fraction;
    // The sign is added only after rounding, so -0.001 to two decimals gives 0.00 and not -0.00.
    if (negative && hasNonZeroDigit(out))
        out.prepend(QLatin1Char('-'));
    return out;
}

// Sections are positive; negative; zero. A missing or empty second or third section falls back to
// the first.
QString formatFloat(const QString& pattern, double value, const QString& decimalSeparator,
                    const QString& thousandSeparator)
{
    if (pattern.isEmpty())
        return generalNumber(value);
    const QStringList sections = splitSections(pattern);
    const NumberPicture positive = analysePicture(sections.at(0));
    // Zero is judged after rounding to the decimals of the first section, so 0.004 under a
    // two-decimal picture also takes the zero section.
    if (sections.size() >= 3 && !sections.at(2).isEmpty()) {
        const QString rounded = fixedText(value, positive.fractionZeros + positive.fractionHashes);
        if (!hasNonZeroDigit(rounded))
            return applyPicture(analysePicture(sections.at(2)), 0, false, decimalSeparator,
                                thousandSeparator);
    }
    // The value is passed without its sign, since the negative section shows the sign itself: -5
    // under 0.00;(0.00) gives (5.00).
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return applyPicture(analysePicture(sections.at(1)), -value, false, decimalSeparator,
                            thousandSeparator);
    return applyPicture(positive, value, true, decimalSeparator, thousandSeparator);
}

// Every directive formats the same single value, so a pattern may show it more than once. The
// general form is % with an optional minus, width, dot and precision, then a type letter in either
// case.
QString formatPrintf(const QString& pattern, const QVariant& value, const QString& decimalSeparator,
                     const QString& thousandSeparator)
{
    QString out;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int j = i + 1;
        bool leftAlign = false;
        if (j < pattern.size() && pattern.at(j) == QLatin1Char('-')) {
            leftAlign = true;
            ++j;
        }
        int width = 0;
        while (j < pattern.size() && pattern.at(j).isDigit())
            width = width * 10 + pattern.at(j++).digitValue();
        int precision = -1;
        if (j < pattern.size() && pattern.at(j) == QLatin1Char('.')) {
            ++j;
            precision = 0;
            while (j < pattern.size() && pattern.at(j).isDigit())
                precision = precision * 10 + pattern.at(j++).digitValue();
        }
        // The pattern ended before a type letter, so the unfinished directive is copied as text: a
        // final % stays a %.
        if (j >= pattern.size()) {
            out += pattern.mid(i);
            break;
        }
        const QChar type = pattern.at(j).toLower();
        double number = 0;
        const bool numeric = toNumber(value, &number);
        QString formatted;
        if (type == QLatin1Char('s')) {
            formatted = defaultText(value);
            if (precision >= 0)
                formatted.truncate(precision);
        } else if (!numeric) {
            // A value that is not a number is shown in its default form whatever numeric type was
            // asked for; the width below still applies.
            formatted = defaultText(value);
        } else if (type == QLatin1Char('d')) {
            // Fractions are rounded, not cut, so 2.5 gives 3. The sign is taken off first so that
            // precision pads the digits alone: -7 with %.3d gives -007.
            QString digits = fixedText(number, 0);
            const bool negative = digits.startsWith(QLatin1Char('-'));
            if (negative)
                digits.remove(0, 1);
            if (precision > 0)
                digits = digits.rightJustified(precision, QLatin1Char('0'));
            formatted = negative ? QLatin1Char('-') + digits : digits;
        } else if (type == QLatin1Char('f') || type == QLatin1Char('m') || type == QLatin1Char('n')) {
            bool negative = false;
            QString integer, fraction;
            // Two decimals are the default. Only n groups thousands; f and m give the same text.
            splitFixed(fixedText(number, precision < 0 ? 2 : precision), &negative, &integer, &fraction);
            if (type == QLatin1Char('n'))
                integer = groupDigits(integer, thousandSeparator);
            formatted = (negative ? QStringLiteral("-") : QString()) + integer;
            if (!fraction.isEmpty())
                formatted += decimalSeparator + fraction;
        } else if (type == QLatin1Char('e')) {
            // Precision counts significant digits here, one of which stands before the point, so
            // %.3e leaves two decimals.
            formatted = QString::number(number, 'E', precision < 0 ? 14 : qMax(0, precision - 1));
        } else if (type == QLatin1Char('g')) {
            formatted = QString::number(number, 'g', precision <= 0 ? 15 : precision);
            formatted.replace(QLatin1Char('.'), decimalSeparator);
        } else if (type == QLatin1Char('x')) {
            formatted = QString::number(qint64(std::llround(number)), 16).toUpper();
        } else {
            // An unknown type letter leaves the whole directive in the output.
            formatted = pattern.mid(i, j - i + 1);
        }
        // Width is a minimum that counts sign and separators; longer text is not cut.
        if (formatted.size() < width)
            formatted = leftAlign ? formatted.leftJustified(width) : formatted.rightJustified(width);
        out += formatted;
        i = j;
    }
    return out;
}

// Reads the pattern in runs of the same letter, ignoring case; the run length selects the short or
// padded form.
QString formatDateTime(const QString& pattern, const QDateTime& value)
{
    static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    // Tells whether an m means minutes. Separators and quoted text leave it set, so in yyyy-mm-dd
    // hh:mm the first mm is the month and the second the minutes.
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = pattern.indexOf(c, i + 1);
            out += pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        const QChar lower = c.toLower();
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == lower)
            ++run;
        if (lower == QLatin1Char('y')) {
            out += run <= 2 ? padded(date.year() % 100, 2) : QString::number(date.year());
            lastWasHour = false;
        } else if (lower == QLatin1Char('m')) {
            if (lastWasHour)
                out += run >= 2 ? padded(time.minute(), 2) : QString::number(time.minute());
            else
                out += run >= 2 ? padded(date.month(), 2) : QString::number(date.month());
            lastWasHour = false;
        } else if (lower == QLatin1Char('d')) {
            // Three letters give the short weekday and four or more the long one. dayOfWeek runs
            // from 1 for Monday to 7 for Sunday, and the remainder by 7 moves Sunday to index 0 of
            // the table.
            if (run >= 3)
                out += (run == 3 ? QStringLiteral("周") : QStringLiteral("星期")) +
                       QString::fromUtf8(kWeekdays[date.dayOfWeek() % 7]);
            else
                out += run == 2 ? padded(date.day(), 2) : QString::number(date.day());
            lastWasHour = false;
        } else if (lower == QLatin1Char('h')) {
            out += run >= 2 ? padded(time.hour(), 2) : QString::number(time.hour());
            lastWasHour = true;
        } else if (lower == QLatin1Char('n')) {
            out += run >= 2 ? padded(time.minute(), 2) : QString::number(time.minute());
            lastWasHour = false;
        } else if (lower == QLatin1Char('s')) {
            out += run >= 2 ? padded(time.second(), 2) : QString::number(time.second());
            lastWasHour = false;
        } else if (lower == QLatin1Char('z')) {
            out += run >= 3 ? padded(time.msec(), 3) : QString::number(time.msec());
            lastWasHour = false;
        } else {
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

// Null is handled before the format, so it prints as nothing even where a picture would show a
// zero.
QString formatValue(const QVariant& value, const DisplayFormat& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty())
        return defaultText(value);
    switch (format.kind) {
    case FormatKind::Numeric: {
        double number = 0;
        if (!toNumber(value, &number))
            return defaultText(value);
        // A percent sign anywhere in the format selects the printf form, even inside quotes.
        if (format.formatStr.contains(QLatin1Char('%')))
            return formatPrintf(format.formatStr, number, format.decimalSeparator, format.thousandSeparator);
        return formatFloat(format.formatStr, number, format.decimalSeparator, format.thousandSeparator);
    }
    case FormatKind::DateTime: {
        bool ok = false;
        const QDateTime dt = toDateTime(value, &ok);
        return ok ? formatDateTime(format.formatStr, dt) : defaultText(value);
    }
    case FormatKind::Boolean: {
        // The text for false comes first: with 否,是 a true value prints 是. Numbers count as true
        // when not zero, and a missing half gives an empty string.
        const QStringList pair = format.formatStr.split(QLatin1Char(','));
        double number = 0;
        bool truth = false;
        if (value.typeId() == QMetaType::Bool)
            truth = value.toBool();
        else if (toNumber(value, &number))
            truth = number != 0;
        else
            return defaultText(value);
        return truth ? pair.value(1) : pair.value(0);
    }
    case FormatKind::Text:
        break;
    }
    return defaultText(value);
}

} // namespace report
