#pragma once
// Conditions the server adds to a statement itself (the rows an operator
// may see, the bill a method works on). They are built as trees, never
// written as text for the parser to read back, and the gateway binds and
// writes them exactly like a parsed client condition, ANDed to it.

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace sql {

namespace detail {
struct Node;
}

class Condition
{
public:
    // column = value; an integer value compares as a number, anything else
    // as a text (both typed by the column, as a client literal would be).
    static Condition equals(const QString& column, const QVariant& value);
    // column <> value.
    static Condition notEquals(const QString& column, const QVariant& value);
    // Any of the conditions holds.
    static Condition anyOf(const QVector<Condition>& conditions);
    // All of the conditions hold.
    static Condition allOf(const QVector<Condition>& conditions);

    // The same condition with every unqualified column qualified by
    // `alias`, for a statement that joins several tables.
    Condition qualified(const QString& alias) const;

    const detail::Node& node() const { return *m_node; }
    // A condition over a tree the sql layer built.
    static Condition fromNode(std::shared_ptr<const detail::Node> node);

private:
    explicit Condition(std::shared_ptr<const detail::Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const detail::Node> m_node;
};

using Conditions = QVector<Condition>;

} // namespace sql
