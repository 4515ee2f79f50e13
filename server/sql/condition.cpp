/*
 * Builds condition trees from column names and values without going through SQL text. The
 * comparison factories make a Compare node with the column in args[0] and the literal in args[1],
 * and wrap it as a shared const tree. Combining and qualifying leave existing trees untouched:
 * they deep-copy them with cloneNode and work on the copy, so conditions can share nodes freely.
 */
#include "server/sql/condition.h"

#include "server/sql/ast.h"

namespace sql {

using namespace detail;

namespace {

NodePtr column(const QString& name)
{
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Column;
    n->name = name;
    return n;
}

NodePtr literal(const QVariant& value)
{
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Literal;
    // Integers become number literals and the remaining types strings: 5 gives the number 5, but
    // 2.5 gives the text "2.5".
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        n->literal.kind = Literal::Kind::Number;
        n->literal.text = QString::number(value.toLongLong());
        break;
    default:
        n->literal.kind = Literal::Kind::String;
        n->literal.text = value.toString();
        break;
    }
    return n;
}

Condition compare(const QString& op, const QString& name, const QVariant& value)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Compare;
    n->op = op;
    n->args.push_back(column(name));
    n->args.push_back(literal(value));
    return Condition::fromNode(std::move(n));
}

} // namespace

// Children are owned by their parent, so the copy is made field by field and recursively. A field
// added to Node must be added here too, or copies lose it.
NodePtr detail::cloneNode(const Node& n)
{
    auto c = std::make_unique<Node>();
    c->kind = n.kind;
    c->pos = n.pos;
    c->literal = n.literal;
    c->qualifier = n.qualifier;
    c->name = n.name;
    c->datePart = n.datePart;
    c->style = n.style;
    c->width = n.width;
    c->op = n.op;
    c->negated = n.negated;
    c->table = n.table;
    c->alias = n.alias;
    c->args.reserve(n.args.size());
    for (const auto& a : n.args)
        c->args.push_back(cloneNode(*a));
    return c;
}

Condition Condition::fromNode(std::shared_ptr<const Node> node)
{
    return Condition(std::move(node));
}

Condition Condition::equals(const QString& column, const QVariant& value)
{
    return compare(QStringLiteral("="), column, value);
}

Condition Condition::notEquals(const QString& column, const QVariant& value)
{
    return compare(QStringLiteral("<>"), column, value);
}

namespace {

Condition group(Node::Kind kind, const QVector<Condition>& conditions)
{
    // A single condition is handed back as it stands, sharing its tree; several are cloned under
    // one new And or Or node.
    if (conditions.size() == 1)
        return conditions.first();
    auto n = std::make_shared<Node>();
    n->kind = kind;
    for (const Condition& c : conditions)
        n->args.push_back(cloneNode(c.node()));
    return Condition::fromNode(std::move(n));
}

void qualify(Node& n, const QString& alias)
{
    // A column that already has a qualifier keeps it, so qualifying twice leaves the first alias
    // in place.
    if (n.kind == Node::Kind::Column && n.qualifier.isEmpty())
        n.qualifier = alias;
    if (n.kind == Node::Kind::Exists)
        return; // a sub-query's columns belong to its own table
    for (auto& a : n.args)
        qualify(*a, alias);
}

} // namespace

Condition Condition::anyOf(const QVector<Condition>& conditions)
{
    return group(Node::Kind::Or, conditions);
}

Condition Condition::allOf(const QVector<Condition>& conditions)
{
    return group(Node::Kind::And, conditions);
}

Condition Condition::qualified(const QString& alias) const
{
    NodePtr copy = cloneNode(*m_node);
    qualify(*copy, alias);
    return fromNode(std::shared_ptr<const Node>(std::move(copy)));
}

} // namespace sql
