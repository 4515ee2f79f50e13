#include "server/methods/receipt_effects.h"

#include "server/sql/values.h"
#include "server/store/db.h"
#include "server/store/store.h"

namespace server::methods::bills {

namespace {

const QHash<QString, QString>& readingColumns()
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
    return columns;
}

QString defaultNameOf(const QString& column)
{
    return readingColumns().key(column);
}

QString placeholder(const QVariant& value, sql::ColumnType type, sql::Dialect dialect, QVariantList& params)
{
    const sql::detail::Param p = sql::detail::makeParam(value, type, dialect);
    if (p.bound)
        params << p.value;
    return p.sql;
}

// Where the room's reading of one meter stands for `r`: its current reading
// while the receipt counts, its previous one when it does not; `other`
// gives the previous reading when `r` has no line of the meter.
QVariant standing(const ReceiptReadings& r, const ReceiptReadings& other, const QString& column)
{
    const auto it = r.meters.constFind(column);
    if (it == r.meters.constEnd())
        return other.meters.value(column).last;
    return r.active ? it->current : it->last;
}

void moveReadingsOfRoom(const QSqlDatabase& db, sql::Dialect dialect, qint64 saleId, const QString& room,
                        const ReceiptReadings& from, const ReceiptReadings& to)
{
    QStringList columns = from.meters.keys() + to.meters.keys();
    columns.removeDuplicates();
    columns.sort();
    bool locked = false;
    for (const QString& column : std::as_const(columns)) {
        const QVariant expected = standing(from, to, column);
        const QVariant target = standing(to, from, column);
        if (expected.isNull() || target.isNull() || expected.toDouble() == target.toDouble())
            continue;
        // On PostgreSQL a new receipt of the room may be saved beside this
        // one: holding the room's row first makes the check below see it
        // once it is committed.
        if (!locked && dialect == sql::Dialect::PostgreSQL)
            store::exec(db, QStringLiteral("SELECT 1 FROM aa_adr WHERE name = ? FOR UPDATE"), {room});
        locked = true;
        QVariantList params;
        const QString set = placeholder(target, sql::ColumnType::Dec, dialect, params);
        params << room;
        const QString was = placeholder(expected, sql::ColumnType::Dec, dialect, params);
        params << room << saleId << defaultNameOf(column);
        store::exec(db,
                    QStringLiteral("UPDATE aa_adr SET %1 = %2 WHERE name = ? AND %1 = %3 AND NOT EXISTS "
                                   "(SELECT 1 FROM ss_sale s JOIN ss_saledetail l ON l.saleid = s.saleid "
                                   "WHERE s.adrname = ? AND s.saleid > ? AND s.billstate <> 2 AND "
                                   "l.defaultname = ? AND l.curqty <> 0)")
                        .arg(column, set, was),
                    params);
    }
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
    return readingColumns().value(defaultName);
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
                            qint64 saleId, const QString& room, bool moveOut, double rent, bool paidNow)
{
    const bool readings = settings.flag(QStringLiteral("updatereading"), true);
    const bool nextDate = paidNow && settings.flag(QStringLiteral("autonextdate"), false);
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

ReceiptReadings readReceiptReadings(const QSqlDatabase& db, qint64 saleId)
{
    ReceiptReadings r;
    QSqlQuery master =
        store::exec(db, QStringLiteral("SELECT adrname, billstate FROM ss_sale WHERE saleid = ?"), {saleId});
    if (!store::nextRow(master))
        return r;
    r.room = master.value(0).toString();
    r.active = master.value(1).toInt() != 2;
    master.finish();
    QSqlQuery lines =
        store::exec(db,
                    QStringLiteral("SELECT defaultname, lastqty, curqty FROM ss_saledetail WHERE "
                                   "saleid = ? AND curqty <> 0 ORDER BY saledetailid"),
                    {saleId});
    while (store::nextRow(lines)) {
        const QString column = readingColumn(lines.value(0).toString());
        if (!column.isEmpty())
            r.meters.insert(column, {lines.value(1), lines.value(2)});
    }
    return r;
}

void moveRoomReadings(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                      qint64 saleId, const ReceiptReadings& before, const ReceiptReadings& after)
{
    if (!settings.flag(QStringLiteral("updatereading"), true))
        return;
    if (before.room == after.room) {
        if (!before.room.isEmpty())
            moveReadingsOfRoom(db, dialect, saleId, before.room, before, after);
        return;
    }
    // A receipt moved to another room leaves the first as if it were
    // deleted and comes to the second as if it were new.
    ReceiptReadings gone = before;
    gone.active = false;
    ReceiptReadings coming = after;
    coming.active = false;
    if (!before.room.isEmpty())
        moveReadingsOfRoom(db, dialect, saleId, before.room, before, gone);
    if (!after.room.isEmpty())
        moveReadingsOfRoom(db, dialect, saleId, after.room, coming, after);
}

} // namespace server::methods::bills
