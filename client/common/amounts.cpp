/*
 * Turns amounts into display text, single box characters and Chinese capital figures. AmountDigit
 * and AmtToCN first turn the amount into text with two decimals and then work on its characters,
 * so no digit is computed from the double itself. AmtToCN walks the integer digits from the left,
 * adding a unit to each and folding runs of zeros, then appends the decimals. AmtToNum only
 * forwards to AmountDigit, and NumToCN converts one character on its own.
 */
#include "client/common/amounts.h"

#include "client/common/decimal_text.h"

#include <cmath>

namespace common {
namespace {

const QString CapitalDigits[10] = {
    QStringLiteral("零"), QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"),
    QStringLiteral("肆"), QStringLiteral("伍"), QStringLiteral("陆"), QStringLiteral("柒"),
    QStringLiteral("捌"), QStringLiteral("玖"),
};

// The unit of each integer place, 元 first. The list ends at 亿亿: a place
// above it has no name, so such amounts are refused rather than misnamed.
const QString PlaceUnits[17] = {
    QStringLiteral("元"),   QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("万"),   QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("亿"),   QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("万亿"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("亿亿"),
};

// Accepts ASCII digits only; QChar::isDigit would also take digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString FormatAmount(double amount, int amtPoint)
{
    if (amtPoint >= 0 && amtPoint <= 4)
        return fixedNumberText(amount, amtPoint);
    return generalNumberText(amount);
}

QString AmountDigit(int position, double amount)
{
    if (!std::isfinite(amount) || position < 0 || position > 9)
        return QString();
    // The text ends in a point and two decimals, so places are counted from the right. 1234.56 has
    // 7 characters: position 2 takes the 4th from the end, "4", position 5 the 7th, "1", and
    // position 6 would need an 8th and stays empty.
    const QString s = fixedNumberText(amount, 2);
    const qsizetype length = s.size();
    switch (position) {
    case 0:
        return s.right(1);
    case 1:
        return s.mid(length - 2, 1);
    case 9:
        // The last ten characters are seven integer digits, the point and two decimals.
        // 123456789.01 has 12 characters, so the box gets "12".
        return length >= 11 ? s.left(length - 10) : QString();
    default: {
        // Position 2 is the character before the point, 3 to 8 the ones above it.
        const qsizetype fromEnd = position + 2;
        return length >= fromEnd ? s.mid(length - fromEnd, 1) : QString();
    }
    }
}

QString AmtToNum(int iFlag, double dMoney)
{
    return AmountDigit(iFlag, dMoney);
}

QString AmtToCN(double dAmt)
{
    const QString text = fixedNumberText(dAmt, 2);
    if (text.isEmpty() || text.size() > 30)
        return QString();

    // Read the text: an optional leading "-", then "0" or a digit 1-9 with
    // any digits after it, then optionally "." and at least one digit.
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    const qsizetype integerStart = i;
    if (i >= text.size() || !isDigit(text[i]))
        return QString();
    // A leading 0 must stand alone: another digit after it fails the test for the point below.
    if (text[i] == QLatin1Char('0'))
        ++i;
    else
        while (i < text.size() && isDigit(text[i]))
            ++i;
    const QString integer = text.mid(integerStart, i - integerStart);
    QString fraction;
    if (i < text.size()) {
        if (text[i] != QLatin1Char('.'))
            return QString();
        const qsizetype fractionStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fraction = text.mid(fractionStart, i - fractionStart);
        if (fraction.isEmpty() || i != text.size())
            return QString();
    }
    const int jiao = fraction.size() >= 1 ? fraction[0].digitValue() : 0;
    const int fen = fraction.size() >= 2 ? fraction[1].digitValue() : 0;
    const bool whole = jiao == 0 && fen == 0;
    const qsizetype n = integer.size();
    // PlaceUnits has 17 entries, and a longer integer would index past its end.
    if (n > 17)
        return QString();
    const bool integerIsZero = integer == QLatin1String("0");

    QString result = negative ? QStringLiteral("负") : QString();
    bool pendingZero = false;
    for (qsizetype k = 0; k < n; ++k) {
        const int digit = integer[k].digitValue();
        const qsizetype place = n - 1 - k;
        // Every fourth place opens a group (元, 万, 亿 and up). A zero inside a group is only
        // remembered, and becomes a single 零 before the next digit other than zero: 1004 gives
        // 壹仟零肆元.
        const bool groupStart = place % 4 == 0;
        if (digit != 0) {
            if (pendingZero)
                result += CapitalDigits[0];
            result += CapitalDigits[digit] + PlaceUnits[place];
        } else if (!groupStart) {
            pendingZero = true;
            continue;
        } else if (integerIsZero) {
            // For 0.50 nothing is written here and the text starts with the 角; 0.00 gives 零元整.
            if (whole)
                result += CapitalDigits[0] + PlaceUnits[0];
        } else if (place == 0) {
            result += PlaceUnits[0];
        } else {
            // 万, 亿 and the higher group units only when the group holds a digit.
            bool groupHasDigit = false;
            // Looks at the three digits to the left within the group. 10200000 keeps its 万
            // (壹仟零贰拾万元整), while 100000000 has an empty 万 group and gives 壹亿元整.
            for (qsizetype above = 1; above <= 3 && k - above >= 0; ++above)
                groupHasDigit = groupHasDigit || integer[k - above] != QLatin1Char('0');
            if (groupHasDigit)
                result += PlaceUnits[place];
        }
        pendingZero = false;
    }

    if (whole)
        return result + QStringLiteral("整");
    // A zero 角 here implies a 分, since whole amounts have returned. 1.05 gives 壹元零伍分, but 0.05
    // just 伍分.
    if (jiao != 0)
        result += CapitalDigits[jiao] + QStringLiteral("角");
    else if (!integerIsZero)
        result += CapitalDigits[0];
    if (fen != 0)
        result += CapitalDigits[fen] + QStringLiteral("分");
    return result;
}

QString NumToCN(const QString& sTmp)
{
    // The digit test keeps the index within the ten capitals; whatever matches neither case falls
    // through to 零.
    if (sTmp.size() == 1) {
        if (isDigit(sTmp[0]))
            return CapitalDigits[sTmp[0].digitValue()];
        if (sTmp[0] == QLatin1Char('-'))
            return QStringLiteral("负");
    }
    return CapitalDigits[0];
}

} // namespace common
