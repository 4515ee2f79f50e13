// Functions the SQLite translations call. SQLite's own date('+N years')
// turns 29 Feb into 1 Mar; the client's dialect gives 28 Feb.

#include "server/sql/gateway.h"
#include "server/sql/values.h"

#include <sqlite3.h>

namespace sql {

namespace {

// ms_dateadd_year(N, X): X moved by N years, in X's own form
// ('yyyy-mm-dd' or 'yyyy-mm-dd hh:mm:ss'); NULL for NULL or a non-date.
void dateAddYear(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const qint64 years = sqlite3_value_int64(argv[0]);
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const QString text = QString::fromUtf8(raw, sqlite3_value_bytes(argv[1])).trimmed();
    const auto value = detail::parseDateTime(text);
    if (!value || years < -9999 || years > 9999) {
        sqlite3_result_null(context);
        return;
    }
    const QDate d = value->date();
    const int year = d.year() + int(years);
    if (year < 1 || year > 9999) {
        sqlite3_result_null(context);
        return;
    }
    int day = d.day();
    if (d.month() == 2 && day == 29 && !QDate::isLeapYear(year))
        day = 28;
    const QDateTime moved(QDate(year, d.month(), day), value->time(), Qt::UTC);
    const QString out = text.size() <= 10 ? moved.date().toString(QStringLiteral("yyyy-MM-dd"))
                                          : detail::canonicalDateTime(moved);
    const QByteArray utf8 = out.toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerSqliteFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "ms_dateadd_year", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &dateAddYear, nullptr, nullptr, nullptr);
}

} // namespace sql
