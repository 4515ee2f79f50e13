#pragma once
// A change made from an old reading. An editor sends, beside the set list
// of the columns it changes, the values it read in those columns, written
// as a set list of the same form ("fz_amt=1300,remark=''", "nextdate=NULL").
// The change is stored only while the row still holds, in each of them,
// what the editor read, or already what it writes; otherwise another
// operator changed that field since, and storing would undo his change
// without a word. A column the editor leaves alone is not compared: two
// operators who change different fields of one record both keep theirs.
//
// Values compare as the editor reads them and as their column holds them:
// numbers as numbers to the fourth decimal (1300 and 1300.00 are one
// value), a NULL text as the empty text, a NULL number as 0, a NULL flag as
// not set, dates by their day.

#include "server/methods/call.h"

#include <QSqlDatabase>
#include <QVector>

namespace server::methods {

// The values read, parsed against `table`: each one a column that
// `assignments` sets to a value or NULL, named once. An empty text: none.
QVector<sql::Assignment> parseReadValues(const sql::Gateway& gateway, const sql::Table& table,
                                         const QString& text, const QVector<sql::Assignment>& assignments);

// Inside the write's transaction, before the update of row `id`: refuses
// with the record's "…已被其他操作员修改，请重新读取后再改！" when a column of
// `read` holds neither the value read nor the one `assignments` writes, and
// with "数据不存在或已被删除！" when the row is gone. On PostgreSQL the row
// stays locked until the commit, so that no write comes between the
// comparison and the update.
void requireUnchangedSinceRead(const QSqlDatabase& db, sql::Dialect dialect, const sql::Table& table,
                               qint64 id, const QVector<sql::Assignment>& read,
                               const QVector<sql::Assignment>& assignments);

// The refusal for `table`'s records.
QString changedSinceMessage(const QString& table);

} // namespace server::methods
