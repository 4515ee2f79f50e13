#pragma once
// The birth date in a Chinese identity-card number, for the payer editor.

#include <QString>

namespace common {

// "yyyy-mm-dd" from characters 7-14 of an 18-character number, or from "19"
// and characters 7-12 of a 15-character one; the empty text when the length
// is neither or those characters are not a real date. No other character of
// the number is looked at.
QString BirthDateFromIdCard(const QString& idCard);

} // namespace common
