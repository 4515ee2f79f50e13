#pragma once
// HttpGetText: one GET to the provider's small web services (the demo-server
// page, the account-name lookup, the update's version file), the body as
// text. Every call makes its own client, so nothing (cookies, connections)
// outlives it. A failed request is an empty text and one "W_10001_A" entry
// in the day's error log; it never raises and never shows a message.

#include <QString>
#include <string>

// Blocks the calling thread: at most 3 s to connect and 10 s for the answer.
// The status is not read: an error page is returned like any other body.
QString HttpGetText(const QString& url);

// Splits "scheme://host[:port]/path?query" (http or https) into the
// client's base and the request target, leaving the target's bytes exactly
// as the caller wrote them (the query is already percent-encoded). False for
// another scheme, no host, or blanks and non-ASCII in the target.
bool SplitHttpUrl(const QString& url, std::string& base, std::string& target);

// The error-log code of a failed fetch.
inline const QString HttpFetchErrorCode = QStringLiteral("W_10001_A");
