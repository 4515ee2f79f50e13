#pragma once
// The condition fragments the "高级查询" dialogs and the report panels write
// alike, without widgets. Every fragment begins with " and " and names its
// column over the given alias; a row that is not ticked, or a ticked text
// row with an empty text, adds nothing. A typed text enters a LIKE between
// "%" signs with its quotes doubled and nothing else changed (untrimmed;
// "%" and "_" stay wildcards). Date ranges compare the "yyyy-mm-dd" text of
// the column, both bounds inclusive.

#include <QDate>
#include <QList>
#include <QString>

namespace billlists {

struct TextCondition
{
    bool on = false;
    QString text;
};

struct DateCondition
{
    bool on = false;
    QDate from;
    QDate to;
};

// " and convert(nvarchar,<alias>.<column>,23)>='from' and ...<='to'".
QString DateRangeText(const QString& alias, const QString& column, const QDate& from, const QDate& to);
// The range of a ticked date row.
QString DateConditionText(const QString& alias, const DateCondition& row, const char* column);
// " and <alias>.<column> like '%text%'".
QString LikeText(const QString& alias, const TextCondition& row, const char* column);
// The payer matches the paying unit or its contact.
QString PayerText(const QString& alias, const TextCondition& row);

// A test on the lines of a service bill: its column in ss_servicedetail.
struct LineTest
{
    TextCondition row;
    const char* column;
};
// The bills with at least one line passing every ticked test:
// " and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid
// and (...))"; empty when no test is ticked.
QString ServiceLineText(const QList<LineTest>& tests);

// The deposit and move-out rows of a receipt (0 包含: nothing, 1 不含, 2
// 只含), over the receipt's own columns yj_amt and useflag.
QString DepositText(const QString& alias, bool on, int index);
QString MoveOutText(const QString& alias, bool on, int index);

} // namespace billlists
