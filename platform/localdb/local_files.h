#pragma once
// The program folder's local files: four small SQLite databases (connection
// settings and remembered password, default grid layouts, print styles,
// tips) and config.ini. A new program folder gets its databases from the
// seed SQL shipped in its "seed" folder; no binary database is shipped.

#include <QList>
#include <QString>

namespace localdb {

enum class LocalFile
{
    Local,  // "Server" (ConType, ServerIP, Port, PWD) and "RemberPWD" (PWD)
    Config, // g_config: the factory grid-column layouts
    Print,  // PrintConfig: the print styles
    Knows,  // knows: the tips of the day
};

const QList<LocalFile>& allLocalFiles();

QString localFileName(LocalFile file); // "local.db", "config.db", "print.db", "knows.db"
QString localFilePath(const QString& appDir, LocalFile file);
QString seedFilePath(const QString& appDir, LocalFile file); // appDir/seed/<name>.sql

// Whether the file is there (links followed); what start-up checks before
// it goes on.
bool localFileExists(const QString& appDir, LocalFile file);
QList<LocalFile> missingLocalFiles(const QString& appDir);

// Creates one database from its seed SQL. An existing file is left alone
// (true). False, with the reason in `error`, when the seed is missing or a
// statement fails; a half-made file is removed again.
bool createFromSeed(const QString& appDir, LocalFile file, QString* error = nullptr);
// Creates every missing database from its seed; stops at the first failure.
bool createMissingFromSeeds(const QString& appDir, QString* error = nullptr);

// Splits seed SQL into statements: ";" ends a statement outside quotes and
// comments; "--" comments are dropped.
QStringList splitSqlStatements(const QString& sql);

} // namespace localdb
