#pragma once
// The formula evaluator of the fee rows: "实用*单价" after the callers have
// put the cells' texts in place of the field names, or "current-last" for a
// usage. + - * / with the usual precedence, three kinds of brackets, a sign
// before the first number and "-" after an operator.
//
// Only QtCore: the server compiles this file too.

#include <QString>

namespace common {

// The value of the formula as text, or one of the messages that begin with
// "公式错误". Never raises; safe on any thread. Every number it writes, the
// result included, is plain decimal to 15 significant digits.
QString EvalFormula(const QString& formula);

} // namespace common
