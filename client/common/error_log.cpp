#include "client/common/error_log.h"

#include "client/common/globals.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace common {
namespace {

constexpr qsizetype MaxEntryLength = 65278;

QString timeStamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray utf16LittleEndian(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(char(0xFF)).append(char(0xFE));
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

} // namespace

QString errorLogPath(const QDate& day)
{
    return AppDir + QStringLiteral("/ErrorLog/") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".txt");
}

void writeErrorLogOn(const QDate& day, const QString& text)
{
    // One writer at a time, so that two entries of the same moment never
    // interleave their bytes in the file.
    static QMutex mutex;
    try {
        // Without a program folder the path would fall back to the root of
        // the file system; such an entry has nowhere sensible to go.
        if (AppDir.isEmpty())
            return;
        QString entry = text;
        if (entry.size() > MaxEntryLength) {
            qsizetype cut = MaxEntryLength;
            if (entry[cut - 1].isHighSurrogate())
                --cut;
            entry.truncate(cut);
        }
        const QByteArray bytes = utf16LittleEndian(entry);
        const QString path = errorLogPath(day);

        const QMutexLocker locker(&mutex);
        QDir().mkpath(AppDir + QStringLiteral("/ErrorLog"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(bytes);
        file.close();
    } catch (...) {
        // The log must never become the caller's problem.
    }
}

void WriteErrorLog(const QString& text)
{
    writeErrorLogOn(QDate::currentDate(), text);
}

QString errorLogEntry(const QString& code, const QString& message, const QDateTime& at)
{
    return QLatin1Char('[') + timeStamp(at) + QStringLiteral("]\t错误代码：") + code +
           QStringLiteral("\t错误信息：") + message + QStringLiteral("\r\n");
}

QString failureListLogEntry(const QStringList& lines, const QDateTime& at)
{
    const QString stamp = QStringLiteral("【") + timeStamp(at) + QStringLiteral("】");
    QStringList stamped;
    stamped.reserve(lines.size());
    for (const QString& line : lines)
        stamped << line + stamp;
    return stamped.join(QStringLiteral("\r\n"));
}

} // namespace common
