#include "platform/localdb/config_ini.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

namespace localdb {

QString configIniPath(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("config.ini"));
}

int readConfigInt(const QString& appDir, const QString& section, const QString& key, int defaultValue)
{
    QSettings ini(configIniPath(appDir), QSettings::IniFormat);
    const QVariant v = ini.value(section + QLatin1Char('/') + key);
    if (!v.isValid())
        return defaultValue;
    // A value that is no integer reads as the default, as the INI reader of
    // the original did.
    bool ok = false;
    const int n = QLocale::c().toInt(v.toString().trimmed(), &ok);
    return ok ? n : defaultValue;
}

bool writeConfigInt(const QString& appDir, const QString& section, const QString& key, int value)
{
    QSettings ini(configIniPath(appDir), QSettings::IniFormat);
    ini.setValue(section + QLatin1Char('/') + key, QString::number(value));
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace localdb
