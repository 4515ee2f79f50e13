#pragma once
// What the client can say about the computer it runs on: its host name, the
// hardware address of its first network adapter and the operating system.
// The connection sends them to the server, which only logs them.

#include <QByteArray>
#include <QString>

namespace os {

// The computer's host name as the system reports it; empty when unknown.
QString hostName();

// The six address bytes of the first network adapter that has one (loopback
// and all-zero addresses skipped), in the system's interface order, so that
// two calls on the same computer name the same adapter. Empty when there is
// no such adapter.
QByteArray firstAdapterAddress();

// The running operating system: product name, kernel version and whether
// the program runs as 32-bit or 64-bit code.
QString operatingSystemText();

} // namespace os
