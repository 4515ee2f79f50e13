/*
 * Decides whether a change made from an old reading may still be stored. parseReadValues turns the
 * editor's text of values read into assignments and turns away those that cannot be compared;
 * requireUnchangedSinceRead then fetches the same columns of the row and sets each against the
 * value read and the value about to be written. Both comparisons go through sameValue, which first
 * brings its two sides to one form with asRead. The second step relies on the first: it must get
 * the same table and assignments that the values were parsed with.
 */
#include "server/methods/read_check.h"

#include "protocol/changed_since.h"
#include "server/store/db.h"

#include <QHash>
#include <cmath>

namespace server::methods {

namespace {

// A value as an editor reads it: what a NULL shows as, and nothing finer
// than the column keeps (PostgreSQL's numeric(18,4)).
QVariant asRead(const QVariant& value, sql::ColumnType type)
{
    const QVariant v = sql::toWireValue(value, type);
    switch (type) {
    case sql::ColumnType::Text:
        return v.isNull() ? QString() : v.toString();
    case sql::ColumnType::Int:
        return v.isNull() ? qint64(0) : v.toLongLong();
    case sql::ColumnType::Dec:
        // Scaled to whole ten-thousandths, so that equality is tested on integers and not on
        // doubles: 1300 and 1300.00 both become 13000000, and 0.1 + 0.2 becomes 3000 just as 0.3
        // does.
        return v.isNull() ? qint64(0) : qint64(std::llround(v.toDouble() * 10000));
    case sql::ColumnType::Flag:
        return !v.isNull() && v.toBool();
    case sql::ColumnType::Date:
        return v.isNull() ? QVariant() : QVariant(v.toDateTime().date());
    case sql::ColumnType::DateTime:
        return v;
    }
    return v;
}

bool sameValue(const QVariant& a, const QVariant& b, sql::ColumnType type)
{
    const QVariant x = asRead(a, type), y = asRead(b, type);
    // asRead has already turned NULL numbers and flags into 0 and false, so this does not decide
    // for them. A missing date matches only another missing date.
    if (x.isNull() || y.isNull())
        return x.isNull() == y.isNull();
    switch (type) {
    case sql::ColumnType::Text:
        return x.toString() == y.toString();
    case sql::ColumnType::Int:
    case sql::ColumnType::Dec:
        return x.toLongLong() == y.toLongLong();
    case sql::ColumnType::Flag:
        return x.toBool() == y.toBool();
    case sql::ColumnType::Date:
        return x.toDate() == y.toDate();
    case sql::ColumnType::DateTime:
        return x.toDateTime() == y.toDateTime();
    }
    return false;
}

// NULL is told by the kind, so the value field is not consulted for it. An Increment has no final
// value to compare, which is why parseReadValues refuses it on either side.
QVariant assigned(const sql::Assignment& a)
{
    return a.kind == sql::Assignment::Kind::Null ? QVariant() : a.value;
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged;
// null means the column is not being set.
const sql::Assignment* assignmentOf(const QVector<sql::Assignment>& assignments, const QString& column)
{
    for (const sql::Assignment& a : assignments)
        if (a.column.compare(column, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

} // namespace

QVector<sql::Assignment> parseReadValues(const sql::Gateway& gateway, const sql::Table& table,
                                         const QString& text, const QVector<sql::Assignment>& assignments)
{
    if (text.trimmed().isEmpty())
        return {};
    const QVector<sql::Assignment> read = gateway.parseSetList(table.name, text);
    QStringList seen;
    for (const sql::Assignment& r : read) {
        const sql::Assignment* a = assignmentOf(assignments, r.column);
        // The null test on a must come before its kind is read. With fz_amt being set to 1400,
        // "fz_amt=1300" passes, while "fz_amt=1300,FZ_AMT=1300" is refused at its second entry,
        // since names match in any case.
        if (r.kind == sql::Assignment::Kind::Increment || !a || a->kind == sql::Assignment::Kind::Increment ||
            seen.contains(r.column, Qt::CaseInsensitive))
            refuseBadRequest(messages::BadParameter, QStringLiteral("read value of ") + r.column);
        seen << r.column;
    }
    return read;
}

void requireUnchangedSinceRead(const QSqlDatabase& db, sql::Dialect dialect, const sql::Table& table,
                               qint64 id, const QVector<sql::Assignment>& read,
                               const QVector<sql::Assignment>& assignments)
{
    // With nothing to compare no query runs, so a deleted row goes unnoticed here.
    if (read.isEmpty())
        return;
    QStringList columns;
    // Columns are selected in the order of the values read, so result column i belongs to read[i]
    // in the loop below.
    for (const sql::Assignment& r : read)
        columns << table.column(r.column)->name;
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(columns.join(QStringLiteral(", ")), table.name, table.key);
    if (dialect == sql::Dialect::PostgreSQL)
        sql += QStringLiteral(" FOR UPDATE");
    QSqlQuery q = store::exec(db, sql, {id});
    if (!store::nextRow(q))
        refuse(messages::NotFound);
    for (int i = 0; i < read.size(); ++i) {
        const sql::Column* column = table.column(read[i].column);
        const QVariant stored = q.value(i);
        // If the editor read 1300 and writes 1400, a stored 1300 or 1400 passes and a stored 1350
        // is refused.
        if (sameValue(stored, assigned(read[i]), column->type))
            continue;
        // Another operator wrote what this one writes: nothing of his is lost.
        if (sameValue(stored, assigned(*assignmentOf(assignments, read[i].column)), column->type))
            continue;
        refuse(changedSinceMessage(table.name));
    }
}

QString changedSinceMessage(const QString& table)
{
    static const QHash<QString, QString> records{
        {QStringLiteral("aa_adr"), QStringLiteral("房间资料")},
        {QStringLiteral("aa_company"), QStringLiteral("单位资料")},
        {QStringLiteral("aa_goods"), QStringLiteral("项目资料")},
        {QStringLiteral("aa_goodstype"), QStringLiteral("分类资料")},
        {QStringLiteral("aa_staff"), QStringLiteral("员工资料")},
        {QStringLiteral("aa_department"), QStringLiteral("部门资料")},
        {QStringLiteral("aa_unit"), QStringLiteral("项目单位")},
        {QStringLiteral("aa_chargetype"), QStringLiteral("收款方式")},
        {QStringLiteral("aa_remark"), QStringLiteral("单据备注")},
        {QStringLiteral("aa_phrase"), QStringLiteral("常用短信")},
        {QStringLiteral("xt_accountset"), QStringLiteral("系统设置")},
        {QStringLiteral("xt_billconfig"), QStringLiteral("编号配置")},
        {QStringLiteral("oa_smsconfig"), QStringLiteral("短信参数")},
        {QStringLiteral("oa_callboard"), QStringLiteral("公告")},
    };
    // The keys above must stay in lower case, because the table name is lowered before the lookup;
    // a table not listed gets the general word.
    return protocol::changedSinceRefusal(records.value(table.toLower(), QStringLiteral("数据")));
}

} // namespace server::methods
