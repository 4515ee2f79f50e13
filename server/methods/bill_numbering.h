#pragma once
// Bill numbers made by the server for a bill saved without one, by the
// numbering rule of its kind (xt_billconfig): mark, date part, separators
// and a zero-padded counter, so that the first number of a day equals the
// sample the settings window shows ("SK-20240305-0001").
//
// The counters live in xt_billcounter, one per rule, date part and (with
// numbering per department) department; they advance inside the saving
// transaction, so a refused or failed save takes no number.

#include "server/methods/bill_common.h"

#include <QDate>

namespace server::methods::bills {

struct NumberingRule
{
    qint64 id = 0;    // billconfigid; negative for the built-in rule of a kind without a row
    QString mark;     // 单据代号
    QString codeType; // 年, 年月, 月年, 年月日, 月日年, 自定义
    QString separator;
    QString startNo; // "0001": the counter's first value and width
    bool dateSeparator = false;
    bool departmentLimit = false;
};

// The rule used when xt_billconfig has no row for a kind: SK, LY or FW,
// 年月日, "-", "0001".
NumberingRule defaultRule(int kind);

// The date part of a number ("" for 自定义 and unknown kinds).
QString datePart(const NumberingRule& rule, const QDate& date);
// Width and first value of the counter (the length and value of startno;
// 4 and 1 when startno is not a number).
int counterWidth(const NumberingRule& rule);
qint64 counterStart(const NumberingRule& rule);
// mark + separator + (date part + separator): what every number of one
// counter starts with.
QString numberPrefix(const QString& mark, const QString& separator, const QString& period);
// The prefix, then the counter padded to `width`; digits beyond the width
// are kept.
QString composeNumber(const QString& mark, const QString& separator, const QString& period, qint64 counter,
                      int width);

// The rule of a kind of bill as stored (the default when no row names its table).
NumberingRule readRule(const QSqlDatabase& db, const BillTables& tables);

// What a number of a bill of this kind, dated `billDate`, of department
// `departmentName` is made of: the rule, the date part, the mark (with the
// department's mark when the rule numbers per department) and whose
// counter it takes. Read before the save's transaction.
struct NumberPlan
{
    NumberingRule rule;
    QString period;
    QString mark;
    QString counterDepartment; // "" unless the rule numbers per department
};
NumberPlan planBillNumber(const QSqlDatabase& db, const BillTables& tables, const QDate& billDate,
                          const QString& departmentName);

// Takes the next number of the plan's counter, skipping numbers the bill
// table already holds, writes it into new bill `billId`'s code and logs the
// bill's addition under it. The last step of the save's transaction: from
// here to the commit the counter's row is locked, and every other save of
// the same counter waits.
QString numberNewBill(const QSqlDatabase& db, sql::Dialect dialect, const BillTables& tables,
                      const NumberPlan& plan, qint64 billId, const QString& operatorName);

// Moves every bill counter up to the highest number stored under it, so
// that numbers imported or typed by hand are not offered again. Never
// moves a counter back.
void resyncBillCounters(const QSqlDatabase& db);

} // namespace server::methods::bills
