#pragma once
// Text values inside SQL string literals. The server's gateway binds every
// literal as a parameter, but it still has to find where a literal ends:
// doubling the quote keeps a quote in the value from ending it early.

#include <QString>

namespace common {

// The text with every single quote (U+0027) written twice; nothing else is
// changed and no enclosing quotes are added.
QString QuoteSqlText(const QString& text);

// The text as a literal of a value list or set text: enclosed in single
// quotes, inner quotes doubled.
QString SqlText(const QString& text);

} // namespace common
