#pragma once
// Codes the server makes up when the operator leaves them blank.

#include "server/sql/catalogue.h"

#include <QSqlDatabase>
#include <QString>

namespace server::methods {

// Master-data code (rooms, units, items, staff): the next integer above
// the largest all-digit `tablecode` of the table, zero-padded to four digits
// (wider when needed), skipping any code in use. `table` is a catalogue
// name, never client text. Runs inside the caller's write transaction.
QString nextMasterCode(const QSqlDatabase& db, sql::Dialect dialect, const QString& table);

// True for a non-empty text of ASCII digits only (numbered parts of codes).
bool allDigits(const QString& text);

} // namespace server::methods
