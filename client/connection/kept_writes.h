#pragma once
// The writes without a definite answer when the operator leaves: before the
// program ends, or before the operator, the account set or the server
// changes, the client tries once more to settle them while it is still
// connected as the operator who sent them. What stays unknown is kept in
// the program folder, one file per server, account set and operator, and
// settled at that operator's next login there, the outcome told as any
// settled write's; the operator leaving is told which records are still
// unconfirmed, so that nobody types them again.
//
// The age of a kept write is measured on the server's clock (the Date of
// its replies) across a restart: the server keeps a key's record for a day,
// and a write it may have forgotten is never sent again, only told as one
// that can no longer be checked.

#include "client/connection/write_action.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace connection {

// "以下操作的结果尚未确认：" and the records, one a line, and what happens to them.
QString UnconfirmedText(const QStringList& whats);

// The folder the kept writes live in, under the program folder.
QString KeptWritesFolder(const QString& appDir);
// Adds `writes` to the files of their places; false when one could not be written.
bool SaveKeptWrites(const QString& folder, const QList<UnsettledWrites::Kept>& writes);
// Takes the writes kept for `place` out of their file (which goes).
QList<UnsettledWrites::Kept> TakeKeptWrites(const QString& folder, const QString& place);

// Before the operator leaves (on the main thread): the windows' writes are
// handed over, everything is tried once on the current connection, and
// what stays unknown is kept and named to the operator over `parent`.
void KeepUnsettledBeforeLeaving(QWidget* parent = nullptr);
// After a login: the writes kept for this server, account set and operator
// are settled (or told as too old to check).
void TakeUpKeptWrites();

} // namespace connection
