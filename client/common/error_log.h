#pragma once
// The daily error log: errors that a routine catches without showing them,
// and the failure lists of imports, appended to AppDir/ErrorLog/yyyy-mm-dd.txt
// for a person who looks into the program folder. Nothing in the program
// reads it back.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace common {

// Appends the entry, as the caller composed it, to today's file in UTF-16
// little-endian, ended by "\r\n" when it does not end so already, every
// line break in it a blank unless it parts two lines that each carry their
// own time stamp (the records of errorLogEntry and failureListLogEntry); a new
// file begins with the byte-order mark FF FE, once. An empty entry writes
// nothing. Creates the folder when it is missing. Never raises and never
// shows anything; a log that cannot be written loses the entry. Safe to call
// from several threads at once: entries are written one after the other,
// never interleaved. An entry longer than 65,278 UTF-16 code units is cut
// there.
void WriteErrorLog(const QString& text);

// The same into the file of the given day (the file is chosen by the date at
// the moment of writing; WriteErrorLog passes today).
void writeErrorLogOn(const QDate& day, const QString& text);

// AppDir/ErrorLog/yyyy-mm-dd.txt.
QString errorLogPath(const QDate& day);

// "[yyyy-mm-dd hh:mm:ss]\t错误代码：<code>\t错误信息：<message>\r\n", the
// entry of a caught error, on one line: line breaks in the code or the
// message become blanks.
QString errorLogEntry(const QString& code, const QString& message,
                      const QDateTime& at = QDateTime::currentDateTime());

// An import's failure list as one entry: each line (its own line breaks
// made blanks) followed by "【yyyy-mm-dd hh:mm:ss】", the lines joined by
// "\r\n", none after the last.
QString failureListLogEntry(const QStringList& lines, const QDateTime& at = QDateTime::currentDateTime());

} // namespace common
