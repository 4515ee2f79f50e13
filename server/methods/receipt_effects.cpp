/*
 * Works out what one receipt change does to two other tables: the meter readings in aa_adr and the
 * next payment dates in aa_company. For readings, the caller loads the stored receipt with
 * readReceiptReadings, builds RoomReadings before the change, saves, then calls apply, which
 * computes the sources again and writes just the differences. Both passes use readingSources, so
 * they compare by one rule. applyNewReceiptEffects is separate and moves payment dates only. No
 * transaction is opened or committed here; the statements belong to the one the caller has open on
 * db.
 */
#include "server/methods/receipt_effects.h"

#include "server/sql/values.h"
#include "server/store/db.h"
#include "server/store/store.h"

namespace server::methods::bills {

namespace {

// The keys are compared whole with defaultname, so a line whose text differs by one character
// counts as no meter. The values go into UPDATE text as column names, which cannot be bound, so
// they must come from this fixed table.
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

// Appends to params only when makeParam says the value is bound; otherwise the returned SQL text
// stands alone. Calls must therefore follow the order of the question marks in the statement, or
// later values shift onto the wrong ones.
QString placeholder(const QVariant& value, sql::ColumnType type, sql::Dialect dialect, QVariantList& params)
{
    const sql::detail::Param p = sql::detail::makeParam(value, type, dialect);
    if (p.bound)
        params << p.value;
    return p.sql;
}

QDateTime billDateOf(const QVariant& stored)
{
    return sql::toWireValue(stored, sql::ColumnType::DateTime).toDateTime();
}

// Latest by bill date, then by save order; a receipt without a date is the
// earliest.
bool laterThan(const QDateTime& date, qint64 id, const QDateTime& otherDate, qint64 otherId)
{
    if (date != otherDate)
        return otherDate.isValid() && date.isValid() ? date > otherDate : date.isValid();
    // Ids break a tie, so receipts 41 and 57 of the same date rank 57 later. Different ids never
    // tie, which keeps the choice independent of the hash order in readingSources.
    return id > otherId;
}

// Where each reading of room `room` comes from, by its receipts as stored;
// `extra` (receipt `extraId`), when given, adds its meters that no stored
// receipt of the room has from it as those of a receipt that does not stand.
RoomReadings::Sources readingSources(const QSqlDatabase& db, const QString& room, qint64 extraId,
                                     const ReceiptReadings* extra)
{
    struct Candidate
    {
        QDateTime date;
        bool standing = false;
        QVariant last, current;
    };
    // Reading column, then receipt id. The inner key lets a later line of the same receipt replace
    // an earlier one, which works because the query sorts by saledetailid.
    QHash<QString, QHash<qint64, Candidate>> byColumn;
    QSqlQuery q =
        store::exec(db,
                    QStringLiteral("SELECT s.saleid, s.billdate, s.billstate, l.defaultname, l.lastqty, "
                                   "l.curqty FROM ss_sale s JOIN ss_saledetail l ON l.saleid = s.saleid "
                                   "WHERE s.adrname = ? AND l.curqty <> 0 ORDER BY s.saleid, "
                                   "l.saledetailid"),
                    {room});
    while (store::nextRow(q)) {
        const QString column = readingColumn(q.value(3).toString());
        if (column.isEmpty())
            continue;
        // A receipt's last line of a meter is the one that counts.
        byColumn[column][q.value(0).toLongLong()] = {billDateOf(q.value(1)), q.value(2).toInt() != 2,
                                                     q.value(4), q.value(5)};
    }
    // Stored lines win; the old copy only fills a gap. Marked as not standing, it can supply its
    // previous reading but never its current one.
    if (extra)
        for (auto it = extra->meters.constBegin(); it != extra->meters.constEnd(); ++it)
            if (!byColumn[it.key()].contains(extraId))
                byColumn[it.key()][extraId] = {extra->billDate, false, it->last, it->current};

    RoomReadings::Sources sources;
    for (auto c = byColumn.constBegin(); c != byColumn.constEnd(); ++c) {
        qint64 latest = 0, earliest = 0;
        const Candidate* latestOne = nullptr;
        const Candidate* earliestOne = nullptr;
        for (auto r = c->constBegin(); r != c->constEnd(); ++r) {
            if (r->standing) {
                if (!latestOne || laterThan(r->date, r.key(), latestOne->date, latest)) {
                    latest = r.key();
                    latestOne = &*r;
                }
            } else if (!earliestOne || laterThan(earliestOne->date, earliest, r->date, r.key())) {
                earliest = r.key();
                earliestOne = &*r;
            }
        }
        // Take receipt 5 reading 100 to 120 and receipt 8 reading 120 to 150. Both standing gives
        // {8, 150}; with 8 voided {5, 120}; with both voided {0, 100}, the reading before the
        // first of them.
        if (latestOne)
            sources.insert(c.key(), {latest, latestOne->current});
        else if (earliestOne)
            sources.insert(c.key(), {0, earliestOne->last});
    }
    return sources;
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
    // A unit paid ahead keeps its lead: stored 1 April, today 10 March, one month gives 1 May. An
    // overdue date is dropped and counting restarts from today.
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
        // Clamps to the month's length: cycleDays 31 from 15 January with chargeType 1 lands on
        // the last day of February, where an unclamped day would make an invalid date.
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
                            const QString& room, bool moveOut, double rent, bool paidNow)
{
    const bool nextDate = paidNow && settings.flag(QStringLiteral("autonextdate"), false);
    if (!nextDate || room.isEmpty())
        return;

    // A move-out receipt leaves the unit as it is: the operator marks the
    // move-out in the unit list.
    if (!moveOut && rent != 0) {
        QVariantList params{room};
        const QString active = placeholder(false, sql::ColumnType::Flag, dialect, params);
        QSqlQuery units = store::exec(db,
                                      QStringLiteral("SELECT companyid, nextdate, chargetype, cycledays FROM "
                                                     "aa_company WHERE adr = ? AND useflag = %1")
                                          .arg(active),
                                      params);
        // Dates are gathered before any update, so aa_company is not written while the query over
        // it is still being stepped.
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
    QSqlQuery master = store::exec(
        db, QStringLiteral("SELECT adrname, billstate, billdate FROM ss_sale WHERE saleid = ?"), {saleId});
    if (!store::nextRow(master))
        return r;
    r.room = master.value(0).toString();
    r.active = master.value(1).toInt() != 2;
    r.billDate = billDateOf(master.value(2));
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

RoomReadings::RoomReadings(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                           const ReceiptReadings& before, const QString& newRoom)
    : m_on(settings.flag(QStringLiteral("updatereading"), true)), m_dialect(dialect), m_before(before)
{
    // When the setting is off m_rooms stays empty, which also makes apply do nothing.
    if (!m_on)
        return;
    for (const QString& room : {before.room, newRoom})
        if (!room.isEmpty() && !m_rooms.contains(room))
            m_rooms << room;
    // In one order, so that two saves locking the same two rooms do not
    // wait for each other.
    m_rooms.sort();
    for (const QString& room : std::as_const(m_rooms)) {
        // The lock comes before the read, so that the sources are taken after a competing save of
        // the room has finished. It lasts until the transaction ends, so construction and apply
        // must share one transaction.
        if (dialect == sql::Dialect::PostgreSQL)
            store::exec(db, QStringLiteral("SELECT 1 FROM aa_adr WHERE name = ? FOR UPDATE"), {room});
        m_sources.insert(room, readingSources(db, room, 0, nullptr));
    }
}

void RoomReadings::apply(const QSqlDatabase& db, qint64 saleId)
{
    for (const QString& room : std::as_const(m_rooms)) {
        // The receipt's old readings in this room, for a meter it has there
        // no more (deleted, moved or its line removed), count as those of
        // a receipt that does not stand.
        const Sources after = readingSources(db, room, saleId, m_before.room == room ? &m_before : nullptr);
        const Sources& before = m_sources[room];
        QStringList columns = after.keys();
        columns.sort();
        for (const QString& column : std::as_const(columns)) {
            const Source& to = after[column];
            // A meter without a source before gives an invalid reading, so same is false and the
            // guarded update below is skipped.
            const Source from = before.value(column);
            const bool same = from.reading.isValid() && from.reading.toDouble() == to.reading.toDouble();
            // Source id 0 means no standing receipt, so a saleId of 0 must not match it.
            const bool fromThis = saleId != 0 && to.saleId == saleId;
            QVariantList params;
            const QString set = placeholder(to.reading, sql::ColumnType::Dec, m_dialect, params);
            params << room;
            // This receipt now supplies the reading and either did not before or supplies another
            // value, so it overwrites even a typed one. Saving it again with the same reading
            // skips both branches, and a typed value stays.
            if (fromThis && (from.saleId != saleId || !same)) {
                store::exec(db, QStringLiteral("UPDATE aa_adr SET %1 = %2 WHERE name = ?").arg(column, set),
                            params);
            } else if (!same && from.reading.isValid()) {
                // The old reading guards the update and is bound last, after the new value and the
                // room. If receipt 8 gave 150 and is voided, 120 is written only where the room
                // still shows 150; a typed 155 matches no row and stays.
                const QString was = placeholder(from.reading, sql::ColumnType::Dec, m_dialect, params);
                store::exec(db,
                            QStringLiteral("UPDATE aa_adr SET %1 = %2 WHERE name = ? AND %1 = %3")
                                .arg(column, set, was),
                            params);
            }
        }
    }
}

} // namespace server::methods::bills
