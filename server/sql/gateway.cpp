/*
 * Turns SQL fragments (field, order, value and set lists, conditions) and the server's condition
 * trees into parameterised statements for PostgreSQL or SQLite. Tables and listed columns are
 * looked up in the catalogue, and what a client may not name ends in a FragmentError. Conditions
 * pass through translateWhere, which parses, binds and writes them while collecting parameters.
 * Parameters are positional, so builders append them in the order of their placeholders. Reads
 * without server conditions or a page boundary are kept in a mutex-guarded cache.
 */
#include "server/sql/gateway.h"

#include "server/sql/binder.h"
#include "server/sql/parser.h"
#include "server/sql/values.h"

#include <QSet>
#include <mutex>

namespace sql {

using namespace detail;

// The base class is initialised before the members, so what() is composed from both texts before
// the member initialisers move them away.
FragmentError::FragmentError(QString message, QString detail)
    : std::runtime_error((message + QStringLiteral(" (") + detail + QLatin1Char(')')).toStdString()),
      m_message(std::move(message)), m_detail(std::move(detail))
{
}

// Wraps the text in single quotes and doubles those inside: it's becomes 'it''s'. Backslashes pass
// unchanged.
QString quoteLiteral(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

namespace {

// The alias the written SQL gives the statement's table; the client's own
// alias never reaches the SQL.
const QString MainAlias = QStringLiteral("t0");

// Because it never returns, callers can test a catalogue pointer, refuse, and dereference it on
// the next line.
[[noreturn]] void refuse(const QString& detail)
{
    throw FragmentError(QStringLiteral("查询条件不合法！"), detail);
}

// Applies to columns named in value and set lists. Values the server adds go through addExtras,
// which bars only computed columns, so the server can still fill a key or secret column.
bool writable(const Column& c)
{
    return !c.key && !c.computed && !c.secret;
}

QString qualified(const QString& alias, const QString& column)
{
    return alias.isEmpty() ? column : alias + QLatin1Char('.') + column;
}

// The column a field or order list names: bare, or qualified by the
// table's alias (or its name when it has none).
const Column& listColumn(const Table& table, const QString& alias, const ColumnRef& ref)
{
    // An alias replaces the table's name as qualifier: for "orders o", the qualifier o is accepted
    // in either case and orders is refused, as in SQL itself.
    if (!ref.qualifier.isEmpty()) {
        const QString& own = alias.isEmpty() ? table.name : alias;
        if (own.compare(ref.qualifier, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("unknown qualifier %1").arg(ref.qualifier));
    }
    const Column* c = table.column(ref.name);
    if (!c)
        refuse(QStringLiteral("unknown column %1 of %2").arg(ref.name, table.name));
    if (c->secret)
        refuse(QStringLiteral("column %1 is not readable").arg(c->name));
    return *c;
}

} // namespace

// Selects and counts need separate maps because one request yields the same key for both. The
// single lock guards both maps.
struct Gateway::Made
{
    std::mutex lock;
    QHash<QString, SelectStatement> selects;
    QHash<QString, Statement> counts;
};

namespace {

// Enough for the lists of every window of a busy office; when full, the
// ones still in use are made again on their next read.
constexpr int kKeptStatements = 2000;

// What a read's statement is made from, as one text; none for a request
// with the server's own conditions (trees, not text), which is made anew,
// and for one read from a page's edge (values that seldom come twice).
std::optional<QString> requestKey(const Gateway::ReadRequest& r)
{
    if (!r.restrictions.isEmpty() || !r.after.isEmpty())
        return std::nullopt;
    constexpr QChar sep(0x1f);
    // Every request field that can change the statement has to be in the key, or one request would
    // get another's SQL. Limit and offset count too, as their numbers end up in the text or the
    // parameters.
    QString key = r.table + sep + r.fields + sep + r.order + sep + r.where + sep;
    // Shifts bind tighter than |, so each flag has its own bit: an administrator's read with order
    // keys gives 1 | 8 = 9.
    key += QString::number(int(r.administrator) | int(r.reversed) << 1 | int(r.fromBoundary) << 2 |
                           int(r.withOrderKeys) << 3);
    key += sep + QString::number(r.limit) + sep + QString::number(r.offset);
    return key;
}

// Looks `key` up in `kept`, else makes the statement and keeps it.
template <class T, class Make>
T keptOrMade(std::mutex& lock, QHash<QString, T>& kept, const std::optional<QString>& key, Make&& make)
{
    if (!key)
        return make();
    {
        std::lock_guard guard(lock);
        const auto it = kept.constFind(*key);
        if (it != kept.constEnd())
            return *it;
    }
    // Made without the lock, so that parsing doesn't hold up other readers. Two threads that miss
    // together both make the statement, and the later insert replaces an equal one. If making
    // throws, nothing is kept.
    T made = make();
    std::lock_guard guard(lock);
    if (kept.size() >= kKeptStatements)
        kept.clear();
    kept.insert(*key, made);
    return made;
}

} // namespace

Gateway::Gateway(Dialect dialect, const Catalogue& catalogue)
    : m_dialect(dialect), m_catalogue(catalogue), m_made(std::make_shared<Made>())
{
}

SelectStatement Gateway::select(const ReadRequest& request) const
{
    return keptOrMade(m_made->lock, m_made->selects, requestKey(request),
                      [&] { return makeSelect(request); });
}

Statement Gateway::count(const ReadRequest& request) const
{
    return keptOrMade(m_made->lock, m_made->counts, requestKey(request), [&] { return makeCount(request); });
}

// Internal tables get the same refusal as missing ones. Views pass here, unlike in writeTable. The
// returned reference points into the catalogue and is not a copy.
const Table& Gateway::resolveTable(const QString& element, QString* alias) const
{
    const TableElement e = parseTableElement(element);
    const Table* t = m_catalogue.table(e.table);
    if (!t || t->internal)
        refuse(QStringLiteral("unknown table %1").arg(e.table));
    if (alias)
        *alias = e.alias;
    return *t;
}

namespace {

// An empty `sql` means that no condition was given at all. That differs from alwaysTrue, and
// update() relies on the difference.
struct Where
{
    QString sql;
    QVariantList params;
    bool alwaysTrue = false; // `sql` is TRUE: the texts ("1=1") hold for every row
};

// Translates the conditions of one table, ANDed: the client's texts through
// the parser, the server's own trees straight to the binder, and both
// through the same binder and writer. A part that holds for every row
// ("1=1") is left out beside others; alone it stays as TRUE, so that an
// update or a delete still names its rows.
Where translateWhere(const Catalogue& catalogue, Dialect dialect, const QVector<ScopeTable>& tables,
                     const QStringList& texts, bool administrator, const Conditions& conditions = {})
{
    Where w;
    QStringList parts;
    int alwaysTrue = 0;
    // The tree is bound to the scope of `tables` before it is written. The writer appends to one
    // parameter list, so parts must be written in the order in which they are joined later.
    const auto add = [&](Node& root) {
        Binder(catalogue, administrator).bindCondition(root, tables);
        const QString sql = writeCondition(root, dialect, w.params);
        // Only a condition known to be true is left out. One known to be false stays as a part, so
        // the ANDed result still matches no row.
        if (constantCondition(root) == true)
            ++alwaysTrue;
        else
            parts << sql;
    };
    for (const QString& text : texts)
        if (NodePtr root = parseCondition(text))
            add(*root);
    for (const Condition& c : conditions) {
        // The tree behind a Condition is shared and const, while the binder takes a mutable node,
        // so it gets a copy.
        NodePtr root = cloneNode(c.node());
        add(*root);
    }
    if (parts.isEmpty() && alwaysTrue > 0) {
        w.sql = QStringLiteral("TRUE");
        w.alwaysTrue = true;
    } else if (parts.size() == 1) {
        // A single part gets no parentheses, even when it is an OR. A caller that joins it with
        // something else has to add them, as makeSelect does.
        w.sql = parts.first();
    } else if (parts.size() > 1) {
        w.sql = QLatin1Char('(') + parts.join(QStringLiteral(") AND (")) + QLatin1Char(')');
    }
    return w;
}

} // namespace

namespace {

struct OrderKey
{
    const Column* column;
    bool descending;
    bool nullable = true; // false for the table's key
};

// Rows after `values` (the order keys of one row) in the order `keys` is
// read in. NULL is the smallest value in either store's order (ascending
// lists put NULLs first, descending ones last), so "after NULL" going up
// is any value and going down nothing, and "after v" going down includes NULL.
Where seekCondition(const QVector<OrderKey>& keys, const QVariantList& values, bool inclusive,
                    Dialect dialect)
{
    const bool pg = dialect == Dialect::PostgreSQL;
    struct Piece
    {
        QString sql;
        QVariantList params;
    };
    const auto bind = [&](const Column& c, const QVariant& raw, QVariantList& params) {
        if (!pg) {
            params << raw; // SQLite compares the value exactly as it is stored
            return QStringLiteral("?");
        }
        // Date columns are converted as DateTime too: with Date, toWireValue would set the time to
        // 00:00, and a value stored with 13:30 would no longer equal its own boundary.
        if (c.type == ColumnType::DateTime || c.type == ColumnType::Date) {
            // Fractions of a second are kept: the boundary is the stored value.
            const QVariant dt = toWireValue(raw, ColumnType::DateTime);
            params << dt.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            return QStringLiteral("CAST(? AS timestamp)");
        }
        // toWireValue would make this a double, which can't hold every decimal exactly, so the
        // equality with the stored value could fail.
        if (c.type == ColumnType::Dec && raw.typeId() == QMetaType::QString) {
            params << raw; // numeric read as its exact text
            return QStringLiteral("CAST(? AS numeric)");
        }
        const Param p = makeParam(toWireValue(raw, c.type), c.type, dialect);
        params << p.value;
        return p.sql;
    };
    // Each key adds one alternative: equal in all earlier keys and past the boundary in this one.
    // For name and id ascending after ('b', 7), SQLite gets (t0.name > ?) OR (t0.name = ? AND
    // t0.id > ?) with the parameters b, b, 7.
    Where w;
    QStringList alternatives;
    Piece equal; // the keys before the current one, equal to the boundary's
    for (int i = 0; i < keys.size(); ++i) {
        const Column& c = *keys[i].column;
        const QString col = qualified(MainAlias, c.name);
        const QVariant& v = values.value(i);
        const bool isNull = !v.isValid() || v.isNull();
        Piece after;
        // The last key is the table's own, never NULL: "from the row on" is
        // one range on it, which an index reads in order.
        const bool last = i == keys.size() - 1 && !keys[i].nullable;
        // With the keys name, id and an inclusive boundary ('b', 7), the last alternative ends in
        // id >= 7, which already takes in the boundary row.
        const bool orEqual = inclusive && last;
        if (!keys[i].descending)
            after.sql = isNull ? col + QStringLiteral(" IS NOT NULL")
                               : col + (orEqual ? QStringLiteral(" >= ") : QStringLiteral(" > ")) +
                                     bind(c, v, after.params);
        else if (!isNull && !keys[i].nullable)
            after.sql =
                col + (orEqual ? QStringLiteral(" <= ") : QStringLiteral(" < ")) + bind(c, v, after.params);
        else if (!isNull)
            after.sql = QStringLiteral("(%1 < %2 OR %1 IS NULL)").arg(col, bind(c, v, after.params));
        // Empty only for a NULL boundary read downwards, where nothing follows within this key.
        // Later keys can still continue among the rows that are NULL here too.
        if (!after.sql.isEmpty()) {
            alternatives << QLatin1Char('(') +
                                (equal.sql.isEmpty() ? after.sql
                                                     : equal.sql + QStringLiteral(" AND ") + after.sql) +
                                QLatin1Char(')');
            w.params += equal.params;
            w.params += after.params;
        }
        // Added only after this key's alternative is written, since that one would contradict it
        // (= v AND > v). NULL needs IS NULL, because a comparison with = NULL is never true.
        const QString same = isNull ? col + QStringLiteral(" IS NULL")
                                    : col + QStringLiteral(" = ") + bind(c, v, equal.params);
        equal.sql = equal.sql.isEmpty() ? same : equal.sql + QStringLiteral(" AND ") + same;
    }
    // A last key that can be NULL gets no >= form above, so the boundary row comes in as an
    // alternative of its own, equal in every key.
    if (inclusive && (keys.isEmpty() || keys.last().nullable)) {
        alternatives << QLatin1Char('(') + equal.sql + QLatin1Char(')');
        w.params += equal.params;
    }
    w.sql = alternatives.isEmpty() ? QStringLiteral("1 = 0") : alternatives.join(QStringLiteral(" OR "));
    return w;
}

} // namespace

SelectStatement Gateway::makeSelect(const ReadRequest& request) const
{
    QString alias;
    const Table& table = resolveTable(request.table, &alias);
    const bool pg = m_dialect == Dialect::PostgreSQL;

    // Columns: "*" is every readable column; repeated names keep the first.
    const FieldList fields = parseFieldList(request.fields);
    QVector<const Column*> columns;
    if (fields.star) {
        for (const Column& c : table.columns)
            if (!c.secret)
                columns << &c;
    } else {
        QSet<const Column*> seen;
        for (const ColumnRef& ref : fields.columns) {
            const Column& c = listColumn(table, alias, ref);
            if (!seen.contains(&c)) {
                seen.insert(&c);
                columns << &c;
            }
        }
    }
    SelectStatement st;
    st.topLimited = fields.top.has_value();
    QStringList selectList;
    for (const Column* c : columns) {
        st.columns << *c;
        // A blanked column keeps its place and name, so the result has the same shape for every
        // user and only its content is empty.
        if (c->adminOnly && !request.administrator)
            selectList << QStringLiteral("'' AS ") + c->name;
        else
            selectList << qualified(MainAlias, c->name);
    }
    // Taken before order keys are appended below, so columns from this index on are additions for
    // paging, not requested fields.
    st.shown = int(columns.size());

    Where where = translateWhere(m_catalogue, m_dialect, {{&table, alias, MainAlias}}, {request.where},
                                 request.administrator, request.restrictions);

    // Order: the client's list, then the key, so that pages never overlap.
    QVector<OrderKey> keys;
    QSet<const Column*> ordered;
    const auto orderBy = [&](const Column& c, bool descending) {
        // Ordering by a column again can't change the order, so the first mention wins: "id desc"
        // stays descending although the key is added ascending below.
        if (ordered.contains(&c))
            return;
        ordered.insert(&c);
        keys << OrderKey{&c, descending};
    };
    for (const OrderItem& item : parseOrderList(request.order)) {
        const Column& c = listColumn(table, alias, item.column);
        // Sorting by a blanked column would give away the order of the values it hides.
        if (c.adminOnly && !request.administrator)
            refuse(QStringLiteral("order by administrator-only column %1").arg(c.name));
        orderBy(c, item.descending);
    }
    const Column* key = table.column(table.key);
    if (key)
        orderBy(*key, false);
    for (OrderKey& k : keys)
        k.nullable = k.column != key;

    QStringList order;
    for (const OrderKey& k : keys) {
        // Comparing the two flags flips the direction only for a reversed read: name ASC, id DESC
        // becomes name DESC, id ASC. All keys flip together, which gives the exact mirror.
        const bool descending = k.descending != request.reversed;
        QString item = qualified(MainAlias, k.column->name) +
                       (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        // NULLs sort first in ascending order, as in the client's dialect and
        // in SQLite. Keys are never NULL and keep their index order without it.
        if (pg && k.column != key)
            item += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
        order << item;
    }

    // The order keys ride along with each row, so that the rows of a page
    // tell where the next one starts.
    if (key && request.withOrderKeys) {
        for (const OrderKey& k : keys) {
            // A key column already shown is reused unless it is blanked: that place holds '' and
            // not the value, so the real one is appended. `orderKeys` holds indices into
            // `columns`, in key order.
            int at = -1;
            for (int i = 0; i < st.shown && at < 0; ++i)
                if (columns[i] == k.column && !(k.column->adminOnly && !request.administrator))
                    at = i;
            if (at < 0) {
                at = int(st.columns.size());
                st.columns << *k.column;
                selectList << qualified(MainAlias, k.column->name);
            }
            st.orderKeys << at;
        }
    }
    if (where.alwaysTrue)
        where = Where{QString(), where.params};
    if (key) {
        if (!request.after.isEmpty()) {
            // seekCondition needs the directions as the rows are read, while `keys` keeps the
            // requested ones. Paging back from id 20 over id ASC thus looks for id < 20.
            QVector<OrderKey> scan = keys;
            for (OrderKey& k : scan)
                k.descending = k.descending != request.reversed;
            // The seek is a chain of ORs, so both sides are parenthesised before they are ANDed;
            // otherwise its later alternatives would escape the other conditions, including the
            // server's restrictions.
            const Where seek = seekCondition(scan, request.after, request.fromBoundary, m_dialect);
            where.sql = where.sql.isEmpty() ? seek.sql
                                            : QLatin1Char('(') + where.sql + QStringLiteral(") AND (") +
                                                  seek.sql + QLatin1Char(')');
            where.params += seek.params;
        }
    }

    st.sql = QStringLiteral("SELECT %1 FROM %2 %3")
                 .arg(selectList.join(QStringLiteral(", ")), table.name, MainAlias);
    if (!where.sql.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + where.sql;
    st.params = where.params;
    if (!order.isEmpty())
        st.sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    // "top N" limits the ordered rows before the page is cut from them.
    qint64 limit = request.limit;
    const qint64 offset = qMax(0, request.offset);
    if (fields.top) {
        // For top 50 with offset 40 and limit 20, 10 rows are left, so the limit becomes 10; from
        // offset 50 on it is 0. A negative limit means none was asked for, and the rest of the top
        // applies alone.
        const qint64 left = qMax<qint64>(0, *fields.top - offset);
        limit = limit < 0 ? left : qMin(limit, left);
    }
    const QString intParam = pg ? QStringLiteral("CAST(? AS bigint)") : QStringLiteral("?");
    if (limit >= 0 && pg) {
        // The server's own number, written into the text: PostgreSQL plans
        // a LIMIT it cannot see for a tenth of the table, so a kept
        // statement with one would be planned anew at every run (a page
        // read spent more time planning than reading).
        st.sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    } else if (limit >= 0) {
        st.sql += QStringLiteral(" LIMIT ") + intParam;
        st.params << limit;
    } else if (offset > 0 && !pg) {
        // SQLite accepts OFFSET only after a LIMIT, and a negative limit there means no limit.
        // PostgreSQL takes OFFSET on its own.
        st.sql += QStringLiteral(" LIMIT -1");
    }
    if (offset > 0) {
        st.sql += QStringLiteral(" OFFSET ") + intParam;
        st.params << offset;
    }
    return st;
}

// Counts all rows that match the conditions; the field list with its top, the order, limit, offset
// and page boundary play no part. The conditions are translated just as in makeSelect, so both see
// the same rows.
Statement Gateway::makeCount(const ReadRequest& request) const
{
    QString alias;
    const Table& table = resolveTable(request.table, &alias);
    const Where where = translateWhere(m_catalogue, m_dialect, {{&table, alias, MainAlias}}, {request.where},
                                       request.administrator, request.restrictions);
    Statement st;
    st.sql = QStringLiteral("SELECT count(*) FROM %1 %2").arg(table.name, MainAlias);
    if (!where.sql.isEmpty() && !where.alwaysTrue)
        st.sql += QStringLiteral(" WHERE ") + where.sql;
    st.params = where.params;
    return st;
}

// Selects a constant and stops at the first match, so the result is one row or none. The condition
// is bound with administrator rights.
Statement Gateway::exists(const QString& tableElement, const QString& where) const
{
    QString alias;
    const Table& table = resolveTable(tableElement, &alias);
    const Where w = translateWhere(m_catalogue, m_dialect, {{&table, alias, MainAlias}}, {where}, true);
    Statement st;
    st.sql = QStringLiteral("SELECT 1 FROM %1 %2").arg(table.name, MainAlias);
    if (!w.sql.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + w.sql;
    st.sql += QStringLiteral(" LIMIT 1");
    st.params = w.params;
    return st;
}

namespace {

QVector<ScopeTable> scopeOf(const Catalogue& catalogue, const QVector<TableRef>& tables)
{
    QVector<ScopeTable> scope;
    for (const TableRef& ref : tables) {
        const Table* t = catalogue.table(ref.table);
        if (!t || t->internal)
            refuse(QStringLiteral("unknown table %1").arg(ref.table));
        scope << ScopeTable{t, ref.alias, ref.sqlAlias};
    }
    return scope;
}

} // namespace

// An empty text and 1=1 both give an empty statement, so the caller has to check `sql` before
// putting WHERE or AND in front of it.
Statement Gateway::condition(const QVector<TableRef>& tables, const QString& where, bool administrator) const
{
    const Where w =
        translateWhere(m_catalogue, m_dialect, scopeOf(m_catalogue, tables), {where}, administrator);
    if (w.alwaysTrue)
        return {}; // "1=1" holds no condition
    return {w.sql, w.params};
}

Statement Gateway::condition(const QVector<TableRef>& tables, const Condition& where) const
{
    const Where w = translateWhere(m_catalogue, m_dialect, scopeOf(m_catalogue, tables), {}, true, {where});
    return {w.sql, w.params};
}

namespace {

// A table a write may name: a real table of the catalogue, never a view.
const Table& writeTable(const Catalogue& catalogue, const QString& name)
{
    const TableElement e = parseTableElement(name);
    const Table* t = catalogue.table(e.table);
    if (!t || t->internal || t->view || !e.alias.isEmpty())
        refuse(QStringLiteral("%1 is not a writable table").arg(name.trimmed()));
    return *t;
}

const Column& writeColumn(const Table& table, const QString& name)
{
    const Column* c = table.column(name);
    if (!c)
        refuse(QStringLiteral("unknown column %1 of %2").arg(name, table.name));
    if (!writable(*c))
        refuse(QStringLiteral("column %1 is not writable").arg(c->name));
    return *c;
}

struct Value
{
    const Column* column;
    QVariant natural;
};

// Server-supplied values replace a client value of the same column.
void addExtras(const Table& table, QVector<Value>& values, const QVector<ExtraValue>& extra)
{
    for (const ExtraValue& e : extra) {
        const Column* c = table.column(e.column);
        // A bad extra value comes from the server's own code and not from a client's text, hence
        // invalid_argument and not FragmentError.
        if (!c || c->computed)
            throw std::invalid_argument("extra value for unknown column " + e.column.toStdString());
        const QVariant v = coerceValue(e.value, *c);
        bool replaced = false;
        for (Value& existing : values)
            if (existing.column == c) {
                // Replacing in place keeps the column's position, which insertRows needs: it takes
                // the column list from the first row only.
                existing.natural = v;
                replaced = true;
            }
        if (!replaced)
            values << Value{c, v};
    }
}

} // namespace

// Handled as insertRows with one row. fieldListColumns lets key and computed columns through;
// parseValueList then refuses them through writeColumn.
Statement Gateway::insert(const QString& tableName, const QString& fieldList, const QString& valueList,
                          const QVector<ExtraValue>& extra) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    return insertRows(table.name, fieldListColumns(table.name, fieldList),
                      {parseValueList(table.name, fieldList, valueList)}, extra);
}

Statement Gateway::insertRows(const QString& tableName, const QStringList& columnNames,
                              const QVector<QVariantList>& rows, const QVector<ExtraValue>& extra) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    Statement st;
    QStringList names;
    QStringList tuples;
    for (const QVariantList& row : rows) {
        if (row.size() != columnNames.size())
            throw std::invalid_argument("insert row does not match its columns");
        QVector<Value> values;
        for (int i = 0; i < columnNames.size(); ++i)
            values << Value{&writeColumn(table, columnNames.at(i)), row.at(i)};
        addExtras(table, values, extra);
        if (names.isEmpty())
            for (const Value& v : values)
                names << v.column->name;
        QStringList placeholders;
        for (const Value& v : values) {
            const Param p = makeParam(v.natural, v.column->type, m_dialect);
            placeholders << p.sql;
            // An unbound Param has its value in p.sql already; adding it here would shift all
            // later parameters by one place.
            if (p.bound)
                st.params << p.value;
        }
        tuples << QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (names.isEmpty()) {
        // DEFAULT VALUES inserts exactly one row, so several can't be expressed this way.
        if (rows.size() > 1)
            throw std::invalid_argument("several rows of defaults in one insert");
        st.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name);
    } else {
        st.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                     .arg(table.name, names.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
    }
    // A field list can't set the key (writeColumn refuses it), so PostgreSQL is asked to return
    // the key of each inserted row.
    if (m_dialect == Dialect::PostgreSQL && !table.key.isEmpty())
        st.sql += QStringLiteral(" RETURNING ") + table.key;
    return st;
}

// The column checks happen in parseSetList. The shared overload below looks the names up again but
// doesn't test whether they are writable.
Statement Gateway::update(const QString& tableName, const QString& setList, const QString& where,
                          const QVector<ExtraValue>& extra) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    return update(table.name, parseSetList(table.name, setList), {where}, {}, extra);
}

Statement Gateway::update(const QString& tableName, const QVector<Assignment>& assignments,
                          const Condition& where, const QVector<ExtraValue>& extra) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    return update(table.name, assignments, {}, {where}, extra);
}

Statement Gateway::update(const QString& tableName, const QVector<Assignment>& assignments,
                          const QStringList& whereTexts, const Conditions& whereTrees,
                          const QVector<ExtraValue>& extra) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    QVector<Value> values;
    QStringList sets;
    Statement st;
    for (const Assignment& a : assignments) {
        const Column* c = table.column(a.column);
        // The store does the addition, so no value read earlier can be out of date. A step of 3 on
        // qty amounts to qty = qty + 3.
        if (a.kind == Assignment::Kind::Increment) {
            const Param p = makeParam(a.value, ColumnType::Int, m_dialect);
            sets << QStringLiteral("%1 = %1 + %2").arg(c->name, p.sql);
            st.params << p.value;
        } else {
            values << Value{c, a.value};
        }
    }
    addExtras(table, values, extra);
    for (const Value& v : values) {
        const Param p = makeParam(v.natural, v.column->type, m_dialect);
        sets << v.column->name + QStringLiteral(" = ") + p.sql;
        if (p.bound)
            st.params << p.value;
    }
    if (sets.isEmpty())
        refuse(QStringLiteral("empty set list"));

    // An update always names its rows; the table's own name qualifies the
    // columns, since SQLite's UPDATE takes no alias.
    const Where w = translateWhere(m_catalogue, m_dialect, {{&table, QString(), table.name}}, whereTexts,
                                   true, whereTrees);
    // 1=1 arrives here as TRUE and passes; what is refused is a condition that says nothing.
    if (w.sql.isEmpty())
        refuse(QStringLiteral("update without a condition"));
    st.sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table.name, sets.join(QStringLiteral(", ")), w.sql);
    st.params += w.params;
    return st;
}

Statement Gateway::remove(const QString& tableName, const QString& where) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    const Where w = translateWhere(m_catalogue, m_dialect, {{&table, QString(), table.name}}, {where}, true);
    Statement st;
    st.sql = QStringLiteral("DELETE FROM %1").arg(table.name);
    if (!w.sql.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + w.sql;
    st.params = w.params;
    return st;
}

// Gives the key's value when the condition tests nothing else: with the key id, "id = 5" gives 5,
// but "id = 5 AND state = 1" gives none.
std::optional<qint64> Gateway::keyEquality(const QString& tableName, const QString& where) const
{
    const Table& table = resolveTable(tableName);
    if (table.key.isEmpty())
        return std::nullopt;
    const auto equalities = integerEqualities(table.name, where);
    if (!equalities || equalities->size() != 1 || !equalities->contains(table.key))
        return std::nullopt;
    return equalities->value(table.key);
}

// All or nothing: "bill = 12 AND state = 1" gives {bill: 12, state: 1}, but one term of another
// kind makes the whole answer none. A text that doesn't parse also gives none, whereas an unknown
// table throws.
std::optional<QHash<QString, qint64>> Gateway::integerEqualities(const QString& tableName,
                                                                 const QString& where) const
{
    const Table& table = resolveTable(tableName);
    NodePtr root;
    try {
        root = parseCondition(where);
    } catch (const FragmentError&) {
        return std::nullopt;
    }
    if (!root)
        return std::nullopt;
    // Plain pointers into `root`, which has to outlive them. Only the top AND is opened; an AND or
    // OR nested in it fails the Compare test below.
    QVector<const Node*> terms;
    if (root->kind == Node::Kind::And)
        for (const auto& a : root->args)
            terms << a.get();
    else
        terms << root.get();
    QHash<QString, qint64> out;
    for (const Node* t : terms) {
        if (t->kind != Node::Kind::Compare || t->op != QLatin1String("="))
            return std::nullopt;
        // The column has to stand on the left, so "5 = id" is not recognised.
        const Node &l = *t->args[0], &r = *t->args[1];
        if (l.kind != Node::Kind::Column || !l.qualifier.isEmpty())
            return std::nullopt;
        // Stored under the catalogue's name, so a repeated column is noticed; "id = 1 AND id = 2"
        // would otherwise lose a term in the hash.
        const Column* c = table.column(l.name);
        if (!c || out.contains(c->name))
            return std::nullopt;
        if (r.kind != Node::Kind::Literal || r.literal.kind != Literal::Kind::Number)
            return std::nullopt;
        const auto value = parseWholeNumber(r.literal.text);
        if (!value)
            return std::nullopt;
        out.insert(c->name, *value);
    }
    return out;
}

// Returns the catalogue's names in the order given, because insertRows and parseValueList match
// them to the values by position.
QStringList Gateway::fieldListColumns(const QString& tableName, const QString& fieldList) const
{
    const Table& table = resolveTable(tableName);
    QStringList out;
    for (const QString& name : parseNameList(fieldList)) {
        const Column* c = table.column(name);
        if (!c)
            refuse(QStringLiteral("unknown column %1 of %2").arg(name, table.name));
        if (c->secret)
            refuse(QStringLiteral("column %1 is not writable").arg(c->name));
        if (out.contains(c->name))
            refuse(QStringLiteral("column %1 named twice").arg(c->name));
        out << c->name;
    }
    return out;
}

QVector<Assignment> Gateway::parseSetList(const QString& tableName, const QString& setList) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    QVector<Assignment> out;
    QSet<QString> seen;
    for (const SetItem& item : parseSetItems(setList)) {
        const Column& c = writeColumn(table, item.column);
        if (seen.contains(c.name))
            refuse(QStringLiteral("column %1 assigned twice").arg(c.name));
        seen.insert(c.name);
        Assignment a;
        a.column = c.name;
        if (item.increment) {
            // update() binds every step as an Int, so columns of other types can't be incremented.
            if (c.type != ColumnType::Int)
                refuse(QStringLiteral("increment of the non-integer column %1").arg(c.name));
            a.kind = Assignment::Kind::Increment;
            a.value = item.step;
        } else if (item.literal.kind == Literal::Kind::Null) {
            a.kind = Assignment::Kind::Null;
        } else {
            a.value = coerceLiteral(item.literal, c);
        }
        out << a;
    }
    return out;
}

QVariantList Gateway::parseValueList(const QString& tableName, const QString& fieldList,
                                     const QString& valueList) const
{
    const Table& table = writeTable(m_catalogue, tableName);
    const QStringList names = fieldListColumns(table.name, fieldList);
    // With the fields price, qty and the values 1,50,3 there are 3 literals for 2 names, and the
    // list is refused.
    const QVector<Literal> literals = parseLiteralList(valueList);
    // A value list that does not line up with its field list (a decimal
    // comma, a lost value) would shift every later value into the wrong column.
    if (literals.size() != names.size())
        throw FragmentError(QStringLiteral("数据格式不正确！"),
                            QStringLiteral("%1 fields, %2 values").arg(names.size()).arg(literals.size()));
    QVariantList out;
    for (int i = 0; i < names.size(); ++i)
        out << coerceLiteral(literals.at(i), writeColumn(table, names.at(i)));
    return out;
}

// The wire has a single date type, so Date and DateTime share it and the difference is lost to the
// receiver.
protocol::FieldType toWireType(ColumnType type)
{
    switch (type) {
    case ColumnType::Int:
        return protocol::FieldType::Integer;
    case ColumnType::Dec:
        return protocol::FieldType::Decimal;
    case ColumnType::Text:
        return protocol::FieldType::Text;
    case ColumnType::DateTime:
    case ColumnType::Date:
        return protocol::FieldType::DateTime;
    case ColumnType::Flag:
        return protocol::FieldType::Flag;
    }
    return protocol::FieldType::Text;
}

// Brings what either store returns to one form per column type. NULL and a date text that can't be
// parsed both come out as an invalid QVariant.
QVariant toWireValue(const QVariant& stored, ColumnType type)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (type) {
    case ColumnType::Int:
        return qint64(stored.toLongLong());
    case ColumnType::Dec:
        return stored.toDouble();
    case ColumnType::Text:
        return stored.toString();
    case ColumnType::DateTime:
    case ColumnType::Date: {
        QDateTime value;
        if (stored.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = stored.toDateTime();
            // Keeps the clock time and only relabels it as UTC, without conversion: 10:00 in a
            // local QDateTime stays 10:00.
            value = QDateTime(dt.date(), dt.time(), Qt::UTC);
        } else if (stored.typeId() == QMetaType::QDate) {
            value = QDateTime(stored.toDate(), QTime(0, 0), Qt::UTC);
        } else if (const auto parsed = parseDateTime(stored.toString())) {
            value = *parsed;
        } else {
            return QVariant();
        }
        if (type == ColumnType::Date)
            value.setTime(QTime(0, 0));
        return value;
    }
    case ColumnType::Flag:
        // As text, "t", "true" in any case and any whole number but 0 count as set. "f" isn't a
        // number, so toLongLong gives 0 and the flag is off.
        if (stored.typeId() == QMetaType::QString) {
            const QString s = stored.toString().trimmed().toLower();
            return s == QLatin1String("t") || s == QLatin1String("true") || (s.toLongLong() != 0);
        }
        return stored.toLongLong() != 0 || (stored.typeId() == QMetaType::Bool && stored.toBool());
    }
    return stored;
}

} // namespace sql
