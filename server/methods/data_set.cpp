#include "server/methods/data_set.h"

#include "server/store/db.h"
#include "server/store/store.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <charconv>
#include <sqlite3.h>

namespace server::methods {

namespace {

// A value the database gave as the wire carries it (an amount as a double,
// a count as an integer, a text), which toWireValue would only copy: the
// cells of a report of thousands of rows are nearly all such values.
bool isWireValue(const QVariant& value, sql::ColumnType type)
{
    switch (type) {
    case sql::ColumnType::Dec:
        return value.typeId() == QMetaType::Double && !value.isNull();
    case sql::ColumnType::Int:
        return value.typeId() == QMetaType::LongLong && !value.isNull();
    case sql::ColumnType::Text:
        return value.typeId() == QMetaType::QString && !value.isNull();
    default:
        return false;
    }
}

// Column i of the query's current row as the wire carries it.
QVariant wireValue(const QSqlQuery& q, int i, sql::ColumnType type)
{
    QVariant value = q.value(i);
    if (isWireValue(value, type))
        return value;
    return sql::toWireValue(value, type);
}

// "yyyy-mm-dd hh:mm:ss" or "yyyy-mm-dd" as PostgreSQL writes a timestamp
// or a date of our years, as the wire carries a value of `type`; nullopt
// for any other text (fractions of a second, years before Christ,
// infinity), which Qt's conversion takes.
std::optional<QDateTime> pgDateTime(std::string_view t, sql::ColumnType type)
{
    if (t.size() != 19 && t.size() != 10)
        return std::nullopt;
    const auto number = [&t](std::size_t at, std::size_t digits, int* out) {
        int v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            v = v * 10 + (t[i] - '0');
        }
        *out = v;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (t[4] != '-' || t[7] != '-' || !number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d))
        return std::nullopt;
    if (t.size() == 19 && (t[10] != ' ' || t[13] != ':' || t[16] != ':' || !number(11, 2, &h) ||
                           !number(14, 2, &mi) || !number(17, 2, &sec)))
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time = type == sql::ColumnType::Date ? QTime(0, 0) : QTime(h, mi, sec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// Cell (row, i) of PostgreSQL's rows as the wire carries a value of
// `type`: the common cells straight from their text, the rest as Qt's
// driver reads them, then converted as any value is.
QVariant pgWireValue(const store::PgRows& rows, int row, int i, sql::ColumnType type)
{
    if (rows.isNull(row, i))
        return QVariant();
    const unsigned oid = rows.type(i);
    const std::string_view t = rows.text(row, i);
    const auto whole = [&](auto* out) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *out);
        return ec == std::errc() && end == t.data() + t.size();
    };
    const bool integer = oid == store::pgtype::Int2 || oid == store::pgtype::Int4 || oid == store::pgtype::Int8;
    switch (type) {
    case sql::ColumnType::Int:
        if (qint64 v = 0; integer && whole(&v))
            return v;
        break;
    case sql::ColumnType::Dec:
        if (double v = 0; (integer || oid == store::pgtype::Numeric || oid == store::pgtype::Float4 ||
                           oid == store::pgtype::Float8) &&
                          whole(&v))
            return v;
        break;
    case sql::ColumnType::Text:
        if (oid == store::pgtype::Text || oid == store::pgtype::Varchar || oid == store::pgtype::Bpchar ||
            oid == store::pgtype::Name || oid == store::pgtype::Unknown)
            return QString::fromUtf8(t.data(), qsizetype(t.size()));
        break;
    case sql::ColumnType::DateTime:
    case sql::ColumnType::Date:
        if (oid == store::pgtype::Timestamp || oid == store::pgtype::Date)
            if (const std::optional<QDateTime> dt = pgDateTime(t, type))
                return *dt;
        break;
    case sql::ColumnType::Flag:
        if (oid == store::pgtype::Bool)
            return t == "t";
        break;
    }
    return sql::toWireValue(rows.value(row, i), type);
}

QSqlQuery run(const QSqlDatabase& db, const sql::SelectStatement& statement)
{
    return statement.freshPlan ? store::exec(db, statement) : store::execCached(db, statement);
}

int shownColumns(const sql::SelectStatement& statement)
{
    return statement.shown < 0 ? int(statement.columns.size()) : statement.shown;
}

QVector<protocol::Field> fieldsOf(const sql::SelectStatement& statement)
{
    const int shown = shownColumns(statement);
    QVector<protocol::Field> fields;
    fields.reserve(shown);
    for (int i = 0; i < shown; ++i) {
        const sql::Column& c = statement.columns[i];
        fields.append({c.name, sql::toWireType(c.type)});
    }
    return fields;
}

// The SQLite statement under `q` while it stands on its first row: Qt's
// driver steps to it in exec and hands it out at the first next(). Null on
// PostgreSQL, or with no row to read (the driver has reset the statement).
sqlite3_stmt* sqliteOnFirstRow(const QSqlQuery& q)
{
    const QVariant handle = q.result()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    return stmt && sqlite3_stmt_busy(stmt) ? stmt : nullptr;
}

// Column i of the current row as Qt's SQLite driver makes it a QVariant.
QVariant sqliteValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(stmt, i)),
                       sqlite3_column_bytes16(stmt, i) / qsizetype(sizeof(QChar)));
    }
}

// The rows of a SQLite statement standing on its first row, each value
// written from the database's own without a QVariant where the column's
// wire type is the value's (amounts, counts, texts: nearly every cell of a
// report); the rest as readDataSet converts them.
void writeSqliteRows(sqlite3_stmt* stmt, const sql::SelectStatement& statement, int shown,
                     protocol::DataSetReplyWriter& reply)
{
    for (;;) {
        reply.beginRow();
        for (int i = 0; i < shown; ++i) {
            const int storage = sqlite3_column_type(stmt, i);
            const sql::ColumnType type = statement.columns[i].type;
            if (storage == SQLITE_NULL) {
                reply.appendNull();
                continue;
            }
            if (type == sql::ColumnType::Dec && storage == SQLITE_FLOAT) {
                reply.appendDecimal(sqlite3_column_double(stmt, i));
                continue;
            }
            if (type == sql::ColumnType::Dec && storage == SQLITE_INTEGER) {
                reply.appendDecimal(double(sqlite3_column_int64(stmt, i)));
                continue;
            }
            if (type == sql::ColumnType::Int && storage == SQLITE_INTEGER) {
                reply.appendInteger(sqlite3_column_int64(stmt, i));
                continue;
            }
            if (type == sql::ColumnType::Text && storage == SQLITE_TEXT &&
                reply.appendUtf8Text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                     sqlite3_column_bytes(stmt, i)))
                continue;
            reply.append(sql::toWireValue(sqliteValue(stmt, i), type));
        }
        reply.endRow();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW) {
            sqlite3* db = sqlite3_db_handle(stmt);
            throw store::DbError(QSqlError(QStringLiteral("Unable to fetch row"),
                                           QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                           QString::number(sqlite3_extended_errcode(db))),
                                 statement.sql);
        }
    }
}

} // namespace

protocol::DataSetPayload readDataSet(const QSqlDatabase& db, const sql::SelectStatement& statement,
                                     bool withRows, PageEdges* edges, bool backwards, QVector<quint64>* marks)
{
    if (marks)
        marks->clear();
    const int shown = shownColumns(statement);
    protocol::DataSetPayload data;
    data.fields = fieldsOf(statement);
    if (!withRows)
        return data;
    if (std::optional<store::PgRows> pg = store::execRows(db, statement, statement.freshPlan)) {
        const int count = pg->rows();
        data.rows.reserve(count);
        for (int r = 0; r < count; ++r) {
            QVector<QVariant> row;
            row.reserve(shown);
            for (int i = 0; i < shown; ++i)
                row.emplaceBack(pgWireValue(*pg, r, i, statement.columns[i].type));
            data.rows.append(std::move(row));
        }
        if (count > 0) {
            if (marks)
                for (int i = int(statement.columns.size()); i < pg->columns(); ++i)
                    marks->append(pg->value(0, i).toULongLong());
            if (edges) {
                const auto keysOf = [&](int r) {
                    QVariantList keys;
                    keys.reserve(statement.orderKeys.size());
                    for (int at : statement.orderKeys)
                        keys << pg->value(r, at);
                    return keys;
                };
                edges->first = keysOf(backwards ? count - 1 : 0);
                edges->last = keysOf(backwards ? 0 : count - 1);
            }
        }
        if (backwards)
            std::reverse(data.rows.begin(), data.rows.end());
        return data;
    }
    QSqlQuery q = run(db, statement);
    const auto keysOf = [&] {
        QVariantList keys;
        keys.reserve(statement.orderKeys.size());
        for (int at : statement.orderKeys)
            keys << q.value(at);
        return keys;
    };
    while (store::nextRow(q)) {
        QVector<QVariant> row;
        row.reserve(shown);
        for (int i = 0; i < shown; ++i)
            row.emplaceBack(wireValue(q, i, statement.columns[i].type));
        data.rows.append(std::move(row));
        if (marks && data.rows.size() == 1) {
            const int width = q.record().count();
            for (int i = int(statement.columns.size()); i < width; ++i)
                marks->append(q.value(i).toULongLong());
        }
        if (edges) {
            if (data.rows.size() == 1)
                edges->first = keysOf();
            edges->last = keysOf();
        }
    }
    q.finish();
    if (backwards) {
        std::reverse(data.rows.begin(), data.rows.end());
        if (edges)
            std::swap(edges->first, edges->last);
    }
    return data;
}

QByteArray readDataSetReply(const QSqlDatabase& db, const sql::SelectStatement& statement)
{
    const int shown = shownColumns(statement);
    protocol::DataSetReplyWriter reply(fieldsOf(statement));
    QSqlQuery q = run(db, statement);
    if (sqlite3_stmt* stmt = sqliteOnFirstRow(q)) {
        writeSqliteRows(stmt, statement, shown, reply);
    } else {
        while (store::nextRow(q)) {
            reply.beginRow();
            for (int i = 0; i < shown; ++i)
                reply.append(wireValue(q, i, statement.columns[i].type));
            reply.endRow();
        }
    }
    q.finish();
    return reply.finish();
}

} // namespace server::methods
