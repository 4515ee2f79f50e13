/*
 * Counts, for the account set of the call, the units whose payment, move-out or birthday falls
 * due, and sums the deposits held. warnData reads the days-ahead settings, walks the units once
 * and passes each stored date through storedDate to reminderDue or birthdayDue. All of it happens
 * in one read of the store, against a single value of today. The two date rules use no database,
 * so they can be called with any day as today.
 */
#include "server/methods/warn_data.h"

#include "server/methods/bill_common.h"
#include "server/methods/registry.h"
#include "server/sql/values.h"
#include "server/store/db.h"

namespace server::methods {

namespace {

// Days ahead beyond any calendar's reach only make QDate invalid.
qint64 boundedDays(qint64 days)
{
    // Values within a million days either way pass unchanged; larger ones are cut to the limit.
    return qBound(qint64(-1000000), days, qint64(1000000));
}

std::optional<QDate> storedDate(const QVariant& v)
{
    // A null column gives no date, so the unit is left out of that counter but may still count in
    // the others.
    const QVariant wire = sql::toWireValue(v, sql::ColumnType::Date);
    if (wire.isNull())
        return std::nullopt;
    return wire.toDateTime().date();
}

bool between(const QDate& d, const QDate& from, const QDate& to)
{
    return d.isValid() && d >= from && d <= to;
}

} // namespace

bool reminderDue(const QDate& date, const QDate& today, qint64 ahead)
{
    // Negative for a past date. With today 10 May and ahead 3, 13 May gives 3 and is listed, 14
    // May gives 4 and is not.
    const qint64 days = today.daysTo(date);
    return days < 0 || days <= boundedDays(ahead);
}

bool birthdayDue(const QDate& birthday, const QDate& today, qint64 ahead)
{
    // On 30 December 2024 with ahead 5, last is 4 January 2025. A birthday of 2 January 1990 moved
    // to 2024 lies outside, moved to 2025 it lies inside. A negative ahead puts last before today
    // and lists nobody.
    const QDate last = today.addDays(boundedDays(ahead));
    if (!birthday.isValid() || last < today)
        return false;
    return between(birthday.addYears(today.year() - birthday.year()), today, last) ||
           between(birthday.addYears(last.year() - birthday.year()), today, last);
}

QJsonObject warnData(Call& call)
{
    qint64 payments = 0, moveOuts = 0, birthdays = 0;
    double deposits = 0;
    const sql::Dialect dialect = call.services.store.dialect();
    call.services.store.read(call.accountSetId(), [&](const QSqlDatabase& db) {
        // Reset inside the block, so that a second run could not add to the counts of a first.
        payments = moveOuts = birthdays = 0;
        const bills::AccountSettings settings = bills::AccountSettings::read(db);
        const qint64 payAhead = settings.integer(QStringLiteral("jfahead"), 0);
        const qint64 moveOutAhead = settings.integer(QStringLiteral("fzahead"), 0);
        const qint64 birthdayAhead = settings.integer(QStringLiteral("srahead"), 0);
        const QDate today = QDate::currentDate();

        // The units counted are those whose useflag is false; the dialect decides how that is
        // written and bound.
        const sql::detail::Param active = sql::detail::makeParam(false, sql::ColumnType::Flag, dialect);
        QSqlQuery units = store::exec(
            db,
            QStringLiteral("SELECT nextdate, outdate, birthday FROM aa_company WHERE useflag = %1")
                .arg(active.sql),
            {active.value});
        while (store::nextRow(units)) {
            if (const auto d = storedDate(units.value(0)); d && reminderDue(*d, today, payAhead))
                ++payments;
            if (const auto d = storedDate(units.value(1)); d && reminderDue(*d, today, moveOutAhead))
                ++moveOuts;
            if (const auto d = storedDate(units.value(2)); d && birthdayDue(*d, today, birthdayAhead))
                ++birthdays;
        }
        // Move-out receipts carry the refund as a negative deposit, so the
        // sum over the receipts that stand is what is held.
        deposits =
            store::scalar(db,
                          QStringLiteral("SELECT COALESCE(SUM(yj_amt), 0) FROM ss_sale WHERE billstate <> 2"))
                .toDouble();
    });
    return protocol::resultReply(QStringList{QString::number(payments), QString::number(moveOuts),
                                             protocol::formatGeneral(deposits), QString::number(birthdays)});
}

} // namespace server::methods
