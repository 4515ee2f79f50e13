/*
 * Turns typed text into a checked int and words the refusal of a value outside a setting's range.
 * SettingValueRefusal takes the bounds from the row's id or its remark, has StrictToInt read the
 * text and compares the number with them. Nothing is kept between calls but the compiled pattern.
 */
#include "shared/setting_values.h"

#include <QRegularExpression>

#include <climits>

bool StrictToInt(const QString& text, int* value)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    const QString rest = text.mid(i);
    if (rest.isEmpty())
        return false;
    int start = 0;
    if (rest.at(0) == QLatin1Char('+') || rest.at(0) == QLatin1Char('-'))
        start = 1;
    if (start >= rest.size())
        return false;
    // toLongLong would ignore blanks at the end, so the characters are checked first: "12 " is
    // refused here.
    for (int k = start; k < rest.size(); ++k)
        if (rest.at(k) < QLatin1Char('0') || rest.at(k) > QLatin1Char('9'))
            return false;
    bool ok = false;
    // Read as 64 bits, 2147483648 still parses and then fails the INT_MAX check; a text too long
    // even for 64 bits clears ok.
    const qint64 n = rest.toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return false;
    if (value)
        *value = static_cast<int>(n);
    return true;
}

QString SettingValueRefusal(int accountSetId, const QString& name, const QString& remark,
                            const QString& value)
{
    static const QRegularExpression range(QStringLiteral("(\\d+)-(\\d+)$"));
    int low = 0;
    int high = INT_MAX;
    if (accountSetId == kPageSizeSettingId) {
        low = 1;
        high = 2000;
    } else if (const QRegularExpressionMatch m = range.match(remark); m.hasMatch()) {
        low = m.captured(1).toInt();
        high = m.captured(2).toInt();
    } else if (remark == QStringLiteral("天数")) {
        low = 0;
    } else if (remark == QStringLiteral("行数")) {
        low = 1;
    } else {
        return QString();
    }
    int n = 0;
    if (StrictToInt(value, &n) && n >= low && n <= high)
        return QString();
    if (high == INT_MAX)
        return QStringLiteral("“%1”的值只能是不小于%2的整数！").arg(name).arg(low);
    return QStringLiteral("“%1”的值只能是%2至%3的整数！").arg(name).arg(low).arg(high);
}
