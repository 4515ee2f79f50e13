#pragma once
// What a new receipt changes besides itself, each behind its account-set
// setting: the room's current meter readings ("updatereading", on by
// default: the next receipt of the room starts from the readings of this
// one) and the paying unit's next payment date ("autonextdate", off by
// default).

#include "server/methods/bill_common.h"

#include <QDate>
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
// inserted, inside the saving transaction.
void applyNewReceiptEffects(const QSqlDatabase& db, sql::Dialect dialect, const AccountSettings& settings,
                            qint64 saleId, const QString& room, bool moveOut, double rent);

} // namespace server::methods::bills
