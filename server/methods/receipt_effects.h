#pragma once
// What a receipt changes besides itself, each behind its account-set
// setting: the room's current meter readings ("updatereading", on by
// default: the next receipt of the room starts from the readings of its
// latest one) and
// the paying unit's next payment date ("autonextdate", off by default).

#include "server/methods/bill_common.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <optional>

namespace server::methods::bills {

// The room column a metered fee line's current reading goes to
// ("电费1(度)" → "d_curqty"); "" for the other fee items.
QString readingColumn(const QString& defaultName);

// The next payment date after a payment, by the unit's cycle (chargetype
// 0: + cycledays days; 1 to 11: + that many months, on day cycledays of
// the month; 12: + 1 year; 13: + 18 months; 14: + 2 years; 15: + 3 years),
// counted from the later of the stored date and today. nullopt when the
// cycle is unknown or empty.
std::optional<QDate> nextPaymentDate(const std::optional<QDate>& current, int chargeType, int cycleDays,
                                     const QDate& today);

// Applies the side effects of a receipt of room `room`, just inserted,
// inside the saving transaction, but for its meter readings (RoomReadings
// below). Without `paidNow` (an imported receipt of an earlier payment) the
// paying units keep their next payment date.
void applyNewReceiptEffects(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                            const QString& room, bool moveOut, double rent, bool paidNow = true);

// The meter readings a stored receipt stands for: per room reading column,
// the previous and current reading of the receipt's last line of that
// meter with a current reading (the line a new receipt takes the room's
// reading from).
struct ReceiptReadings
{
    struct Meter
    {
        QVariant last;
        QVariant current;
    };
    QString room;
    bool active = false; // stored and not voided
    QDateTime billDate;
    QHash<QString, Meter> meters;
};

// The readings of receipt `saleId` as stored now; not active, with no room,
// when it is not there.
ReceiptReadings readReceiptReadings(const QSqlDatabase& db, qint64 saleId);

// The room readings around one change of a receipt (saved, edited,
// deleted, voided or unvoided), behind "updatereading".
//
// A room shows, per meter, the current reading of its latest standing
// (not voided) receipt with a reading of that meter, latest by bill date
// and then by save order; with none standing, the previous reading of the
// earliest of its receipts that had one. So a backdated receipt, or an
// import sheet listing March above February, leaves the room at the latest
// month, and void, delete, unvoid and edit give the same reading in any
// order.
//
// A reading typed into the room (the room editor, the room import) is kept
// until a receipt replaces it: the receipt that changes becomes the room's
// latest, or changes the reading it gave the room, and the room takes its
// reading; a change that moves the room's latest to another receipt moves
// the room only while it still shows the reading the latest gave it. A
// change of an older receipt leaves the room alone.
class RoomReadings
{
public:
    // Before the change: locks the rooms the receipt was and will be in
    // (on PostgreSQL a save of another receipt of the room waits for this
    // one) and reads where their readings come from. `before` is the
    // receipt as stored (empty for a new one), `newRoom` the room it will
    // be in ("" when deleted).
    RoomReadings(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                 const ReceiptReadings& before, const QString& newRoom);
    // After the change of receipt `saleId`: moves the rooms' readings.
    void apply(const QSqlDatabase& db, qint64 saleId);

    struct Source
    {
        qint64 saleId = 0; // 0: no standing receipt, the earliest's previous reading
        QVariant reading;
    };
    using Sources = QHash<QString, Source>;

private:
    bool m_on = false;
    sql::Dialect m_dialect;
    ReceiptReadings m_before;
    QStringList m_rooms;
    QHash<QString, Sources> m_sources;
};

} // namespace server::methods::bills
