#pragma once
// config.ini in the program folder: a standard INI file, values written and
// read as decimal integers ([Other] "dbid", "myid"; [Cfg] "KnowsFlag").
// Every use opens the file, reads or writes the named key and lets it go;
// a missing file or key reads as the default, a write creates what is missing.

#include <QString>

namespace localdb {

QString configIniPath(const QString& appDir);
int readConfigInt(const QString& appDir, const QString& section, const QString& key, int defaultValue);
// False when the file cannot be written.
bool writeConfigInt(const QString& appDir, const QString& section, const QString& key, int value);

} // namespace localdb
