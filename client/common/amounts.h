#pragma once
// The amount routines every window calls: the display format of amounts,
// the digits of the pre-printed amount boxes and the capital-figure text.
// All of them round through fixedNumberText, so the boxes, the figures and
// the capital text of one receipt always agree (1.005 is 1.01 everywhere).
//
// Only Qt Core: part of the client's GUI-free core library.

#include "client/common/globals.h"

#include <QString>

namespace common {

// An amount in the display precision amtPoint: 0 to 4 are that many decimals,
// any other value the general number format.
QString FormatAmount(double amount, int amtPoint);

// The same with the account set's setting AmtPoint.
inline QString FormatAmount(double amount)
{
    return FormatAmount(amount, AmtPoint);
}

// The text of one box of the pre-printed amount boxes: position 0 分, 1 角,
// 2 元, 3 拾, 4 佰, 5 仟, 6 万, 7 拾万, 8 佰万, 9 everything above 佰万. The
// empty text where the amount has no character at that place, for any other
// position, and for an amount that is not finite. A minus sign lands in the
// box above the highest digit.
QString AmountDigit(int position, double amount);

// The report function of the same name: AmountDigit(iFlag, dMoney).
QString AmtToNum(int iFlag, double dMoney);

// The amount in capital figures (大写金额) down to the fen: 壹仟零肆元伍角陆分.
// Empty when the amount cannot be written: not finite, or more integer
// digits than the units name (from 10^17 yuan up).
QString AmtToCN(double dAmt);

// The capital-figure text a receipt stores in cnamt; the same routine as AmtToCN.
inline QString AmountToCapitals(double amount)
{
    return AmtToCN(amount);
}

// The capital of one digit character: "0" to "9" give 零 to 玖, "-" gives 负,
// every other text (the empty one, several digits, a letter) 零.
QString NumToCN(const QString& sTmp);

} // namespace common
