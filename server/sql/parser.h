#pragma once
// The grammar of the client's fragments (tables, field, order, value and
// set lists, conditions). Each function takes one fragment and returns its
// tree or list; anything else is refused with "查询条件不合法！".

#include "server/sql/ast.h"
#include "server/sql/values.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace sql::detail {

struct ColumnRef
{
    QString qualifier; // "" when bare
    QString name;
};

struct TableElement
{
    QString table;
    QString alias; // "" when bare
};

struct FieldList
{
    std::optional<qint64> top;
    bool star = false;
    QVector<ColumnRef> columns;
};

struct OrderItem
{
    ColumnRef column;
    bool descending = false;
};

struct SetItem
{
    QString column;
    Literal literal;        // the value, unless `increment`
    bool increment = false; // column=column+step
    qint64 step = 0;
    int pos = 0;
};

TableElement parseTableElement(const QString& text);
FieldList parseFieldList(const QString& text);
QVector<OrderItem> parseOrderList(const QString& text);
QStringList parseNameList(const QString& text);
QVector<Literal> parseLiteralList(const QString& text);
QVector<SetItem> parseSetItems(const QString& text);
// nullptr when the text holds no condition (empty, blanks only). A leading
// "and" is passed over: report and list texts are built by appending
// " and ..." conditions.
NodePtr parseCondition(const QString& text);

bool isReservedWord(const QString& word);

} // namespace sql::detail
