#pragma once
// Who may read what, and which rows. Base data that the entry windows and
// pickers need is open to every logged-in operator; bill lists, message
// logs, the system log and other staff members' rights need the right that
// opens the window that reads them. Operators restricted to their own bills
// or their own department get that condition appended to every read of
// bill data, whatever the client sent.

#include "server/methods/call.h"

namespace server::methods {

// Refuses (Refusal, kind refused) when the operator may not read `table`
// with this where text; returns the row conditions the read must add.
sql::Conditions readRestrictions(const Call& call, const sql::Table& table, const QString& where);

// The login dialog's operator list, the one read allowed before login:
// table "aa_staff" without alias, fields a subset of {staffid, name},
// where "loginflag=1", order "name asc" or "tablecode asc", mode "0".
bool isLoginOperatorList(const sql::Gateway& gateway, const QStringList& request);

} // namespace server::methods
