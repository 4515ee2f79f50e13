#pragma once
// What a receipt changes besides itself, each behind its account-set
// setting: the room's current meter readings ("updatereading", on by
// default: the next receipt of the room starts from the readings of this
// one, and they go back when the receipt is deleted, voided or edited) and
// the paying unit's next payment date ("autonextdate", off by default).

#include "server/methods/bill_common.h"

#include <QDate>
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

// Applies the side effects of the receipt `saleId` of room `room`, just
// inserted, inside the saving transaction. Without `paidNow` (an imported
// receipt of an earlier payment) the paying units keep their next payment
// date.
void applyNewReceiptEffects(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                            qint64 saleId, const QString& room, bool moveOut, double rent,
                            bool paidNow = true);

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
    bool active = false; // stored and not voided: the room should be at `current`
    QHash<QString, Meter> meters;
};

// The readings of receipt `saleId` as stored now; not active, with no room,
// when it is not there.
ReceiptReadings readReceiptReadings(const QSqlDatabase& db, qint64 saleId);

// Moves the rooms' readings after receipt `saleId` went from `before` to
// `after` (deleted, voided, unvoided or edited). A meter whose receipt is
// not active stands at the receipt's previous reading, one whose receipt is
// active at its current reading; a room's reading moves only while it is
// still the one `before` gave it and no later receipt of the room, not
// voided, has a reading of that meter: the reading of a later receipt, or
// one typed into the room since, is never overwritten.
void moveRoomReadings(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                      qint64 saleId, const ReceiptReadings& before, const ReceiptReadings& after);

} // namespace server::methods::bills
