#include "platform/os/machine.h"

#include <QNetworkInterface>
#include <QSysInfo>
#include <algorithm>

namespace os {

QString hostName()
{
    return QSysInfo::machineHostName();
}

QByteArray firstAdapterAddress()
{
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // The interface index is stable while the adapters stay the same; the
    // order of allInterfaces() alone is not promised.
    std::stable_sort(
        interfaces.begin(), interfaces.end(),
        [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.index() < b.index(); });
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.type() == QNetworkInterface::Loopback ||
            iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QStringList parts = iface.hardwareAddress().split(QLatin1Char(':'));
        if (parts.size() != 6)
            continue;
        QByteArray bytes;
        bool ok = true;
        for (const QString& part : parts) {
            const uint b = part.toUInt(&ok, 16);
            if (!ok || b > 0xff)
                break;
            bytes.append(char(b));
        }
        if (!ok || bytes.size() != 6 || bytes.count('\0') == 6)
            continue;
        return bytes;
    }
    return QByteArray();
}

QString operatingSystemText()
{
    return QStringLiteral("%1 (%2 %3) %4-bit")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion())
        .arg(QSysInfo::WordSize);
}

} // namespace os
