#pragma once
// The reminder counters of the main window's toolbar (XT_Warndata): units
// due to pay, units due to move out, deposits held and birthdays, on the
// server's date with the account set's days-ahead settings, counted by the
// same rules as the three reminder lists so that a counter always equals
// the length of its list.

#include <QDate>

namespace server::methods {

// Whether a payment or move-out date is listed: overdue, or due within
// `ahead` days (a negative `ahead` lists the overdue dates only).
bool reminderDue(const QDate& date, const QDate& today, qint64 ahead);

// Whether a birthday is listed: moved into the year of today or of today
// + `ahead`, it falls between those two days (so a window across the new
// year is covered; 29 February falls on 28 February in other years).
bool birthdayDue(const QDate& birthday, const QDate& today, qint64 ahead);

} // namespace server::methods
