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

// The running operating system's name and version and whether the program
// runs as 32-bit or 64-bit code: "Debian GNU/Linux 12 [64位]". The name comes
// from os-release, else from Qt's description of the system.
QString operatingSystemText();

// "NAME VERSION_ID" of an os-release file's text ("Debian GNU/Linux 12"),
// else its PRETTY_NAME; empty when it names neither.
QString osReleaseName(const QString& osRelease);

// "64位" or "32位": the word size the program runs with.
QString wordSizeText();

// The kind of system, as the version line of the login dialogs shows it:
// "Linux".
QString platformName();

} // namespace os
