#include "server/store/migrations.h"

namespace store::migrations {

// A new account set is created at the current version; an older one is
// brought forward here step by step, e.g.
//   case 3: return QStringList{"ALTER TABLE aa_adr ADD COLUMN ..."};
std::optional<QStringList> step(int to, sql::Dialect dialect)
{
    switch (to) {
    case 2:
        // Account sets made before the bill lists searched and ordered by
        // date lack the date indexes: without them the last page of a large
        // list reads the whole table.
        return sql::createIndexStatements(dialect);
    case 3:
        // Bills on PostgreSQL are numbered by a function of the database.
        return sql::createFunctionStatements(dialect);
    case 4:
        // The receipt summary reads its totals from an index on SQLite.
        return sql::createIndexStatements(dialect);
    case 5:
        // An edit of a bill is refused when the bill was edited since it
        // was read: the bills count their edits.
        return QStringList{
            sql::addColumnStatement(QStringLiteral("ss_sale"), QStringLiteral("editqty"), dialect),
            sql::addColumnStatement(QStringLiteral("ss_service"), QStringLiteral("editqty"), dialect)};
    default:
        return std::nullopt;
    }
}

} // namespace store::migrations
