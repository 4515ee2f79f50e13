#include "server/methods/data_set.h"

#include "server/store/db.h"
#include "server/store/store.h"

#include <algorithm>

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

} // namespace

protocol::DataSetPayload readDataSet(const QSqlDatabase& db, const sql::SelectStatement& statement,
                                     bool withRows, PageEdges* edges, bool backwards)
{
    const int shown = shownColumns(statement);
    protocol::DataSetPayload data;
    data.fields = fieldsOf(statement);
    if (!withRows)
        return data;
    QSqlQuery q = run(db, statement);
    const auto keysOf = [&] {
        QVariantList keys;
        keys.reserve(statement.orderKeys.size());
        for (int at : statement.orderKeys)
            keys << q.value(at);
        return keys;
    };
    while (q.next()) {
        QVector<QVariant> row;
        row.reserve(shown);
        for (int i = 0; i < shown; ++i)
            row.emplaceBack(wireValue(q, i, statement.columns[i].type));
        data.rows.append(std::move(row));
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
    while (q.next()) {
        reply.beginRow();
        for (int i = 0; i < shown; ++i)
            reply.append(wireValue(q, i, statement.columns[i].type));
        reply.endRow();
    }
    q.finish();
    return reply.finish();
}

} // namespace server::methods
