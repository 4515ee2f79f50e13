/*
 * Reads libpq results as QVariants and prepares SQL and values in the form libpq's own parameters
 * take. PgRows owns one PGresult; value() picks a Qt type from the column's type and parses the
 * cell's text into it. pgConnection gets the raw connection out of a QSqlDatabase.
 * numberedPlaceholders and textParameters answer nullopt for what they cannot express, so a caller
 * must check both before sending.
 */
#include "server/store/pg_rows.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <limits>

namespace store {

namespace {

// Also types the NULL cells, so it has to agree with the cases in value(). Types not listed are
// read as text.
QMetaType metaTypeOf(unsigned oid)
{
    switch (oid) {
    case pgtype::Bool:
        return QMetaType::fromType<bool>();
    case pgtype::Int8:
        return QMetaType::fromType<qulonglong>();
    case pgtype::Int2:
    case pgtype::Int4:
        return QMetaType::fromType<int>();
    case pgtype::Float4:
    case pgtype::Float8:
    case pgtype::Numeric:
        return QMetaType::fromType<double>();
    case pgtype::Date:
        return QMetaType::fromType<QDate>();
    case pgtype::Time:
        return QMetaType::fromType<QTime>();
    case pgtype::Timestamp:
    case pgtype::Timestamptz:
        return QMetaType::fromType<QDateTime>();
    case pgtype::Bytea:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

PgRows::~PgRows()
{
    PQclear(m_result);
}

PgRows& PgRows::operator=(PgRows&& other) noexcept
{
    if (this != &other) {
        // PQclear accepts null, so an empty target needs no test. The source is emptied below so
        // that the result is cleared only once.
        PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

int PgRows::rows() const
{
    // No result counts as no rows, so a loop over it does not run.
    return m_result ? PQntuples(m_result) : 0;
}

int PgRows::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}

unsigned PgRows::type(int column) const
{
    return PQftype(m_result, column);
}

bool PgRows::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string_view PgRows::text(int row, int column) const
{
    // The view points into the result and is valid only while this object holds it. A NULL cell
    // also reads as empty text; isNull tells the two apart.
    return std::string_view(PQgetvalue(m_result, row, column), std::size_t(PQgetlength(m_result, row, column)));
}

QVariant PgRows::value(int row, int column) const
{
    const unsigned oid = type(column);
    const QMetaType meta = metaTypeOf(oid);
    // A NULL keeps its column's type: for Int4 it is a null int, not an invalid QVariant.
    if (isNull(row, column))
        return QVariant(meta, nullptr);
    const std::string_view t = text(row, column);
    switch (meta.id()) {
    case QMetaType::Bool:
        return !t.empty() && t[0] == 't';
    case QMetaType::ULongLong: {
        // As Qt's driver: a negative count signed, any other unsigned.
        if (!t.empty() && t[0] == '-') {
            // "-5" comes back as qlonglong, although the column's NULLs are typed qulonglong.
            qlonglong v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            return v;
        }
        qulonglong v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    case QMetaType::Int: {
        int v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    case QMetaType::Double: {
        double v = 0;
        // from_chars ignores the locale, and the whole text must be used up. A number beyond a
        // double's range ends as an invalid QVariant.
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && end == t.data() + t.size())
            return v;
        if (t == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (t == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (t == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        return QVariant();
    }
    case QMetaType::QDate:
        return QDate::fromString(latin1(t), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(latin1(t), Qt::ISODate);
    case QMetaType::QDateTime: {
        // A zone with minutes, such as "+05:30", has ':' third from the end and is left alone, as
        // is a time without a zone.
        QString text = latin1(t);
        // "+08" as ISO dates write it, "+08:00".
        if (text.size() > 3 && (text.at(text.size() - 3) == u'+' || text.at(text.size() - 3) == u'-'))
            text += QStringLiteral(":00");
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        // Only timestamptz names an instant and is moved to local time; a plain timestamp keeps
        // its digits.
        return oid == pgtype::Timestamptz ? dt.toLocalTime() : dt;
    }
    case QMetaType::QByteArray: {
        std::size_t length = 0;
        // libpq allocates the decoded bytes, so they are copied before PQfreemem; length is needed
        // because they may contain zeros.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, row, column)),
                                               &length);
        const QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
}

pg_conn* pgConnection(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The handle's type differs by driver, and the cast below is valid only for this one. The
    // connection stays the driver's, so callers must not close it.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

std::optional<QByteArray> numberedPlaceholders(const QString& sql, qsizetype params)
{
    QByteArray out;
    out.reserve(sql.size() + 2 * params);
    const QByteArray text = sql.toUtf8();
    char quote = 0;
    qsizetype next = 0;
    // Bytes can be scanned because no part of a longer UTF-8 character equals a quote or '?'. "a =
    // ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$';
            out += QByteArray::number(++next);
            continue;
        }
        out += c;
    }
    if (next != params)
        return std::nullopt;
    return out;
}

std::optional<QList<QByteArray>> textParameters(const QVariantList& params)
{
    QList<QByteArray> out;
    out.reserve(params.size());
    for (const QVariant& v : params) {
        if (!v.isValid() || v.isNull()) {
            // In this list a null QByteArray stands for NULL and an empty one for the empty text.
            out.append(QByteArray());
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            out.append(v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
            out.append(QByteArray::number(v.toLongLong()));
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
            out.append(QByteArray::number(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return std::nullopt;
            // Writes the fewest digits that read back as the same double, so 0.1 goes out as
            // "0.1".
            out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
            break;
        }
        case QMetaType::QString: {
            // A null text is NULL, as QtSql binds it; the empty text is a text.
            const QString* s = static_cast<const QString*>(v.constData());
            if (s->isNull()) {
                out.append(QByteArray());
                break;
            }
            QByteArray text = s->toUtf8();
            // A text with NUL in it cannot be a parameter's text.
            if (text.contains('\0'))
                return std::nullopt;
            // The UTF-8 of an empty text may be a null QByteArray, which would turn it into NULL;
            // QByteArray("") is empty but not null.
            out.append(text.isNull() ? QByteArray("") : std::move(text));
            break;
        }
        // Other types, dates and bytes among them, refuse the whole list, not just their own
        // value.
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace store
