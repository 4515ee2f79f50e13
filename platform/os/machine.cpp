/*
 * Gathers descriptions of the computer from Qt and from the os-release file. operatingSystemText
 * joins the parts: the first os-release file that opens goes through osReleaseName, Qt's product
 * name stands in when that gives nothing, and the word size is added in brackets. Nothing is
 * cached, so each call asks the system again.
 */
#include "platform/os/machine.h"

#include <QFile>
#include <QHash>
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
        // An interface without a hardware address gives an empty text, which splits into one part
        // and is skipped here, as are addresses of other lengths.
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
        // A part above 0xff leaves the loop with ok still true, so the size test is what rejects
        // it.
        if (!ok || bytes.size() != 6 || bytes.count('\0') == 6)
            continue;
        return bytes;
    }
    return QByteArray();
}

QString osReleaseName(const QString& osRelease)
{
    QHash<QString, QString> fields;
    for (const QString& raw : osRelease.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        // Takes off one pair of matching quotes, so "Debian" in quotes becomes the bare word. The
        // size test keeps a lone quote character from counting as both ends.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // When a key appears twice, the later line wins.
        fields.insert(line.left(equals).trimmed(), value);
    }
    const QString name = fields.value(QStringLiteral("NAME"));
    const QString version = fields.value(QStringLiteral("VERSION_ID"));
    if (!name.isEmpty())
        return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
    return fields.value(QStringLiteral("PRETTY_NAME"));
}

QString wordSizeText()
{
    return QString::number(QSysInfo::WordSize) + QStringLiteral("位");
}

QString platformName()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    // Other kernels only get a capital first letter: "darwin" becomes "Darwin".
    return kernel.isEmpty() ? QSysInfo::productType() : kernel.left(1).toUpper() + kernel.mid(1);
}

QString operatingSystemText()
{
    QString name;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            name = osReleaseName(QString::fromUtf8(file.readAll()));
            // The first file that opens decides, even when it names no system; the second is not
            // tried then.
            break;
        }
    }
    if (name.isEmpty())
        name = QSysInfo::prettyProductName();
    return name + QStringLiteral(" [") + wordSizeText() + QLatin1Char(']');
}

} // namespace os
