#include "server/methods/data_set.h"

#include "server/store/store.h"

namespace server::methods {

protocol::DataSetPayload readDataSet(const QSqlDatabase& db, const sql::SelectStatement& statement,
                                     bool withRows)
{
    protocol::DataSetPayload data;
    data.fields.reserve(statement.columns.size());
    for (const sql::Column& c : statement.columns)
        data.fields.append({c.name, sql::toWireType(c.type)});
    if (!withRows)
        return data;
    QSqlQuery q = store::execCached(db, statement);
    const int n = int(statement.columns.size());
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = sql::toWireValue(q.value(i), statement.columns[i].type);
        data.rows.append(std::move(row));
    }
    q.finish();
    return data;
}

} // namespace server::methods
