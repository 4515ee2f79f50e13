#include "server/store/migrations.h"

namespace store::migrations {

// Version 1 is the schema a new account set is created with; later
// versions add their step here, e.g.
//   case 2: return QStringList{"ALTER TABLE aa_adr ADD COLUMN ..."};
std::optional<QStringList> step(int to, sql::Dialect dialect)
{
    Q_UNUSED(dialect);
    switch (to) {
    default:
        return std::nullopt;
    }
}

} // namespace store::migrations
