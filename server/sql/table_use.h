#pragma once
// Which tables a statement touches, read from its text. The server keeps a
// change counter per table so that what it remembers of a list (its row
// count, the edges of its pages) stays good while other tables are written.
// Both directions err on the side of "changed": a write whose table cannot
// be told counts as a change to every table, and a read names every table
// that follows a FROM or a JOIN anywhere in it, subqueries included.

#include "server/sql/catalogue.h"

#include <QString>
#include <QStringList>

namespace sql {

struct TableWrite
{
    enum class Kind
    {
        None,    // changes no rows: a select, a savepoint, a pragma
        Table,   // insert into / update / delete from `table`
        Unknown, // anything else (schema changes): every table may differ
    };
    Kind kind = Kind::None;
    QString table; // lower case, without a schema
};
TableWrite tableWritten(const QString& sql);

// The account set's tables a read depends on, lower case and sorted; a
// view stands for the tables it is made from.
QStringList tablesRead(const QString& sql, Dialect dialect);

} // namespace sql
