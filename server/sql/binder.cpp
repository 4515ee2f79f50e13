/*
 * Binds a parsed condition tree in place: columns are resolved against the tables in scope, values
 * get a type, and literals become typed parameter values. bindCondition sets the outermost scope,
 * bindPredicate walks the conditions and bindValue the operands beneath them. A literal stays
 * untyped until the operand it meets decides its type, so operands are bound before literals are
 * converted. EXISTS pushes its table onto m_levels while its own condition is bound and pops it
 * afterwards. Anything outside the grammar throws FragmentError, which leaves the tree partly
 * filled.
 */
#include "server/sql/binder.h"

#include "server/sql/gateway.h"

#include <cmath>

namespace sql::detail {

ExprType exprType(ColumnType type)
{
    switch (type) {
    case ColumnType::Int:
        return ExprType::Int;
    case ColumnType::Dec:
        return ExprType::Dec;
    case ColumnType::Text:
        return ExprType::Text;
    case ColumnType::DateTime:
        return ExprType::DateTime;
    case ColumnType::Date:
        return ExprType::Date;
    case ColumnType::Flag:
        return ExprType::Flag;
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new column type is not handled.
    return ExprType::Text;
}

namespace {

// The tables a sub-query may read: the lines of service bills, which the
// advanced query searches. Any other table would let a reader probe rows
// that its rights do not show.
bool subQueryTable(const QString& name)
{
    // The match is case-sensitive, so the caller passes the catalogue's spelling of the name, not
    // the client's.
    return name == QLatin1String("ss_servicedetail");
}

bool numeric(ExprType t)
{
    return t == ExprType::Int || t == ExprType::Dec;
}
bool temporal(ExprType t)
{
    return t == ExprType::DateTime || t == ExprType::Date;
}

// Int mixes with Dec and DateTime with Date, while Text and Flag match only themselves. Literal
// does not even match Literal, so literals must be typed before they are tested here.
bool compatible(ExprType a, ExprType b)
{
    if (numeric(a) && numeric(b))
        return true;
    if (temporal(a) && temporal(b))
        return true;
    return a == b && (a == ExprType::Text || a == ExprType::Flag);
}

// bindFunction lets only dates into convert, so a Text value that passes this test began as a
// date.
bool isConvert(const Node& n)
{
    return n.kind == Node::Kind::Function && n.name == QLatin1String("convert");
}

void setLiteral(Node& n, const QVariant& value, ColumnType type)
{
    n.value = value;
    n.valueType = type;
    n.type = exprType(type);
}

} // namespace

// Does not return: callers dereference optionals and pointers right after a failed check has been
// sent here. The first text is the same for each refusal; the reason and position go into the
// second.
void Binder::refuse(const Node& node, const QString& what) const
{
    throw FragmentError(QStringLiteral("查询条件不合法！"),
                        QStringLiteral("%1 at %2").arg(what, QString::number(node.pos)));
}

void Binder::bindCondition(Node& root, const QVector<ScopeTable>& tables)
{
    // Replaces the whole stack, which also discards a sub-query level left behind when an earlier
    // binding threw.
    m_levels = {tables};
    bindPredicate(root);
}

// Returns null only when no table of this level has the column, which sends the caller to the next
// level out. An ambiguous or forbidden column throws instead, so the search does not slip past it
// to an outer column of the same name.
const Column* Binder::resolve(const QString& qualifier, const QString& name,
                              const QVector<ScopeTable>& tables, const ScopeTable** owner) const
{
    const Column* found = nullptr;
    const ScopeTable* foundIn = nullptr;
    for (const ScopeTable& t : tables) {
        if (!qualifier.isEmpty()) {
            // An alias hides the table's own name: once a table is aliased "a", only "a." reaches
            // it.
            const QString& own = t.alias.isEmpty() ? t.table->name : t.alias;
            if (own.compare(qualifier, Qt::CaseInsensitive) != 0)
                continue;
        }
        const Column* c = t.table->column(name);
        if (!c)
            continue;
        // The loop runs on after a match so that a name found in two tables is refused instead of
        // depending on their order.
        if (found)
            throw FragmentError(QStringLiteral("查询条件不合法！"),
                                QStringLiteral("ambiguous column %1").arg(name));
        found = c;
        foundIn = &t;
    }
    if (!found)
        return nullptr;
    // Such a column may not even be compared, since the rows that match would tell its value.
    if (found->secret)
        throw FragmentError(QStringLiteral("查询条件不合法！"),
                            QStringLiteral("column %1 is not readable").arg(name));
    if (found->adminOnly && !m_allowAdminOnly)
        throw FragmentError(QStringLiteral("查询条件不合法！"),
                            QStringLiteral("column %1 is for administrators only").arg(name));
    if (owner)
        *owner = foundIn;
    return found;
}

const Column& Binder::resolveColumn(Node& node)
{
    // Inner levels first: a sub-query's own table hides the outer one.
    for (int level = int(m_levels.size()) - 1; level >= 0; --level) {
        const ScopeTable* owner = nullptr;
        // Within EXISTS over alias a, "a.serviceid" is found at level 1, while "y.serviceid"
        // matches nothing there and falls through to level 0. Ambiguity is judged within one
        // level, so an unqualified name present in both binds to the inner table.
        const Column* c = resolve(node.qualifier, node.name, m_levels.at(level), &owner);
        if (!c)
            continue;
        node.boundColumn = c;
        node.boundTable = owner->table;
        node.sqlAlias = owner->sqlAlias;
        node.type = exprType(c->type);
        return *c;
    }
    refuse(node,
           QStringLiteral("unknown column %1%2")
               .arg(node.qualifier.isEmpty() ? QString() : node.qualifier + QLatin1Char('.'), node.name));
}

void Binder::bindPredicate(Node& node)
{
    node.type = ExprType::Boolean;
    switch (node.kind) {
    case Node::Kind::And:
    case Node::Kind::Or:
        for (auto& a : node.args)
            bindPredicate(*a);
        return;
    case Node::Kind::Compare:
        bindCompare(node);
        return;
    case Node::Kind::Like: {
        Node& target = *node.args[0];
        const ExprType t = bindValue(target);
        // A literal on the left is refused here too, because Literal is neither text nor date.
        if (t != ExprType::Text && !temporal(t))
            refuse(node, QStringLiteral("LIKE on a value that is neither text nor date"));
        // The client's patterns keep % and _ as wildcards and know no
        // escape character, so a backslash is an ordinary character; '['
        // is literal in both target dialects.
        Node& pattern = *node.args[1];
        QString p = pattern.literal.text;
        p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        setLiteral(pattern, p, ColumnType::Text);
        return;
    }
    case Node::Kind::Between: {
        const ExprType anchor = bindValue(*node.args[0]);
        for (int i = 1; i <= 2; ++i)
            bindValue(*node.args[i]);
        // With a literal in front, no operand supplies a type, so the bounds must be literals as
        // well. "5 BETWEEN 1 AND 10" types all three as Int; "5 BETWEEN 1 AND 'x'" fails as Int
        // against Text.
        if (anchor == ExprType::Literal) {
            for (auto& a : node.args)
                if (a->type != ExprType::Literal)
                    refuse(node, QStringLiteral("BETWEEN a literal and expressions"));
            for (auto& a : node.args)
                typeLiteralAlone(*a);
            if (!compatible(node.args[0]->type, node.args[1]->type) ||
                !compatible(node.args[0]->type, node.args[2]->type))
                refuse(node, QStringLiteral("BETWEEN literals of different kinds"));
            return;
        }
        if (anchor == ExprType::Flag)
            refuse(node, QStringLiteral("BETWEEN on a flag"));
        for (int i = 1; i <= 2; ++i) {
            Node& bound = *node.args[i];
            if (bound.type == ExprType::Literal)
                coerce(bound, anchor);
            else if (!compatible(anchor, bound.type))
                refuse(node, QStringLiteral("BETWEEN values of different types"));
        }
        return;
    }
    case Node::Kind::IsNull:
        if (bindValue(*node.args[0]) == ExprType::Literal)
            refuse(node, QStringLiteral("IS NULL on a literal"));
        return;
    case Node::Kind::Exists: {
        // More than one level means a sub-query is already being bound.
        if (m_levels.size() > 1)
            refuse(node, QStringLiteral("nested sub-query"));
        const Table* table = m_catalogue.table(node.table);
        if (!table || table->internal || !subQueryTable(table->name))
            refuse(node, QStringLiteral("sub-query on table %1").arg(node.table));
        node.boundTable = table;
        // The size is 1 at this point, so the alias is "s1". Sibling sub-queries can share it
        // because each is popped before the next is bound. The outer tables must not use "s1", or
        // the check below could not tell inner from outer.
        node.sqlAlias = QStringLiteral("s%1").arg(m_levels.size());
        m_levels.append(QVector<ScopeTable>{{table, node.alias, node.sqlAlias}});
        bindPredicate(*node.args[0]);
        m_levels.removeLast();

        // The sub-query must be tied to the outer row by an equality of a
        // column of the same name ("a.serviceid=y.serviceid").
        QVector<const Node*> terms;
        // Only a lone comparison or the direct terms of the top AND count. An equality under OR
        // would not do, as the other branch could match rows without the tie.
        const Node& cond = *node.args[0];
        if (cond.kind == Node::Kind::And)
            for (const auto& a : cond.args)
                terms << a.get();
        else
            terms << &cond;
        bool correlated = false;
        for (const Node* t : terms) {
            if (t->kind != Node::Kind::Compare || t->op != QLatin1String("="))
                continue;
            const Node &l = *t->args[0], &r = *t->args[1];
            if (l.kind != Node::Kind::Column || r.kind != Node::Kind::Column)
                continue;
            // Exactly one side must belong to the sub-query. "a.serviceid=y.serviceid" passes;
            // "a.serviceid=a.serviceid" has both sides inside, and different column names do not
            // tie the rows.
            const bool innerL = l.sqlAlias == node.sqlAlias, innerR = r.sqlAlias == node.sqlAlias;
            if (innerL != innerR && l.boundColumn->name == r.boundColumn->name)
                correlated = true;
        }
        if (!correlated)
            refuse(node, QStringLiteral("sub-query not tied to the outer row"));
        return;
    }
    default:
        refuse(node, QStringLiteral("a value where a condition belongs"));
    }
}

void Binder::bindCompare(Node& node)
{
    Node& l = *node.args[0];
    Node& r = *node.args[1];
    const ExprType tl = bindValue(l);
    const ExprType tr = bindValue(r);
    ExprType anchor;
    if (tl == ExprType::Literal && tr == ExprType::Literal) {
        // "1=1": both sides typed by what they are.
        typeLiteralAlone(l);
        typeLiteralAlone(r);
        // Quotes matter between two literals: '12' = 12 is Text against Int and is refused,
        // although a numeric column accepts '12'.
        if (!compatible(l.type, r.type))
            refuse(node, QStringLiteral("comparison of a number with a text"));
        anchor = l.type;
    } else if (tl == ExprType::Literal) {
        coerce(l, tr);
        anchor = tr;
    } else if (tr == ExprType::Literal) {
        coerce(r, tl);
        anchor = tl;
    } else {
        if (!compatible(tl, tr))
            refuse(node, QStringLiteral("comparison of values of different types"));
        anchor = tl;
    }
    if (anchor == ExprType::Flag && node.op != QLatin1String("=") && node.op != QLatin1String("<>"))
        refuse(node, QStringLiteral("flags compare only with = and <>"));
}

void Binder::typeLiteralAlone(Node& n)
{
    if (n.literal.kind == Literal::Kind::String) {
        setLiteral(n, n.literal.text, ColumnType::Text);
        return;
    }
    if (n.literal.kind == Literal::Kind::Null)
        refuse(n, QStringLiteral("NULL outside IS NULL"));
    // Whole numbers are tried first, so 12 binds as Int and 1.5 falls through to Dec.
    if (const auto whole = parseWholeNumber(n.literal.text)) {
        setLiteral(n, *whole, ColumnType::Int);
        return;
    }
    const auto number = parseNumber(n.literal.text);
    if (!number)
        refuse(n, QStringLiteral("bad number"));
    setLiteral(n, *number, ColumnType::Dec);
}

// Here the other operand decides the type, not the quotes: 123 against a text column is bound as
// the text "123".
void Binder::coerce(Node& n, ExprType anchor)
{
    const Literal& lit = n.literal;
    if (lit.kind == Literal::Kind::Null)
        refuse(n, QStringLiteral("NULL outside IS NULL"));
    switch (anchor) {
    case ExprType::Text:
        setLiteral(n, lit.text, ColumnType::Text);
        return;
    case ExprType::Int:
    case ExprType::Dec: {
        // A quoted number compares as the number.
        if (const auto whole = parseWholeNumber(lit.text)) {
            setLiteral(n, *whole, ColumnType::Int);
            return;
        }
        const auto number = parseNumber(lit.text);
        if (!number)
            refuse(n, QStringLiteral("'%1' is not a number").arg(lit.text.left(40)));
        // The type follows the literal, not the anchor: 1.5 against an Int column stays Dec and is
        // not cut to a whole number.
        setLiteral(n, *number, ColumnType::Dec);
        return;
    }
    case ExprType::Flag: {
        // Editors store -1 for true: any non-zero whole number means true.
        const auto number = parseNumber(lit.text);
        // 0 gives false, 2 gives true and 0.5 is refused.
        if (!number || *number != std::floor(*number))
            refuse(n, QStringLiteral("'%1' is not a flag value").arg(lit.text.left(40)));
        setLiteral(n, *number != 0, ColumnType::Flag);
        return;
    }
    case ExprType::DateTime:
    case ExprType::Date: {
        // Only a quoted literal can be a date. It is bound as DateTime even against a Date column,
        // which compatible() accepts.
        const auto value = lit.kind == Literal::Kind::String ? parseDateTime(lit.text) : std::nullopt;
        if (!value)
            refuse(n, QStringLiteral("'%1' is not a date").arg(lit.text.left(40)));
        setLiteral(n, *value, ColumnType::DateTime);
        return;
    }
    default:
        refuse(n, QStringLiteral("literal in an untyped place"));
    }
}

// A result of Literal means the node has no value yet: the caller must type it or refuse it.
ExprType Binder::bindValue(Node& node)
{
    switch (node.kind) {
    case Node::Kind::Literal:
        if (node.literal.kind == Literal::Kind::Null)
            refuse(node, QStringLiteral("NULL outside IS NULL"));
        node.type = ExprType::Literal;
        return node.type;
    case Node::Kind::Column:
        resolveColumn(node);
        return node.type;
    case Node::Kind::Function:
        bindFunction(node);
        return node.type;
    default:
        refuse(node, QStringLiteral("a condition where a value belongs"));
    }
}

// A date argument of datediff, dateadd, year and month: a date column or
// function, a convert() text (SQL Server reads it back as a date), or a
// literal date.
void Binder::bindDateArgument(Node& node)
{
    const ExprType t = bindValue(node);
    if (t == ExprType::Literal) {
        coerce(node, ExprType::DateTime);
        return;
    }
    // A plain text column is refused even if it holds dates; only convert() text passes.
    if (temporal(t) || (t == ExprType::Text && isConvert(node)))
        return;
    refuse(node, QStringLiteral("date function on a value that is not a date"));
}

// Arguments are read by position without a count check, so the tree must already hold as many as
// the function takes.
void Binder::bindFunction(Node& node)
{
    const QString& f = node.name;
    if (f == QLatin1String("getdate")) {
        node.type = ExprType::DateTime;
    } else if (f == QLatin1String("year") || f == QLatin1String("month")) {
        bindDateArgument(*node.args[0]);
        node.type = ExprType::Int;
    } else if (f == QLatin1String("convert")) {
        Node& arg = *node.args[0];
        const ExprType t = bindValue(arg);
        if (!temporal(t))
            refuse(node, QStringLiteral("convert of a value that is not a date"));
        // As Text, the result makes a literal compared with it bind as text, not as a date.
        node.type = ExprType::Text;
    } else if (f == QLatin1String("datediff")) {
        bindDateArgument(*node.args[0]);
        bindDateArgument(*node.args[1]);
        node.type = ExprType::Int;
    } else if (f == QLatin1String("dateadd")) {
        Node& count = *node.args[0];
        const ExprType t = bindValue(count);
        if (t == ExprType::Literal) {
            const auto whole = count.literal.kind == Literal::Kind::Number
                                   ? parseWholeNumber(count.literal.text)
                                   : std::nullopt;
            // 10000 passes in either direction and 10001 does not; a quoted count is refused as
            // well. An Int expression skips this range, as its value is known only when the SQL
            // runs.
            if (!whole || std::llabs(*whole) > 10000)
                refuse(count, QStringLiteral("dateadd needs a whole number of years"));
            setLiteral(count, *whole, ColumnType::Int);
        } else if (t != ExprType::Int) {
            refuse(count, QStringLiteral("dateadd needs a whole number of years"));
        }
        bindDateArgument(*node.args[1]);
        node.type = ExprType::DateTime;
    } else {
        refuse(node, QStringLiteral("function outside the grammar"));
    }
}

} // namespace sql::detail
