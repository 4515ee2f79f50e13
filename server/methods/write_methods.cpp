// The generic writes of master data, dictionaries, layouts and settings:
// AA_Insert1, AA_Insert2 (numbered records), AA_Update1 and AA_Delete1.
// Each runs in one transaction: the duplicate checks, the reference checks
// and the write itself see the same data, and a refusal leaves nothing
// behind.

#include "server/methods/codes.h"
#include "server/methods/read_check.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/methods/write_rules.h"
#include "server/store/db.h"

#include <QRegularExpression>

namespace server::methods {

namespace {

using sql::Gateway;

qint64 insertedId(QSqlQuery& q)
{
    // An insert that returns a row carries the key in its first column; otherwise the driver's
    // last insert id is used.
    if (q.next())
        return q.value(0).toLongLong();
    return q.lastInsertId().toLongLong();
}

// Keys of (at most two) rows that match a duplicate-check where.
QList<qint64> matchingKeys(const Call& call, const QSqlDatabase& db, const sql::Table& table,
                           const QString& where)
{
    // The client's condition goes through the gateway's select and is not pasted into SQL here.
    // Two keys are enough: update1 exempts at most one row, so of two matches at least one is a
    // clash.
    Gateway::ReadRequest r;
    r.table = table.name;
    r.fields = table.key;
    r.where = where;
    r.limit = 2;
    r.administrator = true;
    const sql::SelectStatement st = call.services.gateway.select(r);
    QSqlQuery q = store::exec(db, st);
    QList<qint64> keys;
    while (store::nextRow(q))
        keys << q.value(0).toLongLong();
    return keys;
}

// Whether another row than `exceptId` holds `value` in `column`.
bool valueTaken(const Call& call, const QSqlDatabase& db, const sql::Table& table, const QString& column,
                const QVariant& value, qint64 exceptId)
{
    // Null clashes with nothing, so several rows may leave a unique column unset.
    if (value.isNull())
        return false;
    // For the value A101 and exceptId 7 the condition is column='A101' and key<>7. Inserts pass 0,
    // which adds no exception.
    QString where = column + u'=' + quoteText(value.toString());
    if (exceptId > 0)
        where += QStringLiteral(" and %1<>%2").arg(table.key).arg(exceptId);
    QSqlQuery q = store::exec(db, call.services.gateway.exists(table.name, where));
    return q.next();
}

// The column a client's duplicate check tests ("tablecode='A101'" → tablecode).
QString checkedColumn(const QString& where)
{
    // An opening parenthesis and a table prefix are skipped: "(a.TableCode = 'A101')" gives
    // tablecode. A condition of another form gives an empty string, and update1 then answers with
    // its general text.
    static const QRegularExpression re(QStringLiteral("^\\s*\\(?\\s*(?:\\w+\\.)?(\\w+)\\s*="));
    const auto m = re.match(where);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

int columnIndex(const QStringList& columns, const QString& name)
{
    // Compares without regard to case, and returns the first position or -1, which callers must
    // test before indexing.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void requireWritableColumns(const sql::Table& table, const QStringList& columns)
{
    // The first column that may not be written refuses the whole request, before the transaction
    // starts.
    for (const QString& c : columns)
        if (!isClientWritable(table, c))
            refuseBadRequest(messages::BadParameter, QStringLiteral("column not writable: ") + c);
}

const QString kCodeTaken = QStringLiteral("编号已存在，请重新输入！");
const QString kNameTaken = QStringLiteral("名称已存在，请重新输入！");

} // namespace

QJsonObject insert1(Call& call)
{
    const QStringList req = call.array(0, 6);
    // The table name the client sent is resolved here, and from then on the table's own name and
    // key are used.
    const sql::Table& table = writableTable(call, req[0], WriteMethod::Insert1);
    if (req[5].trimmed().compare(table.key, Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("key column ") + req[5].left(40));
    requireWriteRight(call, table, WriteMethod::Insert1);

    const Gateway& gateway = call.services.gateway;
    const QStringList columns = gateway.fieldListColumns(table.name, req[1]);
    requireWritableColumns(table, columns);
    const QVariantList values = gateway.parseValueList(table.name, req[1], req[2]);
    // The caption is the client's word for the duplicate field and is cut to 50 characters: 名称
    // gives 名称已存在，请重新输入！, none gives the general text.
    const QString caption = req[4].trimmed().left(50);
    const QString duplicate =
        caption.isEmpty() ? QStringLiteral("数据已存在！") : caption + QStringLiteral("已存在，请重新输入！");

    qint64 id = 0;
    // A function, not a finished object: the id is known only once the insert has run, and a reply
    // built here would carry 0.
    const auto reply = [&] { return protocol::resultReply(QStringList{QString(), QString::number(id)}); };
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // The client's own duplicate condition is optional. The unique rules below apply
            // whether or not it was sent.
            if (!req[3].trimmed().isEmpty() && !matchingKeys(call, db, table, req[3]).isEmpty())
                refuse(duplicate);
            for (const UniqueRule& rule : uniqueRules(table.name)) {
                // A rule whose column was not sent is passed over, and so is a position for which
                // there is no value.
                const int i = columnIndex(columns, rule.column);
                if (i >= 0 && i < values.size() && valueTaken(call, db, table, rule.column, values[i], 0))
                    refuse(duplicate);
            }
            QSqlQuery q = store::exec(db, gateway.insert(table.name, req[1], req[2]));
            id = insertedId(q);
        },
        reply);
}

QJsonObject insert2(Call& call)
{
    const QStringList req = call.array(0, 9);
    const sql::Table& table = writableTable(call, req[0], WriteMethod::Insert2);
    if (req[5].trimmed().compare(table.key, Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("key column ") + req[5].left(40));
    // The numbering kind must be the one that belongs to the table; the client cannot choose
    // another.
    if (req[7].trimmed() != numberingKind(table.name))
        refuseBadRequest(messages::BadParameter, QStringLiteral("numbering kind ") + req[7].left(10));
    const QString flag = req[6].trimmed();
    if (flag != QLatin1String("0") && flag != QLatin1String("1"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("numbering flag ") + req[6].left(10));
    // 1 means the server numbers the record, 0 that the client's values hold the code.
    const bool numbered = flag == QLatin1String("1");
    call.requireOperator(req[8]);
    requireWriteRight(call, table, WriteMethod::Insert2);

    const Gateway& gateway = call.services.gateway;
    QStringList columns = gateway.fieldListColumns(table.name, req[1]);
    requireWritableColumns(table, columns);
    QString fieldList = req[1];
    if (numbered) {
        // The field list ends with tablecode and the values leave it out:
        // the server supplies the code.
        if (columns.isEmpty() || columns.last().compare(QLatin1String("tablecode"), Qt::CaseInsensitive) != 0)
            refuseBadRequest(messages::BadFormat,
                             QStringLiteral("numbered insert without a trailing tablecode"));
        // Dropping the trailing name makes columns and values line up again: "name,type,tablecode"
        // with two values becomes "name,type". The insert gets the code as an extra column.
        columns.removeLast();
        if (columnIndex(columns, QStringLiteral("tablecode")) >= 0)
            refuseBadRequest(messages::BadFormat, QStringLiteral("tablecode twice"));
        fieldList = columns.join(u',');
    } else if (columnIndex(columns, QStringLiteral("tablecode")) < 0) {
        refuseBadRequest(messages::BadFormat, QStringLiteral("insert without a code"));
    }
    const QVariantList values = gateway.parseValueList(table.name, fieldList, req[2]);
    // The loops and lookups below use a position in columns as an index into values, which holds
    // only if the sizes are equal.
    if (values.size() != columns.size())
        refuseBadRequest(QStringLiteral("数据格式不正确！"), QStringLiteral("value count"));

    // The index cannot be -1 here: an unnumbered request without tablecode was refused above.
    QString code =
        numbered ? QString() : values[columnIndex(columns, QStringLiteral("tablecode"))].toString();
    const int nameAt = columnIndex(columns, QStringLiteral("name"));
    qint64 id = 0;
    // Captures id and code by reference, since a numbered record gets both inside the transaction.
    const auto reply = [&] {
        return protocol::resultReply(QStringList{QString(), QString::number(id), code});
    };
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            QVector<sql::ExtraValue> extra;
            if (numbered) {
                // Drawn in the same transaction as the insert. The client's duplicate condition is
                // not evaluated in this case, as it cannot know the code.
                code = nextMasterCode(db, call.services.store.dialect(), table.name);
                extra.append({QStringLiteral("tablecode"), code});
            } else {
                if (!req[3].trimmed().isEmpty() && !matchingKeys(call, db, table, req[3]).isEmpty())
                    refuse(kCodeTaken);
                // Tested even when the client sent no condition of its own, or one on another
                // column.
                if (valueTaken(call, db, table, QStringLiteral("tablecode"), code, 0))
                    refuse(kCodeTaken);
            }
            for (const UniqueRule& rule : uniqueRules(table.name)) {
                // Only the name rule is applied in this loop; the code was dealt with above.
                // Without a name column there is nothing to compare.
                if (rule.column == QLatin1String("tablecode") || nameAt < 0 ||
                    rule.column != QLatin1String("name"))
                    continue;
                if (valueTaken(call, db, table, rule.column, values[nameAt], 0))
                    refuse(rule.message);
            }
            // Each value is checked in the same transaction as the insert, so both see the same
            // categories.
            for (int i = 0; i < columns.size(); ++i)
                requireCategory(db, table, columns[i], values[i]);
            QSqlQuery q = store::exec(db, gateway.insert(table.name, fieldList, req[2], extra));
            id = insertedId(q);
        },
        reply);
}

// Element 5, when sent, holds the values the editor read in the columns it
// changes (read_check.h).
QJsonObject update1(Call& call)
{
    const QStringList req = call.array(0, 5, 6);
    const sql::Table& table = writableTable(call, req[0], WriteMethod::Update1);
    const Gateway& gateway = call.services.gateway;
    // An update addresses one row by its key; a condition from which no key can be read is
    // refused.
    const auto id = gateway.keyEquality(table.name, req[2]);
    if (!id)
        refuseBadRequest(messages::BadParameter, QStringLiteral("row where ") + req[2].left(60));
    const QVector<sql::Assignment> assignments = gateway.parseSetList(table.name, req[1]);
    QStringList columns;
    for (const sql::Assignment& a : assignments)
        columns << a.column;
    requireWritableColumns(table, columns);
    // The result steers two steps in the transaction: whether the integer rule for settings
    // applies, and whether an update that hits no row is acceptable.
    const UpdateCheck check = checkUpdate(call, table, *id, assignments);
    const QVector<sql::Assignment> read = parseReadValues(gateway, table, req.value(5), assignments);

    // The row the client leaves out of its duplicate condition, normally the edited one. Without
    // it any match is a clash.
    std::optional<qint64> exempt;
    if (!req[4].trimmed().isEmpty())
        exempt = gateway.keyEquality(table.name, req[4]);

    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // Comes before the update, because afterwards the row would hold the new values and
            // the comparison would mean nothing.
            requireUnchangedSinceRead(db, call.services.store.dialect(), table, *id, read, assignments);
            if (check.integerSetting)
                requireIntegerSetting(db, *id, assignments);
            if (!req[3].trimmed().isEmpty()) {
                for (qint64 key : matchingKeys(call, db, table, req[3])) {
                    if (exempt && key == *exempt)
                        continue;
                    const QString column = checkedColumn(req[3]);
                    // The message follows the column the client's condition tests: code, name, or
                    // the general text for anything else.
                    refuse(column == QLatin1String("tablecode") ? kCodeTaken
                           : column == QLatin1String("name")    ? kNameTaken
                                                                : QStringLiteral("数据已存在！"));
                }
            }
            for (const UniqueRule& rule : uniqueRules(table.name)) {
                for (const sql::Assignment& a : assignments) {
                    // Null and increment assignments bring no value to compare and are skipped.
                    // The row's own id is passed along, so saving an unchanged value is no clash.
                    if (a.kind == sql::Assignment::Kind::Value &&
                        a.column.compare(rule.column, Qt::CaseInsensitive) == 0 &&
                        valueTaken(call, db, table, rule.column, a.value, *id))
                        refuse(rule.message);
                }
            }
            for (const sql::Assignment& a : assignments)
                if (a.kind == sql::Assignment::Kind::Value)
                    requireCategory(db, table, a.column, a.value);
            // Has to be read before the update, which overwrites the old name; carryRoomName needs
            // it afterwards, in the same transaction.
            const std::optional<QString> roomName = roomNameBefore(db, table, *id, assignments);
            QSqlQuery q = store::exec(db, gateway.update(table.name, req[1], req[2]));
            // No row affected means that the row is gone, unless checkUpdate said that this may be
            // ignored.
            if (q.numRowsAffected() <= 0 && !check.ignoreMissingRow)
                refuse(messages::NotFound);
            q.finish();
            if (roomName)
                carryRoomName(db, *roomName, assignments);
        },
        succeeded);
}

QJsonObject delete1(Call& call)
{
    const QStringList req = call.array(0, 2);
    const sql::Table& table = writableTable(call, req[0], WriteMethod::Delete1);
    requireWriteRight(call, table, WriteMethod::Delete1);
    // Worked out once and shared by the check, the delete and the step after it, so that all three
    // speak of the same rows.
    const DeleteTarget target = deleteTarget(call, table, req[1]);

    const QJsonObject reply = writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // Runs in the transaction of the delete, so a reference found here still stops it.
            checkDelete(call, db, table, target);
            // A whole-table delete has no condition and uses the resolved table name, not the
            // client's text; otherwise the gateway builds the delete from the condition sent.
            if (target.all)
                store::execDirect(db, QStringLiteral("DELETE FROM %1").arg(table.name));
            else
                store::exec(db, call.services.gateway.remove(table.name, req[1]));
        },
        succeeded);
    // Runs after writeAnswering has returned, so a refused delete does not reach it.
    afterDelete(call, table, target);
    return reply;
}

} // namespace server::methods
