#pragma once
// The only road from a client's SQL fragment to the database. Fragments are
// written in the client's SQL Server dialect; the gateway tokenises and
// parses each one into a small tree, resolves every identifier against the
// catalogue, types every expression, translates the few functions the client
// uses into SQLite or PostgreSQL and binds every literal as a parameter.
// Nothing the client sends is ever pasted into SQL.

#include "protocol/wire.h"
#include "server/sql/catalogue.h"
#include "server/sql/condition.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;

namespace sql {

// A fragment outside the grammar, an unknown identifier, a value that does
// not fit its column. `message` is the operator-facing text in Chinese
// ("查询条件不合法！", "数据格式不正确：<column>", "<column>内容太长！");
// `detail` says what exactly was refused, for the server log only.
class FragmentError : public std::runtime_error
{
public:
    FragmentError(QString message, QString detail);
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// SQL text for the store's connection plus the values bound to its
// positional placeholders ("?" for both dialects: QtSql maps them).
struct Statement
{
    QString sql;
    QVariantList params;
};

// A read: the statement and the type of each output column, in order.
struct SelectStatement : Statement
{
    QVector<Column> columns;
    // The first `shown` columns are the ones asked for; the rest are order
    // keys added so that a page's boundaries can be read from its rows.
    int shown = -1; // -1: all of them
    // Where each order key of the list (ending with the table's key) is in
    // the row, when asked for; empty when the table has no key to make the
    // order total.
    QVector<int> orderKeys;
    bool topLimited = false; // "top N" in the field list
    // Planned for its values at every run instead of kept prepared: a kept
    // statement may fall back to one plan for any values, which a query
    // whose best plan depends on them (a report's date range) cannot afford.
    bool freshPlan = false;
};

// One element of a set list after parsing.
struct Assignment
{
    enum class Kind
    {
        Value,     // a literal, coerced to the column's type
        Null,      // NULL / null
        Increment, // col=col+N: `value` holds N
    };
    QString column; // as named in the catalogue
    Kind kind = Kind::Value;
    QVariant value;
};

// A server-supplied column value appended to an insert or an update
// (generated codes, the master key of a line, the session's operator name).
struct ExtraValue
{
    QString column;
    QVariant value;
};

// A table of a statement that a method assembles itself (a report joins
// two): the name, the alias its fragments use and the alias its SQL uses.
struct TableRef
{
    QString table;
    QString alias;    // as the fragments qualify it ("a", "b"); "" when they do not
    QString sqlAlias; // as the method's SQL names it
};

class Gateway
{
public:
    explicit Gateway(Dialect dialect, const Catalogue& catalogue = Catalogue::accountSet());
    Dialect dialect() const { return m_dialect; }
    const Catalogue& catalogue() const { return m_catalogue; }

    // "aa_adr a" or "aa_adr": the table or view and its alias ("" when bare).
    const Table& resolveTable(const QString& element, QString* alias = nullptr) const;

    // AA_GetDataSet / AA_GetPackData / AA_GetRowsPages.
    struct ReadRequest
    {
        QString table;              // element 1
        QString fields;             // element 2: "*" or "[top N ]col,col"
        QString order;              // element 3: "col asc[,col desc]"; may be empty
        QString where;              // element 5; may be empty or start with blanks or " and "
        Conditions restrictions;    // the server's own conditions, ANDed to `where`
        bool administrator = false; // false: adminOnly columns come back blank
        int limit = -1;             // page size; -1 = all rows
        int offset = 0;
        // Reading from a boundary instead of stepping over every row before
        // it: `reversed` reads the list's order backwards; `after` holds the
        // order keys (SelectStatement::orderKeys) of a row, and only rows
        // after it in the order read are returned. Ignored without a key.
        bool reversed = false;
        QVariantList after;
        bool fromBoundary = false;  // the row of `after` itself is read too
        bool withOrderKeys = false; // SelectStatement::orderKeys wanted
    };
    SelectStatement select(const ReadRequest& request) const; // ordered by the list, then the key
    Statement count(const ReadRequest& request) const;        // one row, one integer column

    // A condition on one table, for duplicate checks and the methods' own
    // lookups: "select 1 from <table> where <where> limit 1".
    Statement exists(const QString& table, const QString& where) const;

    // Writes: `table` is a bare table name (never a view). Value and set
    // lists hold literals only (plus NULL and col=col+N in set lists).
    // The insert returns the new key: SQLite via lastInsertId, PostgreSQL
    // through "RETURNING <key>" in the statement.
    Statement insert(const QString& table, const QString& fieldList, const QString& valueList,
                     const QVector<ExtraValue>& extra = {}) const;
    Statement update(const QString& table, const QString& setList, const QString& where,
                     const QVector<ExtraValue>& extra = {}) const;
    // The same from a set list already parsed (parseSetList) on rows the
    // server names itself.
    Statement update(const QString& table, const QVector<Assignment>& assignments, const Condition& where,
                     const QVector<ExtraValue>& extra = {}) const;
    // Rows of values already parsed (parseValueList) for `columns`, in one
    // statement; `extra` is applied to every row.
    Statement insertRows(const QString& table, const QStringList& columns, const QVector<QVariantList>& rows,
                         const QVector<ExtraValue>& extra = {}) const;
    Statement remove(const QString& table, const QString& where) const;

    // What the methods check before they write.
    std::optional<qint64> keyEquality(const QString& table, const QString& where) const; // "<key>=<int>"
    // "<col>=<int> and <col>=<int> ...": each bare column of `table` (as the
    // catalogue names it) with its whole number; nullopt for any other
    // condition (a column named twice, a text, an "or", a qualifier).
    std::optional<QHash<QString, qint64>> integerEqualities(const QString& table, const QString& where) const;
    QStringList fieldListColumns(const QString& table, const QString& fieldList) const;
    QVector<Assignment> parseSetList(const QString& table, const QString& setList) const;
    // Values of a value list coerced to the listed columns' types.
    QVariantList parseValueList(const QString& table, const QString& fieldList,
                                const QString& valueList) const;

    // A client condition over tables the caller joins itself, translated to
    // SQL over their `sqlAlias`es with its parameters; an empty `sql` when
    // the text holds no condition. Bare columns are resolved among all the
    // tables; a name in two of them is refused as ambiguous.
    Statement condition(const QVector<TableRef>& tables, const QString& where,
                        bool administrator = true) const;
    // One of the server's own conditions over such tables.
    Statement condition(const QVector<TableRef>& tables, const Condition& where) const;

private:
    Statement update(const QString& table, const QVector<Assignment>& assignments,
                     const QStringList& whereTexts, const Conditions& whereTrees,
                     const QVector<ExtraValue>& extra) const;
    SelectStatement makeSelect(const ReadRequest& request) const;
    Statement makeCount(const ReadRequest& request) const;

    Dialect m_dialect;
    const Catalogue& m_catalogue;
    // The statements of the lists read lately, by their request: a list is
    // read page after page with the same fragments, and parsing and
    // checking them again costs a short page more than reading it.
    struct Made;
    std::shared_ptr<Made> m_made;
};

// Registers the functions the SQLite translations and views call
// (ms_dateadd_year) on a fresh connection, before its first statement.
// SQLite's own LIKE already ignores ASCII case, as the translations need.
void registerSqliteFunctions(sqlite3* db);

// A text as a literal of the client's dialect ('' doubled), for the
// server's own restriction conditions ("opname='<name>'").
QString quoteLiteral(const QString& text);

// Converts a value read from the store to what the wire carries for the
// column: qint64, double, QString, QDateTime, bool or a null QVariant.
QVariant toWireValue(const QVariant& stored, ColumnType type);

// The data-set field type the wire carries for a column type.
protocol::FieldType toWireType(ColumnType type);

} // namespace sql
