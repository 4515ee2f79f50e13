/*
 * Cuts the birth date out of the number by position and lets QDate judge whether it exists.
 */
#include "shared/id_card.h"

#include <QDate>

namespace common {
namespace {

// A fixed-width run of ASCII digits as a number, or -1.
int digitsValue(const QString& text)
{
    if (text.isEmpty())
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + c.digitValue();
    }
    return value;
}

} // namespace

QString BirthDateFromIdCard(const QString& idCard)
{
    QString year, month, day;
    if (idCard.size() == 18) {
        year = idCard.mid(6, 4);
        month = idCard.mid(10, 2);
        day = idCard.mid(12, 2);
    } else if (idCard.size() == 15) {
        // "850307" at this place becomes 1985-03-07.
        year = QStringLiteral("19") + idCard.mid(6, 2);
        month = idCard.mid(8, 2);
        day = idCard.mid(10, 2);
    } else {
        return QString();
    }
    const QDate date(digitsValue(year), digitsValue(month), digitsValue(day));
    // An unreadable year arrives as -1, which QDate accepts as 1 BC, so isValid() alone would let
    // it through.
    if (!date.isValid() || date.year() < 1)
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace common
