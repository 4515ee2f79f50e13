#pragma once
// Server addresses as the operator or a lookup service gives them: checks of
// the text, and name resolution to an IPv4 address.

#include <QString>

namespace net {

// An IPv4 or IPv6 address literal ("192.0.2.7", "::1").
bool isIpLiteral(const QString& text);

// A host name by the DNS rules: dot-separated labels of letters, digits and
// inner hyphens, 1 to 63 characters each, 253 at most in all, an optional
// final dot. No blanks, no port, no path.
bool isHostName(const QString& text);

// An address a connection may be opened to: an IP literal or a host name,
// and not the "any" address 0.0.0.0 (which a failed resolution yields, and
// which would reach the local computer).
bool isUsableHost(const QString& text);

// The first IPv4 address the system resolver gives for the name, dotted;
// empty when the name does not resolve or has no IPv4 address. Blocks the
// calling thread for as long as the resolver takes.
QString firstIpv4Address(const QString& host);

} // namespace net
