#pragma once
// The writes without a definite answer. Each one that may have reached the
// server is in the program folder from the moment its reply is found lost
// (before the wait for it begins, long before the window tells the
// operator), one file per server, account set and operator, readable by
// its user alone, written whole or not at all; it leaves the file as soon
// as it settles, and a file left empty goes. So whatever ends the program
// (退出系统, a signal, a crash, a power cut), the next login of that operator
// there finds what is still unconfirmed, settles it and tells the outcome
// as any settled write's; another operator's login never touches it.
//
// Before the operator, the account set or the server changes, the client
// tries once more to settle them while it is still connected as the
// operator who sent them; before the program ends they are kept at once (a
// server that answers has had them settled by the keep-alive within
// moments). The operator leaving is told which records are still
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
// Adds `writes` to the files of their places (those already there stay as
// they are); false when one could not be written.
bool SaveKeptWrites(const QString& folder, const QList<UnsettledWrites::Kept>& writes);
// The writes kept for `place`; they stay in their file until they settle.
QList<UnsettledWrites::Kept> ReadKeptWrites(const QString& folder, const QString& place);

// For the connection and the actions, from any thread: a write that may
// have reached the server goes to the program folder's KeptWrites (a failure
// to write it goes to the error log); a settled one leaves it. Nothing
// without a program folder.
void WriteAhead(const SentWrite& write, const QString& what);
void ForgetKeptWrite(const SentWrite& write);

// Before the operator leaves (on the main thread): the windows' writes are
// handed over, everything is tried once on the current connection, and
// what stays unknown is kept and named to the operator over `parent`.
void KeepUnsettledBeforeLeaving(QWidget* parent = nullptr);
// The same when the connection is known lost or the program ends (退出系统,
// the reconnect window's exit): kept and named at once, without a try on it.
void KeepUnsettledWhileAway(QWidget* parent = nullptr);
// The same when the program is ended from outside (a signal, the desktop's
// log-out): no try waits longer than `answerWithinMs` for its answer, and
// nothing is shown; what settles is written to the error log.
void KeepUnsettledQuietly(int answerWithinMs = 3000);
// After a login: the writes kept for this server, account set and operator
// are settled (or told as too old to check), but those this run still
// waits for itself.
void TakeUpKeptWrites();

} // namespace connection
