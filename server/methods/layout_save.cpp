// AA_MutliTB, control "2": a grid's shared column layout replaced whole.
// Every client reads the server's rows of a grid name whenever there are
// any, so the old rows and the new ones must never be mixed, nor the old
// ones gone before the new ones are there: the delete and every insert run
// in one transaction, and a lost reply settles to the whole new layout or
// the old one.
//
// Arguments: 0 control ["2"], 1 header [OperatorId], 2 the delete
// ["xt_lvcfg", "gridname='<grid>'"], 3 null or the rows read, 4 the
// inserts' table and field list ["xt_lvcfg", fields], 5 [row count], 6 one
// value list per row (its gridname the grid's), 7 to 10 null. Reply
// ["", row count, ""].
//
// The rows read ([field list, one value list per row], no row: the client
// read none of the grid's rows on the server) are the grid's rows as the
// layout dialog read them. The layout is replaced only while the server
// holds just those rows in those fields, or already the ones it writes;
// otherwise another administrator saved the grid's layout since, and the
// whole copy the dialog sends would undo his change: it is refused as a
// change from an old reading.

#include "protocol/changed_since.h"
#include "server/methods/data_methods.h"
#include "server/methods/write_once.h"
#include "server/methods/write_rules.h"
#include "server/store/db.h"

#include <QRegularExpression>

namespace server::methods {

namespace {

// The grid name of "gridname='<grid>'", its quotes undoubled.
QString gridOf(const QString& where)
{
    static const QRegularExpression re(QStringLiteral("^\\s*gridname\\s*=\\s*'((?:[^']|'')*)'\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(where);
    if (!m.hasMatch())
        refuseBadRequest(messages::BadParameter, QStringLiteral("layout where ") + where.left(60));
    return m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A row's values in `fields` as one comparable text: numbers as numbers,
// texts as they are, NULL as the empty text.
QString rowKey(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values) {
        const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                            v.typeId() == QMetaType::Double;
        parts << (v.isNull() ? QString() : number ? QString::number(v.toLongLong()) : v.toString());
    }
    return parts.join(QChar(0x1f));
}

QStringList sortedKeys(const QVector<QVariantList>& rows)
{
    QStringList keys;
    for (const QVariantList& r : rows)
        keys << rowKey(r);
    keys.sort();
    return keys;
}

QJsonObject replaceLayout(Call& call)
{
    if (call.optionalArray(0).size() != 1)
        refuseBadRequest(messages::BadFormat, QStringLiteral("layout control"));
    call.requireOperator(call.array(1, 1)[0]);
    const QStringList remove = call.array(2, 2);
    const sql::Table& table = writableTable(call, remove[0], WriteMethod::Delete1);
    if (table.name.compare(QLatin1String("xt_lvcfg"), Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("layout table ") + remove[0].left(40));
    requireWriteRight(call, table, WriteMethod::Delete1);
    requireWriteRight(call, table, WriteMethod::Insert1);
    const QString grid = gridOf(remove[1]);
    for (int unused : {7, 8, 9, 10})
        if (!call.optionalArray(unused).isEmpty())
            refuseBadRequest(messages::BadFormat, QStringLiteral("argument %1 with a layout").arg(unused));

    const QStringList target = call.array(4, 2);
    if (&writableTable(call, target[0], WriteMethod::Insert1) != &table)
        refuseBadRequest(messages::BadParameter, QStringLiteral("layout insert table ") + target[0].left(40));
    const sql::Gateway& gateway = call.services.gateway;
    const QStringList columns = gateway.fieldListColumns(table.name, target[1]);
    for (const QString& c : columns)
        if (!isClientWritable(table, c))
            refuseBadRequest(messages::BadParameter, QStringLiteral("column not writable: ") + c);
    const int gridAt = int(columns.indexOf(QStringLiteral("gridname")));
    if (gridAt < 0)
        refuseBadRequest(messages::BadFormat, QStringLiteral("layout rows without a grid name"));

    const QStringList count = call.array(5, 1);
    const QStringList valueLists = call.optionalArray(6);
    if (requireInteger(count[0]) != valueLists.size())
        refuseBadRequest(
            messages::BadFormat,
            QStringLiteral("%1 layout rows for count %2").arg(valueLists.size()).arg(count[0].left(20)));
    QVector<QVariantList> rows;
    for (const QString& values : valueLists) {
        QVariantList row = gateway.parseValueList(table.name, target[1], values);
        // Rows of another grid would change a layout the delete left alone.
        if (row.value(gridAt).toString() != grid)
            refuseBadRequest(messages::BadParameter, QStringLiteral("layout row of another grid"));
        rows.append(std::move(row));
    }

    // The rows read, when sent, and the same fields of the rows written.
    const QStringList readArgument = call.optionalArray(3);
    std::optional<QStringList> readFields;
    QStringList readKeys, writtenKeys;
    if (!readArgument.isEmpty()) {
        readFields = gateway.fieldListColumns(table.name, readArgument[0]);
        QVector<QVariantList> read, written;
        for (int i = 1; i < readArgument.size(); ++i)
            read.append(gateway.parseValueList(table.name, readArgument[0], readArgument[i]));
        for (const QVariantList& row : rows) {
            QVariantList picked;
            for (const QString& f : *readFields) {
                const int at = int(columns.indexOf(f));
                picked << (at < 0 ? QVariant() : row.value(at));
            }
            written.append(picked);
        }
        readKeys = sortedKeys(read);
        writtenKeys = sortedKeys(written);
    }

    // Serialised with the account set's other writes (on PostgreSQL by the
    // lock all servers take): a grid without rows yet has no row for the
    // check's FOR UPDATE to lock, and two first saves of its layout must
    // still not both pass the check. Never RowLocks here.
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            if (readFields) {
                QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE gridname = ?")
                                  .arg(readFields->join(QStringLiteral(", ")), table.name);
                if (call.services.store.dialect() == sql::Dialect::PostgreSQL)
                    sql += QStringLiteral(" FOR UPDATE");
                QSqlQuery q = store::exec(db, sql, {grid});
                QVector<QVariantList> stored;
                while (store::nextRow(q)) {
                    QVariantList r;
                    for (int i = 0; i < readFields->size(); ++i)
                        r << q.value(i);
                    stored.append(r);
                }
                q.finish();
                const QStringList keys = sortedKeys(stored);
                if (keys != readKeys && keys != writtenKeys)
                    refuse(protocol::changedSinceRefusal(QStringLiteral("表格列配置")));
            }
            store::exec(db, gateway.remove(table.name, remove[1]));
            if (!rows.isEmpty())
                store::exec(db, gateway.insertRows(table.name, columns, rows));
        },
        [&] {
            return protocol::resultReply(QStringList{QString(), QString::number(rows.size()), QString()});
        },
        store::Store::Writers::Serialised);
}

} // namespace

QJsonObject saveSeveralTables(Call& call)
{
    const QStringList control = call.optionalArray(0);
    if (!control.isEmpty() && control[0].trimmed() == QLatin1String("2"))
        return replaceLayout(call);
    return saveStaff(call);
}

} // namespace server::methods
