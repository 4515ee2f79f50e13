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
    const QString name = section + QLatin1Char('/') + key;
    const QVariant before = ini.value(name);
    ini.setValue(name, QString::number(value));
    ini.sync();
    if (ini.status() == QSettings::NoError)
        return true;
    // The settings of a file are shared within the program, unwritten
    // values and all: what was not written is taken back, or every later
    // read here would find it although the file does not hold it.
    if (before.isValid())
        ini.setValue(name, before);
    else
        ini.remove(name);
    return false;
}

} // namespace localdb
