#pragma once
// The schema of one account set, written once and read by everything on the
// server: the SQL gateway resolves identifiers against it, the store creates
// tables and views from it in either dialect, and the methods read a
// table's key and column types from it.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace sql {

enum class Dialect
{
    SQLite,
    PostgreSQL,
};

enum class ColumnType
{
    Int,
    Dec,
    Text,
    DateTime,
    Date,
    Flag,
};

struct Column
{
    QString name;
    ColumnType type = ColumnType::Text;
    int width = 0;          // text(n); 0 = unlimited
    bool key = false;       // the table's integer key, assigned by the server
    bool computed = false;  // by_* columns of views: never written
    bool secret = false;    // never readable (pwdhash)
    bool adminOnly = false; // blank for non-administrators (webname, webpwd)
    QVariant defaultValue;  // column default of the DDL; null = no default (NULL)
};

struct Table
{
    QString name;
    bool view = false;
    QString key; // "<stem>id"; for views the key of the underlying table
    QVector<Column> columns;
    const Column* column(const QString& name) const; // case-insensitive
    bool internal = false;       // server bookkeeping (counters): never named by a client fragment
    QVector<QStringList> unique; // unique rules, one column list each
    QStringList primaryKey;      // composite key of an internal table without `key`
};

class Catalogue
{
public:
    // The schema every account-set database has.
    static const Catalogue& accountSet();

    const Table* table(const QString& name) const; // case-insensitive; nullptr when unknown
    QStringList tableNames() const;
    const QVector<Table>& tables() const { return m_tables; }

    explicit Catalogue(QVector<Table> tables);

private:
    QVector<Table> m_tables;
};

// Schema of a new account-set database, in order: tables with keys and
// unique rules, then functions, then views, then the seed rows (settings, numbering rules,
// one message-settings row).
int schemaVersion();
QStringList createTableStatements(Dialect dialect);
QStringList createViewStatements(Dialect dialect);
QStringList dropViewStatements(Dialect dialect);
// The secondary indexes the lists and searches rely on; each statement does
// nothing where its index exists, so an older database can run them all.
QStringList createIndexStatements(Dialect dialect);
// The receipt amounts the receipt summary totals per room, in its column
// order; the summary's index on SQLite carries the same columns.
const QStringList& receiptTotalColumns();
// The server's own functions in the database (PostgreSQL only): numbering
// a bill in one round trip. Each statement replaces its function.
QStringList createFunctionStatements(Dialect dialect);
// The statement that adds column `column` of the catalogue's table `table`
// to an older database, as a new one creates it.
QString addColumnStatement(const QString& table, const QString& column, Dialect dialect);
QStringList seedStatements(Dialect dialect);

} // namespace sql
