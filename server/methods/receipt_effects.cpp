#include "server/methods/receipt_effects.h"

#include "server/sql/values.h"
#include "server/store/db.h"
#include "server/store/store.h"

namespace server::methods::bills {

namespace {

QString placeholder(const QVariant& value, sql::ColumnType type, sql::Dialect dialect, QVariantList& params)
{
    const sql::detail::Param p = sql::detail::makeParam(value, type, dialect);
    if (p.bound)
        params << p.value;
    return p.sql;
}

std::optional<QDate> storedDate(const QVariant& v)
{
    const QVariant wire = sql::toWireValue(v, sql::ColumnType::Date);
    if (wire.isNull())
        return std::nullopt;
    return wire.toDateTime().date();
}

} // namespace

QString readingColumn(const QString& defaultName)
{
    static const QHash<QString, QString> columns{
        {QStringLiteral("电费1(度)"), QStringLiteral("d_curqty")},
        {QStringLiteral("电费2(度)"), QStringLiteral("d_curqty2")},
        {QStringLiteral("水费1(吨)"), QStringLiteral("s_curqty")},
        {QStringLiteral("水费2(吨)"), QStringLiteral("s_curqty2")},
        {QStringLiteral("热水费1(吨)"), QStringLiteral("r_curqty")},
        {QStringLiteral("热水费2(吨)"), QStringLiteral("r_curqty2")},
        {QStringLiteral("燃气费1(立方米)"), QStringLiteral("rq_curqty")},
        {QStringLiteral("燃气费2(立方米)"), QStringLiteral("rq_curqty2")},
    };
    return columns.value(defaultName);
}

std::optional<QDate> nextPaymentDate(const std::optional<QDate>& current, int chargeType, int cycleDays,
                                     const QDate& today)
{
    const QDate from = current && current->isValid() && *current > today ? *current : today;
    if (chargeType == 0) {
        if (cycleDays <= 0)
            return std::nullopt;
        return from.addDays(cycleDays);
    }
    if (chargeType >= 1 && chargeType <= 11) {
        const QDate month = from.addMonths(chargeType);
        if (cycleDays < 1)
            return month;
        return QDate(month.year(), month.month(), qMin(cycleDays, month.daysInMonth()));
    }
    switch (chargeType) {
    case 12:
        return from.addYears(1);
    case 13:
        return from.addMonths(18);
    case 14:
        return from.addYears(2);
    case 15:
        return from.addYears(3);
    default:
        return std::nullopt;
    }
}

void applyNewReceiptEffects(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                            qint64 saleId, const QString& room, bool moveOut, double rent)
{
    const bool readings = settings.flag(QStringLiteral("updatereading"), true);
    const bool nextDate = settings.flag(QStringLiteral("autonextdate"), false);
    if ((!readings && !nextDate) || room.isEmpty())
        return;

    if (readings) {
        // One statement for the eight readings: each takes the current
        // reading of its meter's line, when the receipt has one.
        static const char* const meters[] = {"电费1(度)",       "电费2(度)",      "水费1(吨)",
                                             "水费2(吨)",       "热水费1(吨)",    "热水费2(吨)",
                                             "燃气费1(立方米)", "燃气费2(立方米)"};
        QStringList sets;
        QVariantList params;
        for (const char* meter : meters) {
            const QString item = QString::fromUtf8(meter);
            sets << QStringLiteral(
                        "%1 = COALESCE((SELECT l.curqty FROM ss_saledetail l WHERE l.saleid = ? AND "
                        "l.defaultname = ? AND l.curqty <> 0 ORDER BY l.saledetailid DESC LIMIT 1), %1)")
                        .arg(readingColumn(item));
            params << saleId << item;
        }
        params << room;
        store::execCached(
            db, {QStringLiteral("UPDATE aa_adr SET %1 WHERE name = ?").arg(sets.join(QStringLiteral(", "))),
                 params});
    }

    // A move-out receipt leaves the unit as it is: the operator marks the
    // move-out in the unit list.
    if (nextDate && !moveOut && rent != 0) {
        QVariantList params{room};
        const QString active = placeholder(false, sql::ColumnType::Flag, dialect, params);
        QSqlQuery units = store::exec(db,
                                      QStringLiteral("SELECT companyid, nextdate, chargetype, cycledays FROM "
                                                     "aa_company WHERE adr = ? AND useflag = %1")
                                          .arg(active),
                                      params);
        QVector<QPair<qint64, QDate>> updates;
        const QDate today = QDate::currentDate();
        while (store::nextRow(units)) {
            const auto next = nextPaymentDate(storedDate(units.value(1)), units.value(2).toInt(),
                                              units.value(3).toInt(), today);
            if (next)
                updates.append({units.value(0).toLongLong(), *next});
        }
        for (const auto& [companyId, date] : updates) {
            QVariantList p;
            const QString value = placeholder(date, sql::ColumnType::Date, dialect, p);
            p << companyId;
            store::exec(
                db, QStringLiteral("UPDATE aa_company SET nextdate = %1 WHERE companyid = ?").arg(value), p);
        }
    }
}

} // namespace server::methods::bills
