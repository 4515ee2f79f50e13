#pragma once
// The account-name lookup: a server behind a changing public address is
// named by an account ("帐号"), and the provider's web service tells the
// address currently registered for it. LookupServerWanIp asks for the
// account name in ServerHost and returns the address the service wrote
// after "ip:"; the connect and reconnect procedures decide whether that is
// an address they can use.

#include <QString>

// The query for one account name:
// "type=3&softid=16&version=16.0&accountname=" + the name percent-encoded
// as UTF-8 (only A-Z a-z 0-9 - . _ ~ left as they are) + "&".
QString WanIpLookupQuery(const QString& accountName);

// The address of a lookup reply or of the demonstration server's page: the
// text after the first "ip:" (case-sensitive) up to the end of that line,
// without the blanks around it; empty when the body names none. A reply
// may go on after the address (a closing tag, a note for the reader).
QString ReadWanIpReply(const QString& body);

// Looks up ServerHost through WanIpLookupUrl with HttpGetText. An unreachable
// service is an empty text (and one error-log entry); never raises.
QString LookupServerWanIp();
