#include "client/common/error_log.h"

#include "client/common/globals.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace common {
namespace {

constexpr qsizetype MaxEntryLength = 65278;

QString timeStamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const QString LineEnd = QStringLiteral("\r\n");

QByteArray utf16LittleEndian(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// A server's message or an exception's text may span lines; in the log it
// is one record, on one line.
QString oneLine(QString text)
{
    text.replace(LineEnd, QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Whether a line is a record of its own: it carries its time stamp, at its
// start as errorLogEntry writes it or at its end as a failure list does.
bool isStampedLine(const QString& line)
{
    static const QRegularExpression stamped(QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\]|"
                                                           "【\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}】$"));
    return stamped.match(line).hasMatch();
}

// Every line of the file is one record. Callers that log raw text (a place
// and an exception's or a server's message) hand over text that may span
// lines; its line breaks become blanks, so that no line of the file stands
// without its record. A line break stays only between two lines that each
// carry their own stamp: the records of a failure list.
QString recordLines(const QString& entry)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = entry.split(lineBreak);
    QString out = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool ownRecords = isStampedLine(lines.at(i - 1)) && isStampedLine(lines.at(i));
        out += (ownRecords ? LineEnd : QStringLiteral(" ")) + lines.at(i);
    }
    return out;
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
        if (entry.endsWith(LineEnd))
            entry.chop(LineEnd.size());
        if (entry.isEmpty())
            return;
        entry = recordLines(entry);
        if (entry.size() > MaxEntryLength) {
            qsizetype cut = MaxEntryLength;
            if (entry[cut - 1].isHighSurrogate())
                --cut;
            entry.truncate(cut);
        }
        const QByteArray bytes = utf16LittleEndian(entry + LineEnd);
        const QString path = errorLogPath(day);

        const QMutexLocker locker(&mutex);
        QDir().mkpath(AppDir + QStringLiteral("/ErrorLog"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        // The mark names the encoding once, for the whole file.
        if (file.size() == 0)
            file.write(QByteArray("\xFF\xFE", 2));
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
    return QLatin1Char('[') + timeStamp(at) + QStringLiteral("]\t错误代码：") + oneLine(code) +
           QStringLiteral("\t错误信息：") + oneLine(message) + LineEnd;
}

QString failureListLogEntry(const QStringList& lines, const QDateTime& at)
{
    const QString stamp = QStringLiteral("【") + timeStamp(at) + QStringLiteral("】");
    QStringList stamped;
    stamped.reserve(lines.size());
    for (const QString& line : lines)
        stamped << oneLine(line) + stamp;
    return stamped.join(LineEnd);
}

} // namespace common
