/*
 * Turns a numbering rule, a bill date and a department into a bill number and keeps the stored
 * counters behind those numbers. Planning reads the rule and fixes the date part, the mark and the
 * counter's department; numbering then takes a value from that counter, composes the text and
 * writes it into a bill row that must already exist. On PostgreSQL that second step is one
 * database function call, otherwise a series of statements here. The resync rebuilds the same
 * prefixes to compare counters with stored bills, so prefix rules must stay shared by both paths.
 */
#include "server/methods/bill_numbering.h"
#include "server/methods/codes.h"

#include "server/store/db.h"
#include "server/store/store.h"

#include <tuple>

namespace server::methods::bills {

namespace {

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

bool flagValue(const QVariant& v)
{
    return sql::toWireValue(v, sql::ColumnType::Flag).toBool();
}

// Ignores case and surrounding spaces in the given name; nullptr when it is the master table of
// none of the three kinds. The loop relies on billTables knowing kinds 0 to 2.
const BillTables* tablesOfMaster(const QString& master)
{
    for (int kind = 0; kind <= 2; ++kind) {
        const BillTables* t = billTables(kind);
        if (t->master.compare(master.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

// Reads by position, so the order must match kRuleColumns.
NumberingRule ruleFromRow(const QSqlQuery& q)
{
    NumberingRule r;
    r.id = q.value(0).toLongLong();
    r.mark = q.value(1).toString();
    r.codeType = q.value(2).toString();
    r.separator = q.value(3).toString();
    r.startNo = q.value(4).toString();
    r.dateSeparator = flagValue(q.value(5));
    r.departmentLimit = flagValue(q.value(6));
    return r;
}

// The resync appends tablename after these seven columns and reads it at index 7; a column added
// here shifts that index too.
const QString kRuleColumns =
    QStringLiteral("billconfigid, billmark, codetype, separator, startno, dateseparator, departmentlimit");

// The mark of a number and the department its counter is kept for.
QPair<QString, QString> markAndDepartment(const QSqlDatabase& db, const NumberingRule& rule,
                                          const QString& departmentName)
{
    if (!rule.departmentLimit || departmentName.isEmpty())
        return {rule.mark, QString()};
    const QString departmentMark =
        store::scalar(db, QStringLiteral("SELECT billmark FROM aa_department WHERE name = ?"),
                      {departmentName})
            .toString();
    // A department without a mark of its own shares the rule's common counter. With a separate
    // counter it would produce the same numbers as the others, since nothing in the text would
    // tell them apart. With rule mark "SK" and department mark "A" the result is "SKA" and the
    // department's name.
    if (departmentMark.isEmpty())
        return {rule.mark, QString()};
    return {rule.mark + departmentMark, departmentName};
}

} // namespace

NumberingRule defaultRule(int kind)
{
    static const char* const marks[] = {"SK", "LY", "FW"};
    NumberingRule r;
    // Kinds 0, 1 and 2 become -1, -2 and -3, which keeps their counters apart from those of stored
    // rules. resyncBillCounters reverses this formula, so both must change together.
    r.id = -(kind + 1);
    r.mark = QString::fromLatin1(marks[qBound(0, kind, 2)]);
    r.codeType = QStringLiteral("年月日");
    r.separator = QStringLiteral("-");
    r.startNo = QStringLiteral("0001");
    return r;
}

QString datePart(const NumberingRule& rule, const QDate& date)
{
    const QString y = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString m = twoDigits(date.month());
    const QString d = twoDigits(date.day());
    // With separator "-", 5 March 2024 gives "2024-03-05" when the flag is set and "20240305" when
    // it is not.
    const QString j = rule.dateSeparator ? rule.separator : QString();
    const QString& t = rule.codeType;
    if (t == QStringLiteral("年"))
        return y;
    if (t == QStringLiteral("年月"))
        return y + j + m;
    if (t == QStringLiteral("月年"))
        return m + j + y;
    if (t == QStringLiteral("年月日"))
        return y + j + m + j + d;
    if (t == QStringLiteral("月日年"))
        return m + j + d + j + y;
    // Without a date part the counter's period is empty, so one counter runs on across all dates.
    return QString();
}

int counterWidth(const NumberingRule& rule)
{
    return allDigits(rule.startNo) ? int(rule.startNo.size()) : 4;
}

qint64 counterStart(const NumberingRule& rule)
{
    // Any 18 digits fit in a qint64, while 19 may not. "0100" starts at 100 with width 4.
    if (!allDigits(rule.startNo) || rule.startNo.size() > 18)
        return 1;
    return rule.startNo.toLongLong();
}

QString numberPrefix(const QString& mark, const QString& separator, const QString& period)
{
    // An empty period drops its separator as well: "SK-" rather than "SK--".
    return period.isEmpty() ? mark + separator : mark + separator + period + separator;
}

QString composeNumber(const QString& mark, const QString& separator, const QString& period, qint64 counter,
                      int width)
{
    return numberPrefix(mark, separator, period) +
           QString::number(counter).rightJustified(width, QLatin1Char('0'));
}

NumberingRule readRule(const QSqlDatabase& db, const BillTables& tables)
{
    QSqlQuery q = store::execCached(db, {QStringLiteral("SELECT %1 FROM xt_billconfig WHERE tablename = ? "
                                                        "ORDER BY billconfigid LIMIT 1")
                                             .arg(kRuleColumns),
                                         {tables.master}});
    // A kept statement that is not run to its end would hold the
    // transaction open: every one of them is finished after its row.
    const NumberingRule rule = q.next() ? ruleFromRow(q) : defaultRule(tables.kind);
    q.finish();
    return rule;
}

NumberPlan planBillNumber(const QSqlDatabase& db, const BillTables& tables, const QDate& billDate,
                          const QString& departmentName)
{
    NumberPlan plan;
    plan.rule = readRule(db, tables);
    // The period comes from the bill's own date, so a backdated bill counts in the series of that
    // earlier date.
    plan.period = datePart(plan.rule, billDate);
    std::tie(plan.mark, plan.counterDepartment) = markAndDepartment(db, plan.rule, departmentName);
    return plan;
}

QString numberNewBill(const QSqlDatabase& db, sql::Dialect dialect, const BillTables& tables,
                      const NumberPlan& plan, qint64 billId, const QString& operatorName)
{
    // A null QString binds as NULL; the counter's key columns hold texts.
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    // The order follows the counter's three key columns; the function call, the insert and the
    // later update all rely on it.
    const QVariantList key{plan.rule.id, text(plan.period), text(plan.counterDepartment)};
    const qint64 start = counterStart(plan.rule);
    const int width = counterWidth(plan.rule);

    if (dialect == sql::Dialect::PostgreSQL) {
        QSqlQuery q = store::execCached(
            db, {QStringLiteral("SELECT lishu_number_bill(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 QVariantList{tables.master, tables.masterKey, billId} + key +
                     QVariantList{start, numberPrefix(plan.mark, plan.rule.separator, plan.period), width,
                                  tables.logFlag, operatorName, nowValue(dialect), logtext::Added}});
        const QString number = q.next() ? q.value(0).toString() : QString();
        q.finish();
        // Throwing here makes the save fail instead of storing a bill without a number.
        if (number.isEmpty())
            throw store::DbError(QStringLiteral("lishu_number_bill returned no number"));
        return number;
    }

    // One statement takes the counter's next value, or its first.
    QSqlQuery q = store::execCached(
        db,
        {QStringLiteral(
             "INSERT INTO xt_billcounter (billconfigid, period, departmentname, lastno) VALUES (?, ?, ?, ?) "
             "ON CONFLICT (billconfigid, period, departmentname) DO UPDATE SET lastno = "
             "max(xt_billcounter.lastno + 1, excluded.lastno) RETURNING lastno"),
         key + QVariantList{start}});
    // The statement stores the start value for a new counter and otherwise the larger of last + 1
    // and start: after 7 with start 1 it gives 8, but with start raised to 100 it gives 100.
    const qint64 taken = q.next() ? q.value(0).toLongLong() : start;
    q.finish();

    const QString exists = QStringLiteral("SELECT 1 FROM %1 WHERE billcode = ? LIMIT 1").arg(tables.master);
    qint64 counter = taken;
    QString number = composeNumber(plan.mark, plan.rule.separator, plan.period, counter, width);
    auto isTaken = [&](const QString& candidate) {
        QSqlQuery e = store::execCached(db, {exists, {candidate}});
        const bool found = e.next();
        e.finish();
        return found;
    };
    // If 0008 was taken from the counter but 0008 and 0009 are already stored, this ends at 0010.
    // The new bill's own row cannot match, as it still holds its temporary "#" code.
    while (isTaken(number))
        number = composeNumber(plan.mark, plan.rule.separator, plan.period, ++counter, width);
    // Without this the next save would step through the same occupied numbers again.
    if (counter != taken)
        store::exec(
            db,
            QStringLiteral("UPDATE xt_billcounter SET lastno = ? WHERE billconfigid = ? AND period = ? "
                           "AND departmentname = ?"),
            QVariantList{counter} + key);
    store::exec(
        db, QStringLiteral("UPDATE %1 SET billcode = ? WHERE %2 = ?").arg(tables.master, tables.masterKey),
        {number, billId});
    writeBillLog(db, dialect, billId, tables.logFlag, number, operatorName, logtext::Added);
    return number;
}

void resyncBillCounters(const QSqlDatabase& db)
{
    struct Counter
    {
        qint64 ruleId;
        QString period;
        QString department;
        qint64 lastNo;
    };
    // The counters are copied out first, so the query over the table is gone before its rows are
    // updated.
    QVector<Counter> counters;
    {
        QSqlQuery q =
            store::exec(db, QStringLiteral("SELECT billconfigid, period, departmentname, lastno FROM "
                                           "xt_billcounter"));
        while (store::nextRow(q))
            counters.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toLongLong()});
    }
    for (const Counter& c : counters) {
        NumberingRule rule;
        const BillTables* tables = nullptr;
        if (c.ruleId < 0) {
            // Reverses the id made in defaultRule: -3 gives kind 2.
            tables = billTables(int(-c.ruleId - 1));
            if (tables)
                rule = defaultRule(tables->kind);
        } else {
            QSqlQuery q =
                store::exec(db,
                            QStringLiteral("SELECT %1, tablename FROM xt_billconfig WHERE billconfigid = ?")
                                .arg(kRuleColumns),
                            {c.ruleId});
            if (q.next()) {
                rule = ruleFromRow(q);
                tables = tablesOfMaster(q.value(7).toString());
            }
        }
        // A counter whose rule row is gone, or whose rule names no known bill table, is left as it
        // is.
        if (!tables)
            continue;
        // The mark follows the rule and department as stored now, not as they were when the
        // counter was created.
        const QString mark = markAndDepartment(db, rule, c.department).first;
        const QString prefix = numberPrefix(mark, rule.separator, c.period);
        qint64 highest = c.lastNo;
        QSqlQuery q = store::exec(
            db,
            QStringLiteral("SELECT billcode FROM %1 WHERE substr(billcode, 1, ?) = ?").arg(tables->master),
            {qint64(prefix.size()), prefix});
        while (store::nextRow(q)) {
            const QString rest = q.value(0).toString().mid(prefix.size());
            // After prefix "SK-20240305-" the code "SK-20240305-0012" counts as 12. Codes with
            // other characters after the prefix are passed over, as are those with more than 18
            // digits, which could overflow.
            if (allDigits(rest) && rest.size() <= 18)
                highest = qMax(highest, rest.toLongLong());
        }
        if (highest > c.lastNo)
            store::exec(
                db,
                QStringLiteral("UPDATE xt_billcounter SET lastno = ? WHERE billconfigid = ? AND period = ? "
                               "AND departmentname = ?"),
                {highest, c.ruleId, c.period, c.department});
    }
}

} // namespace server::methods::bills
