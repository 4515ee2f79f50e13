/*
 * Turns lists into comma-separated text and puts that text on disk in a chosen character set.
 * Fields are quoted one at a time; the writer expects finished lines, joins and converts them in
 * one go, and only then looks for a free file name. Each conversion opens and closes its own ICU
 * converter, so no state is kept between calls.
 */
#include "platform/spreadsheet/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unicode/ucnv.h>

namespace spreadsheet {

namespace {

// With base "list" and suffix ".csv", 0 gives list.csv and 1 gives list1.csv.
QString numberedName(const QString& folder, const QString& base, const QString& suffix, int n)
{
    return QDir(folder).filePath(n == 0 ? base + suffix : base + QString::number(n) + suffix);
}

} // namespace

QString quoteCsvField(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString csvTextField(const QString& text)
{
    // Lets signed figures through unchanged: "-1,234.50" matches, while "-5+A1" does not and gets
    // the apostrophe.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9,]*(\\.[0-9]*)?$"));
    // A spreadsheet program skips the blanks before a formula's sign, and a
    // leading tab or carriage return can start one too.
    qsizetype first = 0;
    while (first < text.size() && text.at(first).isSpace() && text.at(first) != u'\t' &&
           text.at(first) != u'\r')
        ++first;
    const QStringView rest = QStringView(text).mid(first);
    const bool formula = !rest.isEmpty() && (QStringLiteral("=+-@\t\r").contains(rest.at(0))) &&
                         !number.match(rest).hasMatch();
    return quoteCsvField(formula ? QLatin1Char('\'') + text : text);
}

bool encodeText(const QString& text, const char* charset, QByteArray* out)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    if (U_FAILURE(status))
        return false;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // The ICU macro gives the upper bound for this converter, so the result fits; the extra byte
    // leaves room for the terminator.
    QByteArray buffer(int(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter))) + 1,
                      Qt::Uninitialized);
    const int32_t length =
        ucnv_fromUChars(converter, buffer.data(), buffer.size(), source, text.size(), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return false;
    buffer.truncate(length);
    *out = buffer;
    return true;
}

bool decodeText(const QByteArray& bytes, const char* charset, QString* out)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    if (U_FAILURE(status))
        return false;
    // Room for two UTF-16 units per input byte plus the terminator; a longer result would make ICU
    // report an overflow and the call answer false.
    QString buffer(bytes.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(buffer.data()), buffer.size(),
                                         bytes.constData(), bytes.size(), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return false;
    buffer.truncate(length);
    *out = buffer;
    return true;
}

bool writeNewNumberedFile(const QString& folder, const QString& base, const QString& suffix,
                          const QStringList& lines, const char* charset, QString* path, QString* error)
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    // Converted before any file is opened, so a failure here leaves nothing on disk.
    if (!encodeText(text, charset, &bytes)) {
        *error = QStringLiteral("无法把文本转换为%1编码。").arg(QString::fromLatin1(charset));
        return false;
    }
    for (int n = 0;; ++n) {
        const QString candidate = numberedName(folder, base, suffix, n);
        QFile file(candidate);
        // NewOnly makes opening fail when the name exists, so testing the name and taking it are
        // one step.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // flush() brings out write errors that buffering would hide until the file is closed.
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                *error = QStringLiteral("无法写入文件“%1”：%2")
                             .arg(QDir::toNativeSeparators(candidate), file.errorString());
                file.close();
                file.remove();
                return false;
            }
            file.close();
            *path = candidate;
            return true;
        }
        // Taken: try the next number. Any other failure ends the search.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
            *error = QStringLiteral("无法创建文件“%1”：%2")
                         .arg(QDir::toNativeSeparators(candidate), file.errorString());
            return false;
        }
    }
}

// Creates nothing, so the name is not reserved for the caller.
QString firstFreePath(const QString& folder, const QString& base, const QString& suffix)
{
    for (int n = 0;; ++n) {
        const QString candidate = numberedName(folder, base, suffix, n);
        // exists() follows a link and answers false when its target is gone, though the name is
        // taken; hence the separate link test.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

} // namespace spreadsheet
