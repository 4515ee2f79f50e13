/*
 * Reduces a phone text to a bare mobile number by checking length, prefix and digits in turn, with
 * the empty text as the answer to every failure.
 */
#include "client/common/mobile_number.h"

namespace common {

QString NormalizeMobileNumber(const QString& text)
{
    constexpr qsizetype MobileLength = 11;
    static const char* const AcceptedPrefixes[] = {"13", "15", "16", "17", "18", "19"};
    static const char* const RefusedPrefixes[] = {"195", "193", "162"};

    QString compact = text;
    compact.remove(QLatin1Char(' '));
    if (compact.size() < MobileLength)
        return QString();
    bool accepted = false;
    for (const char* prefix : AcceptedPrefixes)
        accepted = accepted || compact.startsWith(QLatin1String(prefix));
    // A country code in front, such as +86, fails here because the prefix must open the text.
    if (!accepted)
        return QString();
    for (const char* prefix : RefusedPrefixes)
        if (compact.startsWith(QLatin1String(prefix)))
            return QString();
    compact.truncate(MobileLength);
    // Starts at 2 because the accepted prefixes have already proved the first two characters to be
    // digits.
    for (qsizetype i = 2; i < MobileLength; ++i)
        if (compact[i] < QLatin1Char('0') || compact[i] > QLatin1Char('9'))
            return QString();
    return compact;
}

} // namespace common
