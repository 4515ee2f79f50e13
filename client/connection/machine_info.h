#pragma once
// The machine description that every connection sends to the server (it
// only logs it), and the resolution of a domain name to an IPv4 address.
// Both may run on any thread; neither raises.

#include <QByteArray>
#include <QString>

// 32 upper-case hexadecimal digits: the MD5 of the adapter address written
// "XX-XX-XX-XX-XX-XX". Empty for an address that is not six bytes.
QString AdapterDigest(const QByteArray& address);

// "@" host name "@" adapter digest "@" operating system "@" version text
// "(Build" ClientBuild ")"; a piece that cannot be had is empty. The connect
// procedure sends "PC" + this, the reconnect procedure "PC[" + this + "]".
QString GetMachineText();

// The first IPv4 address of the name, dotted; "0.0.0.0" when it does not
// resolve.
QString ResolveHostIp(const QString& host);
