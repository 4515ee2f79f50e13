/*
 * Turns the string arrays of a bill save into checked structures and refuses whatever does not
 * fit. readMaster reads the head array, including a group count of 1 or 2; readPartGroups takes
 * such a count and cuts the flat insert, update and delete arrays into one PartGroup per group.
 * The two column checks match the names in a field list or set list against a table's catalogue
 * entry. Nothing here touches the database: every refusal is thrown while the request is still
 * only text.
 */
#include "server/methods/edit_bill_request.h"

#include "server/sql/parser.h"

#include <QRegularExpression>

namespace server::methods::bills {

namespace {

int strictInt(const QString& text, const QString& what)
{
    const auto v = parseInteger(text);
    // The range is tested on the 64-bit value, before the cast: 4294967296 would otherwise narrow
    // to 0 and pass as a valid class or mode.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        refuseBadRequest(messages::BadParameter, what + QStringLiteral(": ") + text.left(20));
    return int(*v);
}

// "<key>=<digits>": the key and the value; nullopt for anything else.
std::optional<QPair<QString, qint64>> keyCondition(const QString& text)
{
    // Compiled once per thread and then reused, as this runs several times for each part. Eighteen
    // digits at most always fit a qint64, so the conversion below cannot overflow, and with no
    // sign allowed an id is never negative.
    static thread_local const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*([0-9]{1,18})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return qMakePair(m.captured(1), m.captured(2).toLongLong());
}

const QString kCountMismatch = QStringLiteral("请求格式错误：%1部分的个数与内容不符！");

// Reads one count per group from argument `arg`. An absent optional argument gives a zero for each
// group, so callers can index the result by group without asking whether it was sent.
QVector<qint64> readCounts(const Call& call, int arg, int groups, bool optional)
{
    bool ok = false;
    const auto list = protocol::toStringList(call.args.at(arg), &ok);
    if (!ok)
        refuseBadRequest(messages::BadFormat,
                         QStringLiteral("argument %1 is not an array of strings").arg(arg));
    if (!list) {
        if (!optional)
            refuseBadRequest(messages::BadFormat, QStringLiteral("argument %1 is missing").arg(arg));
        return QVector<qint64>(groups, 0);
    }
    if (list->size() != groups)
        refuseBadRequest(
            messages::BadFormat,
            QStringLiteral("argument %1 has %2 counts for %3 groups").arg(arg).arg(list->size()).arg(groups));
    QVector<qint64> counts;
    for (const QString& c : *list) {
        const auto v = parseInteger(c);
        // The upper limit keeps the sums and the products with the row width far from overflow.
        if (!v || *v < 0 || *v > 1000000)
            refuseBadRequest(messages::BadParameter, QStringLiteral("count ") + c.left(20));
        counts << *v;
    }
    return counts;
}

qint64 total(const QVector<qint64>& counts)
{
    qint64 n = 0;
    for (qint64 c : counts)
        n += c;
    return n;
}

} // namespace

// `m` must hold at least ten elements, since 0 to 9 are read without a size check; 10 and 11 are
// optional. The field list, values, operator id and bill code are passed on as sent.
EditBillMaster readMaster(const QStringList& m)
{
    EditBillMaster r;
    r.billClass = strictInt(m[0], QStringLiteral("class"));
    r.kind = strictInt(m[1], QStringLiteral("kind"));
    r.mode = strictInt(m[2], QStringLiteral("mode"));
    // Ids are 64-bit, so strictInt would be too narrow here; zero is accepted.
    const auto id = parseInteger(m[3]);
    if (!id || *id < 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("id ") + m[3].left(20));
    r.id = *id;
    r.keyColumn = m[4].trimmed();
    r.fieldList = m[5];
    r.values = m[6];
    r.operatorId = m[7];
    r.billCode = m[8];
    r.groups = strictInt(m[9], QStringLiteral("group count"));
    // An empty element counts as not sent and leaves the base as it was initialised.
    if (m.size() > 10 && !m[10].isEmpty()) {
        const auto base = parseInteger(m[10]);
        if (!base || *base < 0)
            refuseBadRequest(messages::BadParameter, QStringLiteral("edit base ") + m[10].left(20));
        r.base = *base;
    }
    if (r.billClass != 0 && r.billClass != 100)
        refuseBadRequest(messages::BadParameter, QStringLiteral("class ") + m[0].left(10));
    if (r.mode < 0 || r.mode > 2)
        refuseBadRequest(messages::BadParameter, QStringLiteral("mode ") + m[2].left(10));
    if (r.groups < 1 || r.groups > 2)
        refuseBadRequest(messages::BadParameter, QStringLiteral("group count ") + m[9].left(10));
    // The mark is accepted only as "1", and only with class 0, kind 0, mode 1 and no edit base; a
    // twelfth element with anything else is refused, even when empty.
    if (m.size() > 11) {
        if (m[11] != QLatin1String("1") || r.billClass != 0 || r.kind != 0 || r.mode != 1 || r.base)
            refuseBadRequest(messages::BadParameter, QStringLiteral("import mark ") + m[11].left(10));
        r.imported = true;
    }
    return r;
}

QVector<PartGroup> readPartGroups(const Call& call, int groups, const KeyCheck& isKey, bool readValues)
{
    const QVector<qint64> insertCounts = readCounts(call, 1, groups, true);
    const QStringList insertRows = call.optionalArray(2);
    const QVector<qint64> updateCounts = readCounts(call, 3, groups, true);
    const QStringList updateRows = call.optionalArray(4);
    const QVector<qint64> deleteCounts = readCounts(call, 5, groups, true);
    const QStringList deleteRows = call.optionalArray(6);

    // Sizes are compared before any row is read, which keeps the indexing in the loops below
    // within bounds.
    if (insertRows.size() != total(insertCounts) * 5)
        refuseBadRequest(
            kCountMismatch.arg(QStringLiteral("新增")),
            QStringLiteral("%1 insert rows for %2 parts").arg(insertRows.size()).arg(total(insertCounts)));
    // The width is deduced from the array's length: for 2 updates, 10 strings mean five per part
    // and 8 mean four, while 9 fail the next check. Without `readValues`, 10 are refused too.
    const int updateWidth =
        readValues && total(updateCounts) > 0 && updateRows.size() == total(updateCounts) * 5 ? 5 : 4;
    if (updateRows.size() != total(updateCounts) * updateWidth)
        refuseBadRequest(
            kCountMismatch.arg(QStringLiteral("修改")),
            QStringLiteral("%1 update rows for %2 parts").arg(updateRows.size()).arg(total(updateCounts)));
    if (deleteRows.size() != total(deleteCounts))
        refuseBadRequest(
            kCountMismatch.arg(QStringLiteral("删除")),
            QStringLiteral("%1 delete rows for %2 parts").arg(deleteRows.size()).arg(total(deleteCounts)));

    // Always throws, so the code after a failed check may dereference the parsed conditions.
    auto badKey = [](const QString& row) {
        refuseBadRequest(messages::BadFormat, QStringLiteral("part key ") + row.left(60));
    };

    QVector<PartGroup> out(groups);
    // The cursors run on across groups because the arrays are flat: with insert counts 2 and 1,
    // group 0 takes strings 0 to 9 and group 1 starts at 10.
    int ins = 0, upd = 0, del = 0;
    for (int g = 0; g < groups; ++g) {
        PartGroup& group = out[g];
        for (qint64 i = 0; i < insertCounts[g]; ++i, ins += 5) {
            // field list, value list, "<key>=0", "", "<key>"
            const auto check = keyCondition(insertRows[ins + 2]);
            if (!check || check->second != 0 || !isKey(g, check->first) ||
                !isKey(g, insertRows[ins + 4].trimmed()))
                badKey(insertRows[ins + 2] + u'|' + insertRows[ins + 4]);
            group.inserts.append({insertRows[ins], insertRows[ins + 1]});
        }
        for (qint64 i = 0; i < updateCounts[g]; ++i, upd += updateWidth) {
            // set list, "<key>=<id>", "<key>=0", "<key>=<id>"[, values read]
            const auto row = keyCondition(updateRows[upd + 1]);
            const auto check = keyCondition(updateRows[upd + 2]);
            const auto again = keyCondition(updateRows[upd + 3]);
            // The id is sent twice and both must agree; each key name must also suit group `g`.
            if (!row || !isKey(g, row->first) || !check || !isKey(g, check->first) || !again ||
                !isKey(g, again->first) || again->second != row->second)
                badKey(updateRows[upd + 1]);
            group.updates.append(
                {updateRows[upd], row->second, updateWidth == 5 ? updateRows[upd + 4] : QString()});
        }
        for (qint64 i = 0; i < deleteCounts[g]; ++i, ++del) {
            const auto row = keyCondition(deleteRows[del]);
            if (!row || !isKey(g, row->first))
                badKey(deleteRows[del]);
            group.deletes.append(row->second);
        }
    }
    return out;
}

QStringList requireKnownColumns(const sql::Table& table, const QString& fieldList, const QString& owner)
{
    // The list's grammar is the gateway's; this only names the first
    // column that is not one of the table's.
    const QStringList names = sql::detail::parseNameList(fieldList);
    for (const QString& name : names) {
        const sql::Column* c = table.column(name);
        // Computed and secret columns are refused in the same words as missing ones. Both texts go
        // into a single arg call, so a "%1" inside the client's name is not substituted in turn.
        if (!c || c->computed || c->secret)
            refuseBadRequest(QStringLiteral("%1中没有此字段：%2！").arg(owner, name.left(30)),
                             QStringLiteral("unknown column %1 of %2").arg(name.left(60), table.name));
    }
    return names;
}

// The counterpart of requireKnownColumns for "column = value" lists; it stops at the first column
// refused.
void requireKnownSetColumns(const sql::Table& table, const QString& setList, const QString& owner)
{
    for (const sql::detail::SetItem& item : sql::detail::parseSetItems(setList)) {
        const sql::Column* c = table.column(item.column);
        if (!c || c->computed || c->secret)
            refuseBadRequest(QStringLiteral("%1中没有此字段：%2！").arg(owner, item.column.left(30)),
                             QStringLiteral("unknown column %1 of %2").arg(item.column.left(60), table.name));
    }
}

} // namespace server::methods::bills
