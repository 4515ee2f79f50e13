#include "server/methods/codes.h"

#include "server/store/db.h"

namespace server::methods {

QString nextMasterCode(const QSqlDatabase& db, sql::Dialect dialect, const QString& table)
{
    // Codes of more than 18 digits would not fit a 64-bit integer; they are
    // no numbering of ours and are left out.
    const QString maxSql =
        dialect == sql::Dialect::PostgreSQL
            ? QStringLiteral(
                  "SELECT MAX(CAST(tablecode AS bigint)) FROM %1 WHERE tablecode ~ '^[0-9]{1,18}$'")
            : QStringLiteral("SELECT MAX(CAST(tablecode AS INTEGER)) FROM %1 "
                             "WHERE length(tablecode) BETWEEN 1 AND 18 AND tablecode NOT GLOB '*[^0-9]*'");
    qint64 next = store::scalar(db, maxSql.arg(table)).toLongLong() + 1;
    const QString taken = QStringLiteral("SELECT 1 FROM %1 WHERE tablecode = ? LIMIT 1").arg(table);
    for (;; ++next) {
        const QString code = QString::number(next).rightJustified(4, u'0');
        if (!store::exec(db, taken, {code}).next())
            return code;
    }
}

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace server::methods
