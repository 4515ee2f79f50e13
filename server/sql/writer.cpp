// Writes a bound condition tree in the SQL of one dialect. Every literal
// becomes a placeholder; the only texts written are the catalogue's names,
// the writer's aliases and the fixed SQL of each construct.

#include "server/sql/binder.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <optional>

namespace sql::detail {

namespace {

class Writer
{
public:
    Writer(Dialect dialect, QVariantList& params)
        : m_pg(dialect == Dialect::PostgreSQL), m_dialect(dialect), m_params(params)
    {
    }

    QString write(const Node& n)
    {
        // "1=1" and its like are answered before the statement exists: two
        // bound parameters would hide from the planner that the condition
        // holds for every row (or for none).
        if (const std::optional<bool> constant = constantCondition(n))
            return *constant ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        switch (n.kind) {
        case Node::Kind::And: {
            QStringList parts;
            for (const auto& a : n.args)
                if (constantCondition(*a) != true)
                    parts << operand(*a);
            return parts.join(QStringLiteral(" AND "));
        }
        case Node::Kind::Or:
            return orChain(n);
        case Node::Kind::Compare: {
            QString range;
            if (dayBound(n, &range))
                return range;
            // Parameters are collected in writing order: one statement each.
            const QString left = write(*n.args[0]);
            const QString right = write(*n.args[1]);
            return left + QLatin1Char(' ') + n.op + QLatin1Char(' ') + right;
        }
        case Node::Kind::Like: {
            const Node& target = *n.args[0];
            QString left = write(target);
            if (target.type == ExprType::DateTime || target.type == ExprType::Date)
                left = m_pg ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(left)
                            : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', %1)").arg(left);
            // SQLite's LIKE ignores ASCII case, as the client's server did.
            const QString pattern = write(*n.args[1]);
            return left + (m_pg ? QStringLiteral(" ILIKE ") : QStringLiteral(" LIKE ")) + pattern +
                   QStringLiteral(" ESCAPE '\\'");
        }
        case Node::Kind::Between: {
            const QString value = write(*n.args[0]);
            const QString low = write(*n.args[1]);
            const QString high = write(*n.args[2]);
            return value + QStringLiteral(" BETWEEN ") + low + QStringLiteral(" AND ") + high;
        }
        case Node::Kind::IsNull:
            return write(*n.args[0]) +
                   (n.negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        case Node::Kind::Exists:
            return QStringLiteral("EXISTS (SELECT 1 FROM %1 %2 WHERE %3)")
                .arg(n.boundTable->name, n.sqlAlias, write(*n.args[0]));
        case Node::Kind::Literal: {
            const Param p = makeParam(n.value, n.valueType, m_dialect);
            if (p.bound)
                m_params << p.value;
            return p.sql;
        }
        case Node::Kind::Column:
            return n.sqlAlias.isEmpty() ? n.boundColumn->name
                                        : n.sqlAlias + QLatin1Char('.') + n.boundColumn->name;
        case Node::Kind::Function:
            return function(n);
        }
        return {};
    }

private:
    QString operand(const Node& a)
    {
        const bool group = a.kind == Node::Kind::And || a.kind == Node::Kind::Or;
        return group ? QLatin1Char('(') + write(a) + QLatin1Char(')') : write(a);
    }

    // The column of "column = literal" (either way round), else nullptr.
    static const Node* equalityColumn(const Node& a, const Node** literal)
    {
        if (a.kind != Node::Kind::Compare || a.op != QLatin1String("="))
            return nullptr;
        const Node& l = *a.args[0];
        const Node& r = *a.args[1];
        if (l.kind == Node::Kind::Column && r.kind == Node::Kind::Literal) {
            *literal = &r;
            return &l;
        }
        if (r.kind == Node::Kind::Column && l.kind == Node::Kind::Literal) {
            *literal = &l;
            return &r;
        }
        return nullptr;
    }

    // A chain of equalities on one column ("adrname='A101' or adrname='A102'
    // or ...", one per ticked room) becomes one IN list of bound values: the
    // chain written as it is nests one level per "or", and SQLite refuses an
    // expression deeper than 1,000 levels.
    QString orChain(const Node& n)
    {
        QHash<QString, QList<int>> byColumn;
        QList<QString> keys(n.args.size());
        for (int i = 0; i < int(n.args.size()); ++i) {
            if (constantCondition(*n.args[size_t(i)]) == false)
                continue; // adds no row to the alternatives
            const Node* literal = nullptr;
            if (const Node* column = equalityColumn(*n.args[size_t(i)], &literal)) {
                keys[i] = column->sqlAlias + QLatin1Char('.') + column->boundColumn->name;
                byColumn[keys[i]] << i;
            }
        }
        QStringList parts;
        QSet<QString> written;
        for (int i = 0; i < int(n.args.size()); ++i) {
            const Node& a = *n.args[size_t(i)];
            if (constantCondition(a) == false)
                continue;
            if (keys[i].isEmpty() || byColumn.value(keys[i]).size() < 2) {
                parts << operand(a);
                continue;
            }
            if (written.contains(keys[i]))
                continue; // in the list of its column already
            written.insert(keys[i]);
            const QList<int> members = byColumn.value(keys[i]);
            const Node* literal = nullptr;
            QString list = write(*equalityColumn(a, &literal)) + QStringLiteral(" IN (");
            for (int k = 0; k < members.size(); ++k) {
                equalityColumn(*n.args[size_t(members[k])], &literal);
                if (k > 0)
                    list += QStringLiteral(", ");
                list += write(*literal);
            }
            parts << list + QLatin1Char(')');
        }
        return parts.join(QStringLiteral(" OR "));
    }

    // "convert(nvarchar,col,23) >= 'yyyy-mm-dd'" (or >, <=, <) compares the
    // day of a date column with a day, which is the column compared with the
    // start of that day or of the next: written so, an index on the column
    // serves the date ranges of the reports and lists, where the day's text
    // would make every row be read. NULL stays false either way. Any other
    // comparison of convert() is written as it stands.
    bool dayBound(const Node& n, QString* out)
    {
        const Node& left = *n.args[0];
        const Node& right = *n.args[1];
        if (left.kind != Node::Kind::Function || left.name != QLatin1String("convert") || left.style != 23 ||
            (left.width > 0 && left.width < 10) || right.kind != Node::Kind::Literal)
            return false;
        const Node& column = *left.args[0];
        if (column.kind != Node::Kind::Column ||
            (column.type != ExprType::DateTime && column.type != ExprType::Date))
            return false;
        const QString text = right.value.toString();
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (text.size() != 10 || !day.isValid())
            return false;
        QDate bound;
        QString op;
        if (n.op == QLatin1String(">=") || n.op == QLatin1String(">")) {
            bound = n.op.size() == 2 ? day : day.addDays(1);
            op = QStringLiteral(">=");
        } else if (n.op == QLatin1String("<=") || n.op == QLatin1String("<")) {
            bound = n.op.size() == 2 ? day.addDays(1) : day;
            op = QStringLiteral("<");
        } else {
            return false;
        }
        // SQLite keeps 'yyyy-mm-dd hh:mm:ss' texts, which the bare day
        // orders correctly whether or not a time follows.
        const Param p =
            m_pg ? makeParam(QDateTime(bound, QTime(0, 0)), ColumnType::DateTime, m_dialect)
                 : makeParam(bound.toString(QStringLiteral("yyyy-MM-dd")), ColumnType::Text, m_dialect);
        const QString target = write(column);
        if (p.bound)
            m_params << p.value;
        *out = target + QLatin1Char(' ') + op + QLatin1Char(' ') + p.sql;
        return true;
    }

    // PostgreSQL reads a convert() text back as a timestamp only when told.
    QString timestamp(const Node& n)
    {
        const QString s = write(n);
        if (m_pg && n.type == ExprType::Text)
            return QStringLiteral("CAST(%1 AS timestamp)").arg(s);
        return s;
    }

    QString function(const Node& n)
    {
        const QString& f = n.name;
        if (f == QLatin1String("getdate"))
            return m_pg ? QStringLiteral("localtimestamp(0)")
                        : QStringLiteral("datetime('now', 'localtime')");
        if (f == QLatin1String("year") || f == QLatin1String("month")) {
            const bool year = f == QLatin1String("year");
            const QString x = timestamp(*n.args[0]);
            if (m_pg)
                return QStringLiteral("CAST(extract(%1 from %2) AS integer)").arg(year ? "year" : "month", x);
            return QStringLiteral("CAST(strftime('%1', %2) AS INTEGER)").arg(year ? "%Y" : "%m", x);
        }
        if (f == QLatin1String("convert")) {
            // Style 23 is 'yyyy-mm-dd', style 20 'yyyy-mm-dd hh:mm:ss';
            // nvarchar(n) keeps the first n characters.
            const int full = n.style == 23 ? 10 : 19;
            const int length = n.width > 0 ? qMin(full, n.width) : full;
            const QString x = write(*n.args[0]);
            if (!m_pg)
                return QStringLiteral("substr(%1, 1, %2)").arg(x, QString::number(length));
            const QString text = QStringLiteral("to_char(%1, '%2')")
                                     .arg(x, n.style == 23 ? QStringLiteral("YYYY-MM-DD")
                                                           : QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
            return length < full ? QStringLiteral("left(%1, %2)").arg(text, QString::number(length)) : text;
        }
        if (f == QLatin1String("datediff")) {
            const QString a = timestamp(*n.args[0]);
            const QString b = timestamp(*n.args[1]);
            if (n.datePart == QLatin1String("d")) {
                if (m_pg)
                    return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(a, b);
                return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(a, b);
            }
            if (m_pg)
                return QStringLiteral("CAST(extract(year from %2) - extract(year from %1) AS integer)")
                    .arg(a, b);
            return QStringLiteral(
                       "(CAST(strftime('%Y', %2) AS INTEGER) - CAST(strftime('%Y', %1) AS INTEGER))")
                .arg(a, b);
        }
        if (f == QLatin1String("dateadd")) {
            const QString count = write(*n.args[0]);
            const QString x = timestamp(*n.args[1]);
            if (m_pg)
                return QStringLiteral("(%1 + make_interval(years => CAST(%2 AS integer)))").arg(x, count);
            return QStringLiteral("ms_dateadd_year(%1, %2)").arg(count, x);
        }
        return {};
    }

    bool m_pg;
    Dialect m_dialect;
    QVariantList& m_params;
};

// Two literals compared: numbers by value, texts (which only = and <>
// compare here) as the stores compare them, character by character.
std::optional<bool> literalComparison(const Node& n)
{
    const Node& l = *n.args[0];
    const Node& r = *n.args[1];
    if (l.kind != Node::Kind::Literal || r.kind != Node::Kind::Literal || l.value.isNull() ||
        r.value.isNull())
        return std::nullopt;
    const auto number = [](const Node& x) {
        return x.valueType == ColumnType::Int || x.valueType == ColumnType::Dec;
    };
    int order = 0;
    if (l.valueType == ColumnType::Int && r.valueType == ColumnType::Int) {
        const qint64 a = l.value.toLongLong(), b = r.value.toLongLong();
        order = a < b ? -1 : a > b ? 1 : 0;
    } else if (number(l) && number(r)) {
        const double a = l.value.toDouble(), b = r.value.toDouble();
        order = a < b ? -1 : a > b ? 1 : 0;
    } else if (l.valueType == ColumnType::Text && r.valueType == ColumnType::Text &&
               (n.op == QLatin1String("=") || n.op == QLatin1String("<>"))) {
        order = l.value.toString() == r.value.toString() ? 0 : 1;
    } else {
        return std::nullopt;
    }
    if (n.op == QLatin1String("="))
        return order == 0;
    if (n.op == QLatin1String("<>"))
        return order != 0;
    if (n.op == QLatin1String("<"))
        return order < 0;
    if (n.op == QLatin1String("<="))
        return order <= 0;
    if (n.op == QLatin1String(">"))
        return order > 0;
    if (n.op == QLatin1String(">="))
        return order >= 0;
    return std::nullopt;
}

} // namespace

std::optional<bool> constantCondition(const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Compare:
        return literalComparison(n);
    case Node::Kind::And:
    case Node::Kind::Or: {
        // AND is false as soon as one part is, OR true as soon as one is.
        const bool decisive = n.kind == Node::Kind::Or;
        bool allKnown = true;
        for (const auto& a : n.args) {
            const std::optional<bool> c = constantCondition(*a);
            if (c == decisive)
                return decisive;
            allKnown = allKnown && c.has_value();
        }
        return allKnown ? std::optional<bool>(!decisive) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString writeCondition(const Node& node, Dialect dialect, QVariantList& params)
{
    return Writer(dialect, params).write(node);
}

} // namespace sql::detail
