/*
 * Evaluates an arithmetic formula by rewriting its text until a single number is left. EvalFormula
 * drops blanks, refuses foreign characters, turns the bracket kinds into round ones and replaces
 * each bracket, innermost first, by its own result. What remains goes through multiplyAndDivide
 * and then addAndSubtract, and that order gives products their precedence. Both passes cut
 * operands out of the text, read them with toNumber and write the result back through
 * plainNumberText, so values travel between steps only as text. Errors travel as text too, in
 * place of a result.
 */
#include "client/common/formula.h"

#include "client/common/decimal_text.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace common {
namespace {

const QString ErrorGeneral = QStringLiteral("公式错误！");
const QString ErrorEmpty = QStringLiteral("公式错误，公式为空！");
const QString ErrorIllegal = QStringLiteral("公式错误，公式含有非法运算符！");
const QString ErrorUnpaired = QStringLiteral("公式错误，没有配对的”)“！");
const QString ErrorMulDivEnds = QStringLiteral("公式错误，首或尾字符是*/运算符！");
const QString ErrorMulDivOperand = QStringLiteral("公式错误，尾字符是”+-*/”运算符！");
const QString ErrorDivideByZero = QStringLiteral("公式错误，除数为零，无意义！");
const QString ErrorAddSubEnds = QStringLiteral("公式错误，尾字符是“+-”运算符！");
const QString ErrorAddSubOperand = QStringLiteral("公式错误，尾字符是+-运算符！");

// Only ASCII digits pass, so full-width ones are refused. The blank is not in the list because
// EvalFormula strips blanks first.
bool isAccepted(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("()[]{}+-*/.").contains(c);
}

// An operand: an optional sign, then digits with at most one point and at
// least one digit. Nothing else, no exponent: the evaluator writes plain
// decimals, so an exponent never stands in its working text.
std::optional<double> toNumber(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    // std::from_chars takes no leading "+", so the sign is read by hand here and applied to the
    // finished value.
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::string digits;
    int digitCount = 0;
    int pointCount = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digitCount;
        } else if (c == QLatin1Char('.')) {
            if (++pointCount > 1)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        digits += char(c.unicode());
    }
    if (digitCount == 0)
        return std::nullopt;
    if (digits.front() == '.')
        digits.insert(digits.begin(), '0');
    double value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed, and a number too large for a double is refused here instead
    // of entering the calculation as infinity.
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

qsizetype indexOfAny(const QString& text, const char* chars, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        for (const char* c = chars; *c; ++c)
            if (text[i] == QLatin1Char(*c))
                return i;
    return -1;
}

// Searches downwards from the position below `before`. The -1 for no hit suits the caller, whose +
// 1 turns it into index 0, the start of the text.
qsizetype lastIndexOfAny(const QString& text, const char* chars, qsizetype before)
{
    for (qsizetype i = before - 1; i >= 0; --i)
        for (const char* c = chars; *c; ++c)
            if (text[i] == QLatin1Char(*c))
                return i;
    return -1;
}

// Multiplication and division, left to right, rewriting the text in place.
// Returns an error message, or an empty text when the text now holds only
// sums and differences.
QString multiplyAndDivide(QString& text)
{
    int removedMinus = 0; // "-" taken after the operators of the current run of products
    while (true) {
        const qsizetype op = indexOfAny(text, "*/", 0);
        if (op < 0)
            return QString();
        // An operator at either end lacks an operand. Past this check text[op + 1] exists, which
        // the loop below relies on.
        if (op == 0 || op == text.size() - 1)
            return ErrorMulDivEnds;
        // The left operand starts after the nearest sign and so carries none itself: in "5-2*3"
        // the product covers "2*3" and the "-" stays for addAndSubtract.
        const qsizetype leftStart = lastIndexOfAny(text, "+-", op) + 1;
        qsizetype rightEnd;
        while (true) {
            // Looked up again on each turn, because removing a "-" shifts the text: "3*-4" first
            // gives the position of the sign, then, as "3*4", the end of the text.
            rightEnd = indexOfAny(text, "+-*/", op + 1);
            if (rightEnd < 0)
                rightEnd = text.size();
            else if (rightEnd == text.size() - 1)
                return ErrorMulDivOperand;
            if (text[op + 1] != QLatin1Char('-'))
                break;
            text.remove(op + 1, 1);
            ++removedMinus;
        }
        const QString right = text.mid(op + 1, rightEnd - op - 1);
        const bool divide = text[op] == QLatin1Char('/');
        if (divide) {
            const std::optional<double> divisor = toNumber(right);
            // A zero divisor gets its own message before the division takes place; an unreadable
            // one falls through to the general error below.
            if (divisor && *divisor == 0)
                return ErrorDivideByZero;
        }
        const std::optional<double> l = toNumber(text.mid(leftStart, op - leftStart));
        const std::optional<double> r = toNumber(right);
        if (!l || !r)
            return ErrorGeneral;
        const QString product = plainNumberText(divide ? *l / *r : *l * *r);
        if (product.isEmpty())
            return ErrorGeneral;
        text.replace(leftStart, rightEnd - leftStart, product);

        const qsizetype after = leftStart + product.size();
        // A further "*" or "/" keeps the run open, and the minus count with it: "2*-3*-4" becomes
        // "6*-4", then "24", where the two removed signs cancel out.
        const bool runEnds =
            after >= text.size() || text[after] == QLatin1Char('+') || text[after] == QLatin1Char('-');
        if (!runEnds)
            continue;
        // An odd count makes the whole run negative: "2+3*-4" becomes "2+12" and then "2+-12", a
        // form addAndSubtract can read.
        if (removedMinus % 2 == 1) {
            // A sign already in front of the first number absorbs the run's
            // sign; writing a second one would leave "--12", which no later
            // step can read.
            if (leftStart == 1 && text[0] == QLatin1Char('-'))
                text.remove(0, 1);
            else if (leftStart == 1 && text[0] == QLatin1Char('+'))
                text[0] = QLatin1Char('-');
            else
                text.insert(leftStart, QLatin1Char('-'));
        }
        removedMinus = 0;
    }
}

QString addAndSubtract(QString& text)
{
    while (true) {
        // A text without signs is returned as it stands. The message that "(1/0)" leaves in place
        // of its bracket gets out this way.
        if (!text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('-')))
            return text;
        // The search starts at 1 because a sign at 0 belongs to the first number: "-5+3" splits at
        // the "+" into -5 and 3.
        const qsizetype op = indexOfAny(text, "+-", 1);
        if (op < 0) {
            const std::optional<double> value = toNumber(text);
            return value ? plainNumberText(*value) : ErrorGeneral;
        }
        if (op == text.size() - 1)
            return ErrorAddSubEnds;
        bool flipped = false;
        qsizetype rightEnd;
        while (true) {
            rightEnd = indexOfAny(text, "+-", op + 1);
            if (rightEnd < 0)
                rightEnd = text.size();
            else if (rightEnd == text.size() - 1)
                return ErrorAddSubOperand;
            if (text[op + 1] != QLatin1Char('-'))
                break;
            // Each "-" behind the operator flips the right operand, so "2--3" is worked out as 2 -
            // (-3) = 5.
            text.remove(op + 1, 1);
            flipped = !flipped;
        }
        const std::optional<double> l = toNumber(text.left(op));
        std::optional<double> r = toNumber(text.mid(op + 1, rightEnd - op - 1));
        if (!l || !r)
            return ErrorGeneral;
        if (flipped)
            *r = -*r;
        const QString sum = plainNumberText(text[op] == QLatin1Char('+') ? *l + *r : *l - *r);
        if (sum.isEmpty())
            return ErrorGeneral;
        text.replace(0, rightEnd, sum);
    }
}

} // namespace

QString EvalFormula(const QString& formula)
{
    QString text = formula;
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return ErrorEmpty;
    for (const QChar c : std::as_const(text))
        if (!isAccepted(c))
            return ErrorIllegal;
    for (QChar& c : text) {
        if (c == QLatin1Char('[') || c == QLatin1Char('{'))
            c = QLatin1Char('(');
        else if (c == QLatin1Char(']') || c == QLatin1Char('}'))
            c = QLatin1Char(')');
    }

    // Innermost brackets first; whatever a bracket gives, a message
    // included, stands in its place.
    while (true) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            return ErrorUnpaired;
        // Between the last "(" and the first ")" after it no other bracket can stand, so the
        // recursion goes only one level deep: "2*(3+(4-1))" becomes "2*(3+3)", then "2*6".
        text.replace(open, close - open + 1, EvalFormula(text.mid(open + 1, close - open - 1)));
    }

    // A bracket's message next to an operator cannot be read as a number, so "(1/0)+1" ends in
    // ErrorGeneral.
    const QString error = multiplyAndDivide(text);
    if (!error.isEmpty())
        return error;
    return addAndSubtract(text);
}

} // namespace common
