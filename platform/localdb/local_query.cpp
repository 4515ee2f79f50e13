/*
 * Runs SQL on a local SQLite file, loads the result into the data set and writes edited rows
 * straight back to the file. Each operation opens its own connection, and failures are raised as
 * DataSetError. Open fills the set; after an edit made through the base class, Post or Delete
 * changes the file first, then the rows in memory, and finally empties the change log. Writing
 * back needs a statement whose table can be read from its text, and rows are found again by their
 * loaded values.
 */
#include "platform/localdb/local_query.h"

#include "platform/localdb/sqlite_connection.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace localdb {

using dataset::DataSetError;
using dataset::FieldType;

namespace {

// Whatever is neither a number nor a flag becomes a text field, dates and blobs included.
FieldType typeOf(const QSqlField& field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Decimal;
    case QMetaType::Bool:
        return FieldType::Flag;
    default:
        return FieldType::Text;
    }
}

// Names cannot be bound as parameters, so they are quoted into the statement; a"b becomes "a""b".
QString quoteName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Prepares, binds and runs one statement; a failure names the statement.
void run(QSqlQuery& q, const QString& sql, const QVariantList& params)
{
    const auto fail = [&] {
        throw DataSetError(QStringLiteral("本地数据库操作失败：%1（%2）").arg(q.lastError().text(), sql));
    };
    if (!q.prepare(sql))
        fail();
    // Positions count from 0 in the order of the "?" marks, so callers must append values in the
    // order their marks stand in the text.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        fail();
}

} // namespace

void LocalQuery::setSQL(const QString& sql, const QVariantList& params)
{
    m_sql = QStringList{sql};
    m_params = params;
}

// The parameters go too, so that values of an old statement do not reach one built up with addSQL.
void LocalQuery::clearSQL()
{
    m_sql.clear();
    m_params.clear();
}

void LocalQuery::addSQL(const QString& line)
{
    m_sql.append(line);
}

// Only "where" or "order" may follow the table name: "select * from t where a=1" gives t, while a
// join, an alias or a list of tables gives the empty text and so makes the query read-only. What
// comes after "where" or "order" is not examined.
QString LocalQuery::tableName() const
{
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s+.+?\\s+from\\s+\"?([A-Za-z_][A-Za-z0-9_"
                                                      "]*)\"?(\\s+(where|order)\\b.*)?\\s*;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(SQLText());
    return m.hasMatch() ? m.captured(1) : QString();
}

QString LocalQuery::writableTable() const
{
    const QString table = tableName();
    if (table.isEmpty())
        throw DataSetError(QStringLiteral("该查询不能修改：%1").arg(SQLText()));
    return table;
}

void LocalQuery::Open()
{
    Close();
    const QString sql = SQLText();
    SqliteConnection conn(m_file, true);
    if (!conn.isOpen())
        throw DataSetError(conn.errorText());
    // Rows are gathered here and handed to assign once all are read, so a failing statement leaves
    // no half-filled set.
    protocol::DataSetPayload data;
    {
        QSqlQuery q(conn.database());
        // Must be set before the statement runs; the rows are read once, front to back, so Qt need
        // not cache them.
        q.setForwardOnly(true);
        run(q, sql, m_params);
        // Taken from the query, not from a row, so an empty result still has its fields.
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            data.fields.append(protocol::Field{rec.fieldName(i), typeOf(rec.field(i))});
        while (q.next()) {
            QVector<QVariant> row(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                row[i] = q.value(i);
            data.rows.append(row);
        }
    }
    assign(std::move(data));
}

// Rows already loaded stay as they are, even if the statement changes their table; Open reads them
// anew.
int LocalQuery::ExecSQL()
{
    const QString sql = SQLText();
    SqliteConnection conn(m_file, true);
    if (!conn.isOpen())
        throw DataSetError(conn.errorText());
    QSqlQuery q(conn.database());
    run(q, sql, m_params);
    return q.numRowsAffected();
}

// The callback runs after the statement and before the commit, and its answer decides: true
// commits, false rolls back and returns false, an exception rolls back and passes on. A failed
// commit raises an error after the callback has run, and a rollback covers only this connection's
// changes, not what the callback did elsewhere.
bool LocalQuery::ExecSQLWith(const std::function<bool()>& alongside)
{
    const QString sql = SQLText();
    SqliteConnection conn(m_file, true);
    if (!conn.isOpen())
        throw DataSetError(conn.errorText());
    QSqlDatabase db = conn.database();
    const auto fail = [&](const QString& step) {
        throw DataSetError(QStringLiteral("本地数据库操作失败：%1（%2）").arg(db.lastError().text(), step));
    };
    if (!db.transaction())
        fail(QStringLiteral("begin"));
    try {
        {
            // The block ends the query before the commit or rollback, since an unfinished
            // statement can hinder SQLite in closing a transaction.
            QSqlQuery q(db);
            run(q, sql, m_params);
        }
        if (!alongside()) {
            db.rollback();
            return false;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        db.rollback();
        fail(QStringLiteral("commit"));
    }
    return true;
}

QVariant LocalQuery::storedValue(int field, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    switch (fieldDef(field).type) {
    case FieldType::Flag:
        // Yes/no columns keep the stored form of the original files: -1 for
        // yes, so that "order by defaultstyle asc" lists the defaults first.
        return value.toBool() ? -1 : 0;
    case FieldType::DateTime:
        return protocol::formatDateTime(value.toDateTime());
    default:
        return value;
    }
}

// Finds a row by every value it was read with, as a table without a key
// column has to be found; "is" also matches nulls.
QString LocalQuery::rowCondition(const QVector<QVariant>& row, QVariantList& params) const
{
    // Values are added behind those already in params, because in an update the "set" marks come
    // first. Fields a and b give: "a" is ? and "b" is ?.
    QStringList parts;
    for (int i = 0; i < FieldCount(); ++i) {
        parts.append(quoteName(fieldDef(i).name) + QStringLiteral(" is ?"));
        const QVariant v = row.value(i);
        // Compared in the form in which it is stored: a flag that reads true is looked for as -1.
        params.append(v.isNull() || !v.isValid() ? QVariant(QMetaType(QMetaType::QString))
                                                 : storedValue(i, v));
    }
    return parts.join(QStringLiteral(" and "));
}

// The file is written before the base class posts, so an error raised on the way leaves the set in
// its edit or insert state with the entered values.
void LocalQuery::Post()
{
    requireActive();
    if (state() != State::Edit && state() != State::Insert)
        return;
    const QString table = writableTable();

    SqliteConnection conn(m_file, true);
    if (!conn.isOpen())
        throw DataSetError(conn.errorText());
    QSqlQuery q(conn.database());
    const QVector<QVariant> after = currentRow();

    if (state() == State::Insert) {
        QStringList names, marks;
        QVariantList params;
        for (int i = 0; i < FieldCount(); ++i) {
            if (after.value(i).isNull() || !after.value(i).isValid())
                continue; // left to the column's default
            names.append(quoteName(fieldDef(i).name));
            marks.append(QStringLiteral("?"));
            params.append(storedValue(i, after.value(i)));
        }
        // SQLite accepts no empty column list, hence the separate form for a row with nothing
        // filled in. With only a filled in, the text is: insert into "t" ("a") values (?).
        const QString sql =
            names.isEmpty()
                ? QStringLiteral("insert into %1 default values").arg(quoteName(table))
                : QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(quoteName(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        run(q, sql, params);
        // Read the stored row back: the key and the column defaults are the file's.
        const QVariant rowid = q.lastInsertId();
        QStringList cols;
        for (int i = 0; i < FieldCount(); ++i)
            cols.append(quoteName(fieldDef(i).name));
        QSqlQuery back(conn.database());
        const QString sel = QStringLiteral("select %1 from %2 where rowid=?")
                                .arg(cols.join(QLatin1Char(',')), quoteName(table));
        // The insert has already succeeded here, so a failed read-back raises nothing and the row
        // keeps the entered values. The fields are set before DataSet::Post, while the set still
        // takes writes.
        if (back.prepare(sel)) {
            back.bindValue(0, rowid);
            if (back.exec() && back.next())
                for (int i = 0; i < FieldCount(); ++i)
                    setFieldValue(i, back.value(i));
        }
    } else {
        QVector<QVariant> before(FieldCount());
        // The row before the edit, to compare with and to find it by. RecNo counts from 1 and
        // valueAt from 0, so record 3 is row 2.
        for (int i = 0; i < FieldCount(); ++i)
            before[i] = valueAt(RecNo() - 1, i);
        QStringList sets;
        QVariantList params;
        for (int i = 0; i < FieldCount(); ++i) {
            const QVariant a = before.value(i), b = after.value(i);
            const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
            // Unchanged means both null, or neither null and equal; going from null to an empty
            // text is a change and is written.
            if (an == bn && (an || a == b))
                continue;
            sets.append(quoteName(fieldDef(i).name) + QStringLiteral("=?"));
            params.append(storedValue(i, b));
        }
        if (!sets.isEmpty()) {
            const QString cond = rowCondition(before, params);
            // With fields a and b, where b goes from 1 to 2, the values are 2, then the old a,
            // then 1. The inner select with "limit 1" keeps the update to one row even when
            // several rows are identical.
            const QString sql =
                QStringLiteral("update %1 set %2 where rowid=(select rowid from %1 where %3 limit 1)")
                    .arg(quoteName(table), sets.join(QLatin1Char(',')), cond);
            run(q, sql, params);
        }
    }
    DataSet::Post();
    // The file holds the row now, so it must count as loaded; otherwise CancelUpdates would take
    // back in memory what is already saved.
    MergeChangeLog();
}

void LocalQuery::Delete()
{
    requireActive();
    // A row still being inserted is not in the file yet, so dropping it is enough.
    if (state() == State::Insert) {
        Cancel();
        return;
    }
    // The edit is dropped first, so that the condition is built from the loaded values and not
    // from unsaved ones.
    if (state() == State::Edit)
        Cancel();
    if (IsEmpty())
        throw DataSetError(QStringLiteral("数据集中没有记录，不能删除！"));
    const QString table = writableTable();
    SqliteConnection conn(m_file, true);
    if (!conn.isOpen())
        throw DataSetError(conn.errorText());
    QSqlQuery q(conn.database());
    QVariantList params;
    const QString cond = rowCondition(currentRow(), params);
    // Among identical rows just one goes, matching the single row removed from memory below.
    const QString sql = QStringLiteral("delete from %1 where rowid=(select rowid from %1 where %2 limit 1)")
                            .arg(quoteName(table), cond);
    run(q, sql, params);
    DataSet::Delete();
    MergeChangeLog();
}

} // namespace localdb
