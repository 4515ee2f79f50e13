/*
 * Holds the update rules that need neither a window nor a network: judging the version file,
 * preparing the release notes and computing the progress display. The functions keep no state.
 * NotesText has to run before BoldHeadRanges, which splits at "\n" and returns offsets into
 * exactly the text it was given.
 */
#include "client/update/update_check.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <limits>

namespace update {

namespace {

// The text value of a key as the version file may write it: a string, or a
// number written as JSON number. Anything else (missing, null, an object)
// counts as a missing key.
std::optional<QString> textValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The smallest qint64 serves as the mark for "not a whole number". A JSON 1205 thus
        // becomes "1205", while 1.5 falls through to the line below and later fails the integer
        // parse in ReadVersionFile.
        const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() && double(whole) == d)
            return QString::number(whole);
        // 17 significant digits are enough to keep a double exact.
        return QString::number(d, 'g', 17);
    }
    return std::nullopt;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// First place of `word` in `text` that is neither preceded nor followed by
// a word character; -1 when there is none.
int findWholeWord(const QString& text, const QString& word)
{
    if (word.isEmpty())
        return -1;
    for (int from = 0;;) {
        const int at = text.indexOf(word, from, Qt::CaseSensitive);
        if (at < 0)
            return -1;
        const int end = at + int(word.size());
        // An edge also counts as a boundary when the word's own outer character is no word
        // character. "增加：" ends in a colon, so whatever follows it is accepted.
        const bool startsWord = at == 0 || !isWordChar(text.at(at - 1)) || !isWordChar(word.front());
        const bool endsWord = end >= text.size() || !isWordChar(text.at(end)) || !isWordChar(word.back());
        if (startsWord && endsWord)
            return at;
        // Moves on by one character after a rejected hit. In "未知数\n未知" the hit at 0 fails because
        // 数 follows, and the search returns 4.
        from = at + 1;
    }
}

int boldLength(const QString& line)
{
    if (line == QStringLiteral("增加：") || line == QStringLiteral("优化：") ||
        line == QStringLiteral("修正："))
        return 3;
    if (line == QStringLiteral("未知"))
        return 2;
    // The length is fixed whatever the line's real length; BoldHeadRanges cuts it at the end of
    // the notes.
    if (line.contains(QStringLiteral("正式版发布！")))
        return 14;
    return 0;
}

} // namespace

VersionFile ReadVersionFile(const QString& text, int clientUpdateNumber)
{
    // The result starts as CheckFailed, so every early return below reports a failure and still
    // hands back the values taken so far.
    VersionFile file;
    if (!text.contains(QLatin1String("version")))
        return file;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return file;
    const QJsonObject object = doc.object();
    file.version = textValue(object, QStringLiteral("version"));
    if (!file.version)
        return file;
    file.title = textValue(object, QStringLiteral("title"));
    if (!file.title)
        return file;
    file.content = textValue(object, QStringLiteral("content"));
    if (!file.content)
        return file;
    bool ok = false;
    const qint64 number = file.version->trimmed().toLongLong(&ok, 10);
    if (!ok)
        return file;
    file.result = number > clientUpdateNumber ? CheckNewer : CheckUpToDate;
    return file;
}

QString NotesText(const QString& content)
{
    QString notes = content;
    // Pairs go first; otherwise "\r\n" would turn into two line breaks.
    notes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    notes.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return notes;
}

QList<TextRange> BoldHeadRanges(const QString& notes)
{
    QList<TextRange> ranges;
    const QStringList lines = notes.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int length = boldLength(line);
        if (length == 0)
            continue;
        const int at = findWholeWord(notes, line);
        if (at < 0)
            continue;
        // A repeated head adds the same range again, which changes nothing when it is formatted
        // twice.
        ranges.append({at, std::min<int>(length, int(notes.size()) - at)});
    }
    return ranges;
}

ProgressDisplay DownloadProgress(qint64 contentLength, qint64 readCount, qint64 elapsedMs)
{
    readCount = std::max<qint64>(readCount, 0);
    const qint64 readKB = readCount / 1024;
    // Average speed in whole KB: 300 KB after 1500 ms gives 300 * 1000 / 1500 = 200. The check
    // keeps a zero time out of the division.
    const qint64 speed = elapsedMs > 0 ? readKB * 1000 / elapsedMs : 0;
    ProgressDisplay display;
    display.speedKBs = speed;
    display.readKB = readKB;
    display.totalKB = std::max<qint64>(contentLength, 0) / 1024;
    const QString total = contentLength >= 0 ? QString::number(contentLength / 1024) + QLatin1Char('K')
                                             : QStringLiteral("未知");
    display.label = QStringLiteral("%1K/s[%2K/%3]").arg(speed).arg(readKB).arg(total);
    if (contentLength <= 0)
        return display; // range 0..0: the gauge shows activity
    qint64 maximum = contentLength;
    qint64 value = std::min(readCount, contentLength);
    // Both numbers are halved together, so the share stays the same. A length of 3221225472
    // exceeds the int range and becomes 1610612736 after one pass.
    while (maximum > std::numeric_limits<int>::max()) {
        maximum >>= 1;
        value >>= 1;
    }
    display.maximum = int(maximum);
    display.value = int(value);
    return display;
}

} // namespace update
