/*
 * Turns the rows of a condition panel into SQL text to be appended behind an existing condition. A
 * row that is off gives an empty string, so results can be concatenated without testing them.
 * Typed text enters the SQL through likeValue, which quotes it.
 */
#include "client/receipts/lists/condition_text.h"

#include "client/common/sql_text.h"

namespace billlists {

namespace {

QString column(const QString& alias, const char* name)
{
    return alias + QLatin1Char('.') + QLatin1String(name);
}

QString likeValue(const QString& text)
{
    return QStringLiteral(" like '%") + common::QuoteSqlText(text) + QStringLiteral("%'");
}

bool given(const TextCondition& row)
{
    return row.on && !row.text.isEmpty();
}

// The fragment of the choice `index` of a three-way row: nothing, `without`, `only`.
QString threeWay(bool on, int index, const QString& without, const QString& only)
{
    // Index 0, like any other value such as the -1 of a box without a selection, falls through to
    // no restriction.
    if (on && index == 1)
        return without;
    if (on && index == 2)
        return only;
    return QString();
}

} // namespace

QString DateRangeText(const QString& alias, const QString& name, const QDate& from, const QDate& to)
{
    // Style 23 drops the time and yields yyyy-mm-dd, whose text order is date order, so a row of
    // 2024-03-31 18:30 still meets an upper bound of 2024-03-31.
    const QString c =
        QStringLiteral("convert(nvarchar,") + alias + QLatin1Char('.') + name + QStringLiteral(",23)");
    return QStringLiteral(" and ") + c + QStringLiteral(">='") + from.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("' and ") + c + QStringLiteral("<='") + to.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("'");
}

QString DateConditionText(const QString& alias, const DateCondition& row, const char* name)
{
    return row.on ? DateRangeText(alias, QLatin1String(name), row.from, row.to) : QString();
}

QString LikeText(const QString& alias, const TextCondition& row, const char* name)
{
    if (!given(row))
        return QString();
    return QStringLiteral(" and ") + column(alias, name) + likeValue(row.text);
}

QString PayerText(const QString& alias, const TextCondition& row)
{
    if (!given(row))
        return QString();
    // In SQL "and" binds tighter than "or"; without the parentheses a linkman match would bypass
    // the conditions before it.
    return QStringLiteral(" and (") + column(alias, "companyname") + likeValue(row.text) +
           QStringLiteral(" or ") + column(alias, "linkman") + likeValue(row.text) + QStringLiteral(")");
}

QString ServiceLineText(const QList<LineTest>& tests)
{
    QString lines;
    // The tests are joined by "and" inside one exists, so a single line must pass them all; two
    // lines passing one test each do not count.
    for (const LineTest& t : tests)
        if (given(t.row))
            lines += QStringLiteral(" y.") + QLatin1String(t.column) + likeValue(t.row.text) +
                     QStringLiteral(" and");
    if (lines.isEmpty())
        return QString();
    // Removes the last "and": " y.c like '%x%' and" becomes " y.c like '%x%' ".
    lines.chop(3);
    // No alias is passed in, so the query using this fragment must name its bill table a.
    return QStringLiteral(
               " and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and (") +
           lines + QStringLiteral("))");
}

QString DepositText(const QString& alias, bool on, int index)
{
    return threeWay(on, index, QStringLiteral(" and ") + alias + QStringLiteral(".yj_amt=0"),
                    QStringLiteral(" and ") + alias + QStringLiteral(".yj_amt<>0"));
}

QString MoveOutText(const QString& alias, bool on, int index)
{
    return threeWay(on, index, QStringLiteral(" and ") + alias + QStringLiteral(".useflag=0"),
                    QStringLiteral(" and ") + alias + QStringLiteral(".useflag=1"));
}

} // namespace billlists
