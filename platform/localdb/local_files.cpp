/*
 * Maps each kind of local database to its file and its seed script under the program folder,
 * reports which databases are absent and builds those from their seeds. Both paths grow from one
 * base name per kind, and the two bulk functions walk the same fixed list. Creation reads the
 * script, splits it into statements, runs them in one transaction on a temporary file and renames
 * that file into place. An existing database is never rewritten.
 */
#include "platform/localdb/local_files.h"

#include "platform/localdb/sqlite_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace localdb {

// The order here is the order of checking and creation. A new kind has to be added both here and
// in baseName, or it is neither reported missing nor created.
const QList<LocalFile>& allLocalFiles()
{
    static const QList<LocalFile> files{LocalFile::Local, LocalFile::Config, LocalFile::Print,
                                        LocalFile::Knows};
    return files;
}

namespace {
QString baseName(LocalFile file)
{
    switch (file) {
    case LocalFile::Local:
        return QStringLiteral("local");
    case LocalFile::Config:
        return QStringLiteral("config");
    case LocalFile::Print:
        return QStringLiteral("print");
    case LocalFile::Knows:
        return QStringLiteral("knows");
    }
    return QString();
}
} // namespace

QString localFileName(LocalFile file)
{
    return baseName(file) + QStringLiteral(".db");
}

QString localFilePath(const QString& appDir, LocalFile file)
{
    return QDir(appDir).filePath(localFileName(file));
}

QString seedFilePath(const QString& appDir, LocalFile file)
{
    return QDir(appDir).filePath(QStringLiteral("seed/") + baseName(file) + QStringLiteral(".sql"));
}

bool localFileExists(const QString& appDir, LocalFile file)
{
    // QFileInfo::exists follows links: a dangling link counts as missing.
    return QFileInfo::exists(localFilePath(appDir, file)) && QFileInfo(localFilePath(appDir, file)).isFile();
}

QList<LocalFile> missingLocalFiles(const QString& appDir)
{
    QList<LocalFile> missing;
    for (LocalFile f : allLocalFiles())
        if (!localFileExists(appDir, f))
            missing.append(f);
    return missing;
}

// One pass with a single piece of state, the quote character now open (null outside quotes).
// "insert into t values('a;b'); -- x" gives one statement, since the first semicolon is inside
// quotes and the rest trims to nothing.
QStringList splitSqlStatements(const QString& sql)
{
    QStringList out;
    QString current;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            current += c;
            if (c == quote) {
                // A doubled quote is an escaped one: in 'it''s' both middle quotes are taken at
                // once and the text stays open.
                if (i + 1 < sql.size() && sql.at(i + 1) == quote) {
                    current += sql.at(++i);
                } else {
                    quote = QChar();
                }
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < sql.size() && sql.at(i) != QLatin1Char('\n'))
                ++i;
            // The loop stops on the newline and the for loop then steps over it, so it is put back
            // by hand; otherwise the words before and after the comment would run together.
            current += QLatin1Char('\n');
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                out.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    // The last statement needs no closing semicolon.
    if (!current.trimmed().isEmpty())
        out.append(current.trimmed());
    return out;
}

bool createFromSeed(const QString& appDir, LocalFile file, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString target = localFilePath(appDir, file);
    if (QFileInfo::exists(target))
        return true;
    QFile seed(seedFilePath(appDir, file));
    if (!seed.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("找不到初始化脚本：%1").arg(seed.fileName()));
    const QString sql = QString::fromUtf8(seed.readAll());
    seed.close();

    // The database is built under a temporary name and renamed when every
    // statement has run, so that a failed seed never leaves a file that the
    // start-up check would take for a good one.
    const QString building = target + QStringLiteral(".new");
    // A leftover of an interrupted run would already hold tables, and the seed's statements would
    // run into them.
    QFile::remove(building);
    QString failure;
    {
        // The block destroys the connection before the file is removed or renamed; Windows can
        // refuse both while a file is open.
        SqliteConnection conn(building);
        if (!conn.isOpen()) {
            failure = conn.errorText();
        } else {
            QSqlDatabase db = conn.database();
            db.transaction();
            for (const QString& statement : splitSqlStatements(sql)) {
                QSqlQuery q(db);
                if (!q.exec(statement)) {
                    failure = QStringLiteral("%1\n%2").arg(q.lastError().text(), statement);
                    break;
                }
            }
            if (failure.isEmpty() && !db.commit())
                failure = db.lastError().text();
            if (!failure.isEmpty())
                db.rollback();
        }
    }
    if (!failure.isEmpty()) {
        QFile::remove(building);
        return fail(QStringLiteral("创建本地文件 %1 失败：%2").arg(localFileName(file), failure));
    }
    // QFile::rename does not overwrite, so a target that has appeared meanwhile is kept and the
    // call fails.
    if (!QFile::rename(building, target)) {
        QFile::remove(building);
        return fail(QStringLiteral("创建本地文件 %1 失败：无法写入程序目录").arg(localFileName(file)));
    }
    return true;
}

// Databases made before a failure stay, and a repeated call passes over them.
bool createMissingFromSeeds(const QString& appDir, QString* error)
{
    for (LocalFile f : allLocalFiles())
        if (!createFromSeed(appDir, f, error))
            return false;
    return true;
}

} // namespace localdb
