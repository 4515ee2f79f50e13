/*
 * Makes the amount conversions of the common code callable from report templates. Each wrapper
 * takes its arguments by position, turns them into plain numbers or text and passes them on.
 * Numbers go through numberArgument, which integerArgument builds on, so both refuse bad input
 * with a ReportError.
 */
#include "client/printing/report_functions.h"

#include "client/common/amounts.h"
#include "platform/report/report.h"

#include <QMetaType>
#include <cmath>

namespace printing {

namespace {

// A template hands over field values as they are (numbers, texts, nulls)
// and literals as it wrote them; a text must be a whole number in the C
// locale to count.
double numberArgument(const QVariantList& args, int index, const QString& function)
{
    // value() gives an invalid QVariant for an index past the end, so a missing argument reads as
    // 0 just like a null one.
    const QVariant value = args.value(index);
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble(&ok);
        if (value.toString().trimmed().isEmpty()) {
            ok = true;
            number = 0;
        }
        break;
    default:
        number = value.toDouble(&ok);
        break;
    }
    // The texts "nan" and "inf" convert successfully, so the conversion flag alone would let them
    // through.
    if (!ok || !std::isfinite(number))
        throw report::ReportError(
            QStringLiteral("%1 的参数“%2”不是有效的数值！").arg(function, value.toString()));
    return number;
}

int integerArgument(const QVariantList& args, int index, const QString& function)
{
    const double number = numberArgument(args, index, function);
    // 3.0 passes and 3.5 does not. The range must be tested before the cast, because converting a
    // double outside int is undefined.
    if (number != std::trunc(number) || number < -2147483648.0 || number > 2147483647.0)
        throw report::ReportError(
            QStringLiteral("%1 的参数“%2”不是有效的整数！").arg(function, args.value(index).toString()));
    return int(number);
}

} // namespace

QVariant reportAmtToCN(const QVariantList& args)
{
    return common::AmtToCN(numberArgument(args, 0, QStringLiteral("AmtToCN")));
}

QVariant reportNumToCN(const QVariantList& args)
{
    // The text bypasses numberArgument, so "05" keeps its zero and text that is no number raises
    // no ReportError here.
    const QVariant value = args.value(0);
    return common::NumToCN(value.isNull() ? QString() : value.toString());
}

QVariant reportAmtToNum(const QVariantList& args)
{
    return common::AmtToNum(integerArgument(args, 0, QStringLiteral("AmtToNum")),
                            numberArgument(args, 1, QStringLiteral("AmtToNum")));
}

void RegisterReportFunctions(report::Report& report)
{
    report.AddFunction(QStringLiteral("function AmtToCN(dAmt: Double): String;"),
                       QStringLiteral("小写金额转大写"), QStringLiteral("小写金额转大写的函数"),
                       reportAmtToCN);
    report.AddFunction(QStringLiteral("function NumToCN(sTmp: String): String;"),
                       QStringLiteral("数字转大写"), QStringLiteral("数字转大写的函数"), reportNumToCN);
    // The order in the head must match the indexes the wrapper reads: iFlag at 0, dMoney at 1.
    report.AddFunction(QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
                       QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"), reportAmtToNum);
}

} // namespace printing
