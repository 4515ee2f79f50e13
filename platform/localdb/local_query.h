#pragma once
// A query on one local SQLite file, the way the windows use the shared local
// queries: close it, set its SQL text, open it (a select) or execute it (an
// update), read the rows through the data-set cursor. A select of one table
// can also be changed row by row (Append/Edit, Post, Delete); each change is
// written to the file at once.
//
// Values typed by an operator go in as bound parameters ("?" in the text),
// never pasted into the SQL text.

#include "platform/dataset/dataset.h"

#include <QString>
#include <QVariantList>
#include <functional>

namespace localdb {

class LocalQuery : public dataset::DataSet
{
public:
    explicit LocalQuery(const QString& name = QString()) : m_name(name) {}

    QString Name() const { return m_name; }
    // The file the query works on (the connection string of the original).
    void setDatabaseFile(const QString& path) { m_file = path; }
    QString databaseFile() const { return m_file; }

    // The SQL text, set as a whole or line by line, and its parameters.
    void setSQL(const QString& sql, const QVariantList& params = {});
    void clearSQL();
    void addSQL(const QString& line);
    QString SQLText() const { return m_sql.join(QLatin1Char('\n')); }
    void setParams(const QVariantList& params) { m_params = params; }

    // Runs the select and stands on its first row. Raises
    // dataset::DataSetError with the database's message on failure.
    void Open();
    // Runs a statement that returns no rows; the number of rows it changed.
    int ExecSQL();
    // Runs such a statement and keeps it only when `alongside`, a write
    // elsewhere that must go with it, succeeds: the two are written both or
    // neither. False, the statement undone, when `alongside` fails. Raises
    // as ExecSQL does, also when the statement cannot be kept after
    // `alongside` was done (its caller then undoes that write).
    bool ExecSQLWith(const std::function<bool()>& alongside);

    // Writes the row to the file first, then keeps it in the set.
    void Post() override;
    void Delete() override;

    // The table of a single-table select ("select * from Server" → "Server"),
    // empty when the text is not one.
    QString tableName() const;

private:
    QString writableTable() const; // tableName(), or refused when there is none
    QVariant storedValue(int field, const QVariant& value) const;
    QString rowCondition(const QVector<QVariant>& row, QVariantList& params) const;

    QString m_name;
    QString m_file;
    QStringList m_sql;
    QVariantList m_params;
};

} // namespace localdb
