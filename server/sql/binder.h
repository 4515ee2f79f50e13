#pragma once
// Resolves the columns of a condition tree against the catalogue and types
// every expression by the rules of the client's dialect: flags compare with
// whole numbers, dates with date texts, numbers with quoted numbers.

#include "server/sql/ast.h"

#include <QVector>
#include <optional>

namespace sql::detail {

// One table of a statement: what the fragment calls it and what the
// written SQL calls it.
struct ScopeTable
{
    const Table* table = nullptr;
    QString alias;    // the fragment's alias; "" when the table is bare
    QString sqlAlias; // qualifier in the written SQL
};

class Binder
{
public:
    // `allowAdminOnly`: whether administrator-only columns may be named
    // (they are blank for other operators, so they must not be searchable).
    Binder(const Catalogue& catalogue, bool allowAdminOnly)
        : m_catalogue(catalogue), m_allowAdminOnly(allowAdminOnly)
    {
    }

    // Binds a condition over the tables of one statement level.
    void bindCondition(Node& root, const QVector<ScopeTable>& tables);

    // The column named among `tables` (qualified or not); nullptr when none
    // has it. Refuses ambiguous and unreadable columns.
    const Column* resolve(const QString& qualifier, const QString& name, const QVector<ScopeTable>& tables,
                          const ScopeTable** owner = nullptr) const;

private:
    void bindPredicate(Node& node);
    ExprType bindValue(Node& node);
    void bindFunction(Node& node);
    void bindDateArgument(Node& node);
    void bindCompare(Node& node);
    void coerce(Node& literal, ExprType anchor);
    void typeLiteralAlone(Node& literal);
    const Column& resolveColumn(Node& node);
    [[noreturn]] void refuse(const Node& node, const QString& what) const;

    const Catalogue& m_catalogue;
    bool m_allowAdminOnly;
    QVector<QVector<ScopeTable>> m_levels; // outermost first
};

// Writes a bound tree as SQL of `dialect`, appending the bound values to
// `params` in placeholder order. Comparisons of two literals ("1=1") are
// answered here and written as TRUE or FALSE, never as parameters.
QString writeCondition(const Node& node, Dialect dialect, QVariantList& params);

// The answer of a bound condition that is the same for every row (made of
// comparisons of literals only, such as "1=1"); nullopt when a row decides.
std::optional<bool> constantCondition(const Node& node);

} // namespace sql::detail
