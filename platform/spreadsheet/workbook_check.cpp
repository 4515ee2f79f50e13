#include "platform/spreadsheet/workbook_check.h"

#include <QFile>
#include <QList>
#include <QScopeGuard>
#include <QVector>

#include <cctype>
#include <cstring>
#include <zlib.h>

namespace spreadsheet {

namespace {

quint32 le16(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8;
}

quint32 le32(const char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// One part of the zip as its central directory records it.
struct ZipPart
{
    QString name;
    quint32 method = 0;
    quint32 crc = 0;
    quint32 packedSize = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
};

bool readZipDirectory(QFile& file, QVector<ZipPart>* parts)
{
    // The end record is the last 22 bytes when the zip has no comment, as
    // libxlsxwriter writes it; a comment would only move it earlier.
    const qint64 fileSize = file.size();
    const qint64 tail = qMin<qint64>(fileSize, 22 + 65535);
    if (tail < 22 || !file.seek(fileSize - tail))
        return false;
    const QByteArray end = file.read(tail);
    const int at = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || end.size() - at < 22)
        return false;
    const quint32 count = le16(end.constData() + at + 10);
    const quint32 directorySize = le32(end.constData() + at + 12);
    const quint32 directoryOffset = le32(end.constData() + at + 16);
    if (qint64(directoryOffset) + directorySize > fileSize || !file.seek(directoryOffset))
        return false;
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != qsizetype(directorySize))
        return false;
    qsizetype pos = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (directory.size() - pos < 46 || !directory.mid(pos, 4).startsWith("PK\x01\x02"))
            return false;
        const char* entry = directory.constData() + pos;
        ZipPart part;
        part.method = le16(entry + 10);
        part.crc = le32(entry + 16);
        part.packedSize = le32(entry + 20);
        part.size = le32(entry + 24);
        const quint32 nameLength = le16(entry + 28);
        part.localOffset = le32(entry + 42);
        const qsizetype next = pos + 46 + nameLength + le16(entry + 30) + le16(entry + 32);
        if (next > directory.size())
            return false;
        part.name = QString::fromUtf8(entry + 46, nameLength);
        parts->append(part);
        pos = next;
    }
    return true;
}

// Follows the elements of an XML part piece by piece: every end tag must
// close the element open last, and the part is complete once its root
// element is closed. That is what a part cut short lacks, and it costs a
// small share of what reading the whole part with an XML reader would (as
// much again as writing the workbook). Texts and attribute values hold no
// '<' of their own (the library writes it as an entity); a '>' inside a
// quoted value does not end its tag.
class ElementNesting
{
public:
    bool read(const char* data, qsizetype length)
    {
        qsizetype i = 0;
        while (i < length) {
            if (!m_inTag) {
                const void* open = std::memchr(data + i, '<', size_t(length - i));
                if (!open)
                    return true;
                i = static_cast<const char*>(open) - data + 1;
                m_inTag = true;
                m_quote = 0;
                m_carried.truncate(0);
            }
            const qsizetype start = i;
            for (; i < length; ++i) {
                const char c = data[i];
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (i == length) {
                // The tag goes on in the next piece.
                m_carried.append(data + start, i - start);
                return true;
            }
            m_inTag = false;
            const QByteArrayView here(data + start, i - start);
            if (!tagEnded(m_carried.isEmpty() ? here : QByteArrayView(m_carried.append(here))))
                return false;
            ++i;
        }
        return true;
    }
    bool complete() const { return m_rootClosed && !m_inTag && m_starts.isEmpty(); }

private:
    // The tag between '<' and '>'.
    bool tagEnded(QByteArrayView tag)
    {
        if (tag.startsWith('?') || tag.startsWith('!'))
            return true; // declaration, processing instruction, comment
        if (tag.startsWith('/')) {
            if (m_starts.isEmpty() ||
                QByteArrayView(m_names).sliced(m_starts.last()) != tag.sliced(1).trimmed())
                return false;
            m_names.truncate(m_starts.last());
            m_starts.removeLast();
            m_rootClosed = m_starts.isEmpty();
            return true;
        }
        if (m_rootClosed)
            return false; // a second root
        qsizetype end = 0;
        while (end < tag.size() && !std::isspace(uchar(tag.at(end))) && tag.at(end) != '/')
            ++end;
        if (end == 0)
            return false;
        if (tag.endsWith('/')) {
            m_rootClosed = m_starts.isEmpty();
        } else {
            m_starts.append(m_names.size());
            m_names.append(tag.first(end));
        }
        return true;
    }

    bool m_inTag = false;
    char m_quote = 0;
    bool m_rootClosed = false;
    QByteArray m_carried; // the start of a tag that a piece ended in
    // The names of the open elements, one after the other, and where each begins.
    QByteArray m_names;
    QList<qsizetype> m_starts;
};

// Inflates one part in pieces, checks its size and checksum against the
// directory and, for an XML part, that its root element is closed.
bool completePart(QFile& file, const ZipPart& part)
{
    if (!file.seek(part.localOffset))
        return false;
    const QByteArray local = file.read(30);
    if (local.size() != 30 || !local.startsWith("PK\x03\x04"))
        return false;
    if (!file.seek(qint64(part.localOffset) + 30 + le16(local.constData() + 26) +
                   le16(local.constData() + 28)))
        return false;
    if (part.method != Z_DEFLATED && part.method != 0)
        return false;

    const bool xml = part.name.endsWith(QLatin1String(".xml")) || part.name.endsWith(QLatin1String(".rels"));
    ElementNesting nesting;

    z_stream stream = {};
    if (part.method == Z_DEFLATED && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    const auto endStream = qScopeGuard([&] {
        if (part.method == Z_DEFLATED)
            inflateEnd(&stream);
    });
    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0;
    quint64 left = part.packedSize;
    bool streamEnd = part.method == 0;
    QByteArray out(1 << 16, Qt::Uninitialized);
    const auto take = [&](const char* data, qsizetype length) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(length));
        size += quint64(length);
        return !xml || nesting.read(data, length);
    };
    while (left > 0) {
        const QByteArray in = file.read(qint64(qMin<quint64>(left, 1 << 16)));
        if (in.isEmpty())
            return false;
        left -= quint64(in.size());
        if (part.method == 0) {
            if (!take(in.constData(), in.size()))
                return false;
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = uInt(in.size());
        // Until this input is used up and nothing more waits to come out.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR)
                break; // no progress without more input
            if (status != Z_OK && status != Z_STREAM_END)
                return false;
            streamEnd = status == Z_STREAM_END;
            if (!take(out.constData(), out.size() - qsizetype(stream.avail_out)))
                return false;
        } while (!streamEnd && (stream.avail_in > 0 || stream.avail_out == 0));
    }
    return streamEnd && size == part.size && crc == part.crc && (!xml || nesting.complete());
}

} // namespace

bool isCompleteWorkbook(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QVector<ZipPart> parts;
    if (!readZipDirectory(file, &parts) || parts.isEmpty())
        return false;
    for (const ZipPart& part : parts) {
        if (!completePart(file, part))
            return false;
    }
    return true;
}

} // namespace spreadsheet
