/*
 * Describes this computer and client in one line of text and turns a host name into an address,
 * putting a placeholder where the lookup gives nothing.
 */
#include "client/connection/machine_info.h"

#include "client/common/version_text.h"
#include "client/connection/connect_globals.h"
#include "platform/net/host_text.h"
#include "platform/os/machine.h"

#include <QCryptographicHash>

QString AdapterDigest(const QByteArray& address)
{
    // The loop below reads exactly six bytes, so any other length stops here.
    if (address.size() != 6)
        return QString();
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text += QLatin1Char('-');
        // Two digits with a leading zero: byte 10 becomes "0A". The cast to uchar keeps bytes from
        // 0x80 up from being formatted as negative numbers.
        text += QStringLiteral("%1").arg(uchar(address.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString GetMachineText()
{
    const QChar at = QLatin1Char('@');
    return at + os::hostName() + at + AdapterDigest(os::firstAdapterAddress()) + at +
           os::operatingSystemText() + at + common::GetExeVersionText() + QStringLiteral("(Build") +
           QString::number(ClientBuild) + QLatin1Char(')');
}

QString ResolveHostIp(const QString& host)
{
    const QString address = net::firstIpv4Address(host);
    return address.isEmpty() ? QStringLiteral("0.0.0.0") : address;
}
