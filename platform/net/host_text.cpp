/*
 * Judges host texts by their form alone, and resolves a name only in firstIpv4Address, which
 * blocks on the system resolver.
 */
#include "platform/net/host_text.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

namespace net {

bool isIpLiteral(const QString& text)
{
    // Blanks around the text are refused here, so the answer does not depend on how QHostAddress
    // treats them.
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    QHostAddress address;
    return address.setAddress(text);
}

bool isHostName(const QString& text)
{
    QString name = text;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    // One label: 1 + 61 + 1 characters gives the limit of 63, and the optional group lets a single
    // character pass. An empty label, as in "a..b", does not match.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch())
            return false;
    return true;
}

bool isUsableHost(const QString& text)
{
    if (isIpLiteral(text)) {
        const QHostAddress address(text);
        return address != QHostAddress(QHostAddress::AnyIPv4) &&
               address != QHostAddress(QHostAddress::AnyIPv6);
    }
    return isHostName(text);
}

QString firstIpv4Address(const QString& host)
{
    if (host.isEmpty())
        return QString();
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError)
        return QString();
    for (const QHostAddress& address : info.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return QString();
}

} // namespace net
