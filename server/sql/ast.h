#pragma once
// The tree a condition fragment becomes. The parser builds it from tokens;
// the binder resolves its columns against the catalogue and types it; the
// writer turns it into the SQL of one dialect. Client text survives only
// as literal values, which the writer binds as parameters.

#include "server/sql/catalogue.h"
#include "server/sql/values.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace sql::detail {

// Types of expressions: the column types plus the untyped literal.
enum class ExprType
{
    Int,
    Dec,
    Text,
    DateTime,
    Date,
    Flag,
    Literal, // a literal whose type the context decides
    Boolean, // a condition
};

ExprType exprType(ColumnType type);

struct Node
{
    enum class Kind
    {
        Literal,  // literal
        Column,   // qualifier.name
        Function, // function(args): convert, getdate, datediff, dateadd, year, month
        Compare,  // args[0] op args[1]
        Like,     // args[0] LIKE literal args[1]
        Between,  // args[0] BETWEEN args[1] AND args[2]
        IsNull,   // args[0] IS [NOT] NULL
        And,
        Or,
        Exists, // EXISTS(SELECT 1 FROM table alias WHERE args[0])
    };
    Kind kind = Kind::Literal;
    int pos = 0;

    Literal literal;          // Literal
    QString qualifier, name;  // Column; Function: name in lower case
    QString datePart;         // datediff/dateadd: "d" or "year"
    int style = 0, width = 0; // convert: style 23/20, nvarchar(width) or 0
    QString op;               // Compare
    bool negated = false;     // IS NOT NULL
    QString table, alias;     // Exists
    std::vector<std::unique_ptr<Node>> args;

    // Filled by the binder.
    ExprType type = ExprType::Literal;
    const Table* boundTable = nullptr;       // Column, Exists
    const Column* boundColumn = nullptr;     // Column
    QString sqlAlias;                        // Column, Exists: the qualifier written to SQL
    ColumnType valueType = ColumnType::Text; // Literal: the type of `value`
    QVariant value;                          // Literal: the natural value bound as a parameter
};

using NodePtr = std::unique_ptr<Node>;

// A fresh, unbound copy of a tree (the binder fills the copy in).
NodePtr cloneNode(const Node& node);

} // namespace sql::detail
