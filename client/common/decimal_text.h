#pragma once
// Numbers as text the way the system writes them. Every amount and every
// formula result goes through here, so that one rule decides how a double
// becomes decimal text: first its 15-significant-digit decimal form (what the
// value "is" for an operator), then any further rounding on those decimal
// digits, halves away from zero. Rounding the binary value directly would
// turn 2.675 into 2.67 because the double lies just below the half.
//
// Only QtCore: the server compiles this file too.

#include <QString>

namespace common {

// The value rounded to 15 significant digits, in plain notation (never an
// exponent), without trailing zeros and without a point when whole; "0" for
// zero. Empty for infinities and NaN.
QString plainNumberText(double value);

// The general number format: 15 significant digits, no trailing zeros, plain
// notation when 0.0001 <= |rounded value| < 10^15, otherwise scientific
// ("1E15", "1.5E-7", "-5E-5"). "INF", "-INF" and "NAN" for the non-finite.
QString generalNumberText(double value);

// The money rounding rule: the 15-significant-digit form rounded half away
// from zero to exactly `decimals` decimals (0 to 30), no grouping, "." as the
// point, "-" only when a non-zero digit remains ("-0.004" gives "0.00").
// "INF", "-INF" and "NAN" for the non-finite.
QString fixedNumberText(double value, int decimals);

// The value of fixedNumberText as a number: the one rounding of amounts.
double roundMoney(double value, int decimals = 2);

} // namespace common
