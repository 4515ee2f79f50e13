#pragma once
// The functions every bill template may call: AmtToCN (capital money text),
// NumToCN (the capital of one digit) and AmtToNum (the digit of an amount at
// one place of a pre-printed form). Start-up registers them once with the
// shared data module's report; any report that prints bills can do the same.

#include <QVariant>

namespace report {
class Report;
}

namespace printing {

// Registers the three functions with their heads, categories and
// descriptions, in this order.
void RegisterReportFunctions(report::Report& report);

// The answers themselves, for any caller that has the arguments as values.
// A null argument reads as 0 (as the empty text for NumToCN), so a bill
// without a row prints empty boxes instead of failing; an argument that is
// no number raises report::ReportError naming the function.
QVariant reportAmtToCN(const QVariantList& args);
QVariant reportNumToCN(const QVariantList& args);
QVariant reportAmtToNum(const QVariantList& args);

} // namespace printing
