/*
 * Escapes text for SQL literals: QuoteSqlText turns O'Neil into O''Neil, and SqlText also adds the
 * enclosing quotes.
 */
#include "client/common/sql_text.h"

namespace common {

QString QuoteSqlText(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return quoted;
}

QString SqlText(const QString& text)
{
    return QLatin1Char('\'') + QuoteSqlText(text) + QLatin1Char('\'');
}

} // namespace common
