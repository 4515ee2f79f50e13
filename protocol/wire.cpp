#include "protocol/wire.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace protocol {

namespace {
struct KindName
{
    ErrorKind kind;
    const char* name;
};
const KindName kErrorKinds[] = {
    {ErrorKind::UnknownSession, "unknown_session"},
    {ErrorKind::NotLoggedIn, "not_logged_in"},
    {ErrorKind::BadRequest, "bad_request"},
    {ErrorKind::Refused, "refused"},
    {ErrorKind::Server, "server"},
};

struct TypeName
{
    FieldType type;
    const char* name;
};
const TypeName kFieldTypes[] = {
    {FieldType::Integer, "int"}, {FieldType::Decimal, "dec"}, {FieldType::Text, "text"},
    {FieldType::DateTime, "dt"}, {FieldType::Flag, "flag"},
};

// The reply being written: each piece goes through a pointer into room
// made ahead, the array growing by doubling instead of once per piece.
class JsonWriter
{
public:
    explicit JsonWriter(QByteArray& out) : m_out(out), m_used(out.size()) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // At least `bytes` writable bytes at the end of what is written.
    char* room(qsizetype bytes)
    {
        if (m_out.size() - m_used < bytes)
            m_out.resize(std::max(m_used + bytes, 2 * m_out.size()));
        return m_out.data() + m_used;
    }
    // What was written into the room ends at `end`.
    void wrote(const char* end) { m_used = end - m_out.constData(); }
    // The array cut to what was written.
    QByteArray& finish()
    {
        m_out.resize(m_used);
        return m_out;
    }

    template <qsizetype N> JsonWriter& operator+=(const char (&text)[N])
    {
        char* p = room(N - 1);
        std::memcpy(p, text, N - 1);
        wrote(p + N - 1);
        return *this;
    }
    JsonWriter& operator+=(char c)
    {
        char* p = room(1);
        *p = c;
        wrote(p + 1);
        return *this;
    }

private:
    QByteArray& m_out;
    qsizetype m_used;
};

// Writes through `write`, which fills at most `bytes` bytes in place and
// answers how many it wrote.
template <typename Write> void appendInPlace(JsonWriter& out, qsizetype bytes, Write&& write)
{
    char* p = out.room(bytes);
    out.wrote(p + write(p));
}

// The JSON escape of a quote, a backslash or a control character.
char* writeEscaped(char* p, char c)
{
    static const char hex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"':
    case '\\':
        *p++ = c;
        break;
    case '\b':
        *p++ = 'b';
        break;
    case '\f':
        *p++ = 'f';
        break;
    case '\n':
        *p++ = 'n';
        break;
    case '\r':
        *p++ = 'r';
        break;
    case '\t':
        *p++ = 't';
        break;
    default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[(c >> 4) & 0xf];
        *p++ = hex[c & 0xf];
    }
    return p;
}

// JSON text of a string: quotes, backslashes and control characters
// escaped, everything else as UTF-8, written straight from the UTF-16.
void appendJsonString(JsonWriter& out, QStringView text)
{
    appendInPlace(out, 2 + text.size() * 6, [&](char* start) {
        char* p = start;
        *p++ = '"';
        const char16_t* c = text.utf16();
        const char16_t* end = c + text.size();
        for (; c < end; ++c) {
            const char16_t u = *c;
            if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
                *p++ = char(u);
            } else if (u < 0x80) {
                p = writeEscaped(p, char(u));
            } else if (u < 0x800) {
                *p++ = char(0xc0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3f));
            } else if (!QChar::isSurrogate(u)) {
                *p++ = char(0xe0 | (u >> 12));
                *p++ = char(0x80 | ((u >> 6) & 0x3f));
                *p++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && c + 1 < end && QChar::isLowSurrogate(c[1])) {
                const char32_t code = QChar::surrogateToUcs4(u, c[1]);
                ++c;
                *p++ = char(0xf0 | (code >> 18));
                *p++ = char(0x80 | ((code >> 12) & 0x3f));
                *p++ = char(0x80 | ((code >> 6) & 0x3f));
                *p++ = char(0x80 | (code & 0x3f));
            } else {
                // A lone surrogate: whatever Qt's own conversion makes of it.
                const QByteArray replaced = QStringView(c, 1).toUtf8();
                std::memcpy(p, replaced.constData(), size_t(replaced.size()));
                p += replaced.size();
            }
        }
        *p++ = '"';
        return p - start;
    });
}

// Whether UTF-8 text reads back the same through UTF-16 as SQLite hands it
// out: well-formed (no overlong form, surrogate, code beyond U+10FFFF or
// sequence cut short) and without U+FFFE or U+FFFF, which SQLite turns
// into U+FFFD on the way.
bool survivesUtf16(QByteArrayView utf8)
{
    return utf8.isValidUtf8() && !utf8.contains("\xef\xbf\xbe") && !utf8.contains("\xef\xbf\xbf");
}

// JSON text of a string given as well-formed UTF-8, escaped as
// appendJsonString does.
void appendJsonUtf8(JsonWriter& out, QByteArrayView utf8)
{
    appendInPlace(out, 2 + utf8.size() * 6, [&](char* start) {
        char* p = start;
        *p++ = '"';
        for (const char c : utf8) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || c == '"' || c == '\\')
                p = writeEscaped(p, c);
            else
                *p++ = c;
        }
        *p++ = '"';
        return p - start;
    });
}

void appendInteger(JsonWriter& out, qint64 value)
{
    appendInPlace(out, 24, [value](char* p) { return std::to_chars(p, p + 24, value).ptr - p; });
}

// Writes the general format of `value` (see formatGeneral) when it is a
// whole number or k / 10^d with d <= 4 and at most fifteen digits in k, as
// nearly every amount is: the double nearest to such a decimal prints in
// fifteen significant digits as that decimal, whose digits are those of k.
// Answers 0 for any other value.
int writeShortDecimal(char* p, double value)
{
    if (!std::isfinite(value) || value == 0 || !(std::abs(value) < 1e15))
        return 0;
    double scale = 1;
    for (int decimals = 0; decimals <= 4; ++decimals, scale *= 10) {
        const double scaled = value * scale;
        if (!(std::abs(scaled) < 1e15))
            return 0;
        const long long k = std::llround(scaled);
        if (double(k) / scale != value)
            continue;
        // The fewest decimals that give the value back: k ends in no zero.
        char digits[24];
        const unsigned long long magnitude = k < 0 ? 0ULL - static_cast<unsigned long long>(k) : k;
        const int n = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
        char* start = p;
        if (k < 0)
            *p++ = '-';
        if (decimals == 0) {
            std::memcpy(p, digits, size_t(n));
            return int(p + n - start);
        }
        if (n <= decimals) {
            *p++ = '0';
            *p++ = '.';
            for (int z = n; z < decimals; ++z)
                *p++ = '0';
            std::memcpy(p, digits, size_t(n));
            return int(p + n - start);
        }
        std::memcpy(p, digits, size_t(n - decimals));
        p += n - decimals;
        *p++ = '.';
        std::memcpy(p, digits + n - decimals, size_t(decimals));
        return int(p + decimals - start);
    }
    return 0;
}

// Whether rounding `value` (finite, nonzero) to fifteen significant digits
// falls on a tie, which printf breaks to even and Qt away from zero: its
// exact decimal has sixteen significant digits. A double is m * 2^e with m
// odd; for e < 0 its exact decimal's digits are those of m * 5^-e, and
// for e >= 0 it is a whole number.
bool fifteenDigitTie(double value)
{
    int exponent = 0;
    const double fraction = std::frexp(std::abs(value), &exponent);
    auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int e = exponent - 53;
    if (m == 0)
        return false;
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;
    if (e >= 0 || e < -23) // whole numbers below 1e15 have fifteen digits at most; 5^24 > 1e16
        return false;
    unsigned __int128 digits = m;
    for (int i = 0; i < -e; ++i)
        digits *= 5;
    constexpr std::uint64_t k1e15 = 1000000000000000ULL;
    return digits >= k1e15 && digits < 10 * k1e15;
}

// The general format of `value` (see formatGeneral) in at most 24 bytes
// when it has no exponent: a short decimal, or else what printf's %.15g
// writes, which is Qt's text for such a value too (a sum of amounts seldom
// is the double nearest to its cents) unless the rounding falls on a tie.
// Answers 0 for any other value.
int writeGeneral(char* p, double value)
{
    if (const int n = writeShortDecimal(p, value))
        return n;
    if (!std::isfinite(value) || !(std::abs(value) >= 1e-4 && std::abs(value) < 1e15) ||
        fifteenDigitTie(value))
        return 0;
    const auto written = std::to_chars(p, p + 24, value, std::chars_format::general, 15);
    if (written.ec != std::errc() || std::find(p, written.ptr, 'e') != written.ptr)
        return 0; // rounded up to 1e+15
    return int(written.ptr - p);
}

void appendDecimalText(JsonWriter& out, double value)
{
    if (value == 0) { // most amounts of a summary row, -0 too
        out += R"("0")";
        return;
    }
    bool written = false;
    appendInPlace(out, 26, [&](char* p) {
        const int n = writeGeneral(p + 1, value);
        if (n == 0)
            return 0;
        p[0] = '"';
        p[n + 1] = '"';
        written = true;
        return n + 2;
    });
    if (!written)
        appendJsonString(out, formatGeneral(value));
}

// "yyyy-MM-dd hh:mm:ss" of the years with four digits; others as Qt writes them.
void appendDateTime(JsonWriter& out, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    if (!d.isValid() || !t.isValid() || d.year() < 1000 || d.year() > 9999) {
        appendJsonString(out, formatDateTime(value));
        return;
    }
    appendInPlace(out, 21, [&](char* p) {
        const auto two = [](char* at, int v) {
            at[0] = char('0' + v / 10);
            at[1] = char('0' + v % 10);
        };
        p[0] = '"';
        two(p + 1, d.year() / 100);
        two(p + 3, d.year() % 100);
        p[5] = '-';
        two(p + 6, d.month());
        p[8] = '-';
        two(p + 9, d.day());
        p[11] = ' ';
        two(p + 12, t.hour());
        p[14] = ':';
        two(p + 15, t.minute());
        p[17] = ':';
        two(p + 18, t.second());
        p[20] = '"';
        return 21;
    });
}

void appendJsonValue(JsonWriter& out, const QVariant& value, FieldType type)
{
    // The amounts of a report, read as they are held: a double is never null.
    if (type == FieldType::Decimal && value.typeId() == QMetaType::Double) {
        appendDecimalText(out, *static_cast<const double*>(value.constData()));
        return;
    }
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
    case FieldType::Integer:
        appendInteger(out, value.toLongLong());
        return;
    case FieldType::Decimal:
        appendDecimalText(out, value.toDouble());
        return;
    case FieldType::Text:
        if (value.typeId() == QMetaType::QString)
            appendJsonString(out, *static_cast<const QString*>(value.constData()));
        else
            appendJsonString(out, value.toString());
        return;
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QDateTime)
            appendDateTime(out, *static_cast<const QDateTime*>(value.constData()));
        else
            appendJsonString(out, formatDateTime(value.toDateTime()));
        return;
    case FieldType::Flag:
        if (value.toBool())
            out += "true";
        else
            out += "false";
        return;
    }
    out += "null";
}

// The decimal text of the wire as a double, exactly as QString::toDouble
// reads it. Digits with an optional point and sign, at most fifteen of
// them, are the integer they spell over a power of ten: both exact in a
// double, so one division gives the nearest double. Other texts go to
// `general`, which reads them as Qt does.
template <typename Char, typename General>
double parseDecimal(const Char* c, const Char* end, bool* ok, General&& general)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = c < end && *c == '-';
    if (negative)
        ++c;
    long long mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false, fast = c < end;
    for (; c < end && fast; ++c) {
        if (*c >= '0' && *c <= '9') {
            mantissa = mantissa * 10 + (*c - '0');
            ++digits;
            decimals += point;
        } else if (*c == '.' && !point && digits > 0) {
            point = true;
        } else {
            fast = false;
        }
    }
    if (fast && digits <= 15 && (!point || decimals > 0)) {
        *ok = true;
        const double v = decimals ? double(mantissa) / kPowers[decimals] : double(mantissa);
        return negative ? -v : v;
    }
    return general(ok);
}

double parseDecimal(QStringView text, bool* ok)
{
    const char16_t* c = text.utf16();
    return parseDecimal(c, c + text.size(), ok, [&](bool* qtOk) { return text.toDouble(qtOk); });
}

// The wire's own form of a date and time, "yyyy-mm-dd hh:mm:ss", read
// field by field; nullopt when the text has another form or a field is out
// of range.
template <typename Char> std::optional<QDateTime> wireDateTime(const Char* c, qsizetype size)
{
    if (size != 19)
        return std::nullopt;
    const auto number = [c](int at, int digits, int* out) {
        int v = 0;
        for (int i = at; i < at + digits; ++i) {
            if (c[i] < '0' || c[i] > '9')
                return false;
            v = v * 10 + (c[i] - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, sec;
    if (c[4] == '-' && c[7] == '-' && c[10] == ' ' && c[13] == ':' && c[16] == ':' && number(0, 4, &y) &&
        number(5, 2, &mo) && number(8, 2, &d) && number(11, 2, &h) && number(14, 2, &mi) &&
        number(17, 2, &sec)) {
        const QDate date(y, mo, d);
        const QTime time(h, mi, sec);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return std::nullopt;
}

// Takes a QJsonValue or a reference into an array, which spares a copy of
// every cell.
template <typename Json> bool decodeValue(const Json& json, FieldType type, QVariant& out)
{
    if (json.isNull() || json.isUndefined()) {
        out = QVariant();
        return true;
    }
    switch (type) {
    case FieldType::Integer:
        if (!json.isDouble())
            return false;
        out = static_cast<qint64>(json.toDouble());
        return true;
    case FieldType::Decimal: {
        bool ok = false;
        const double d = json.isDouble() ? json.toDouble() : parseDecimal(json.toString(), &ok);
        if (!json.isDouble() && !ok)
            return false;
        out = d;
        return true;
    }
    case FieldType::Text:
        if (!json.isString())
            return false;
        out = json.toString();
        return true;
    case FieldType::DateTime: {
        const QDateTime dt = parseDateTime(json.toString());
        if (!dt.isValid())
            return false;
        out = dt;
        return true;
    }
    case FieldType::Flag:
        if (json.isBool())
            out = json.toBool();
        else if (json.isDouble())
            out = json.toDouble() != 0;
        else
            return false;
        return true;
    }
    return false;
}

// Reads a data-set reply, {"result":{"fields":[...],"rows":[...]}}, from
// its bytes into values, with the same values decodeDataSet gives from
// Qt's parse of the same bytes; no document is built on the way. It reads
// strict JSON of that shape only: anything else (an error reply, rows
// before their fields, a key twice, a lone surrogate, a number JSON does not
// allow, nesting past kMaxDepth) makes it give up, and the caller reads the
// reply the general way, which says what is wrong with it.
class DataSetReader
{
public:
    DataSetReader(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    bool read(DataSetPayload& data)
    {
        bool result = false;
        const bool ok = object([&](std::string_view key) {
            if (key == "error" || (key == "result" && result))
                return false;
            if (key != "result")
                return skipValue(0);
            result = true;
            return dataSet(data);
        });
        space();
        return ok && result && m_p == m_end;
    }

private:
    static constexpr int kMaxDepth = 64;

    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool take(char c)
    {
        space();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    bool word(std::string_view w)
    {
        if (size_t(m_end - m_p) < w.size() || std::memcmp(m_p, w.data(), w.size()) != 0)
            return false;
        m_p += w.size();
        return true;
    }

    // open item, item, ... close (JSON's object and array).
    template <typename Item> bool list(char open, char close, Item&& item)
    {
        if (!take(open))
            return false;
        if (take(close))
            return true;
        do {
            if (!item())
                return false;
        } while (take(','));
        return take(close);
    }

    // {"key": value, ...}, each value read by member(key).
    template <typename Member> bool object(Member&& member)
    {
        return list('{', '}', [&] {
            std::string_view key;
            bool plain = false;
            return rawString(&key, &plain) && plain && take(':') && member(key);
        });
    }

    // [value, ...], each value read by element().
    template <typename Element> bool array(Element&& element) { return list('[', ']', element); }

    // The bytes between a string's quotes; `plain` when they hold no escape
    // and no byte beyond ASCII, so that they are the string's characters.
    bool rawString(std::string_view* raw, bool* plain)
    {
        if (!take('"'))
            return false;
        const char* start = m_p;
        bool simple = true;
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                *raw = std::string_view(start, size_t(m_p - start));
                *plain = simple;
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                simple = false;
                if (++m_p == m_end)
                    return false;
            } else if (c >= 0x80) {
                simple = false;
            }
            ++m_p;
        }
        return false;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    static bool hex4(const char*& p, const char* end, char16_t* out)
    {
        if (end - p < 4)
            return false;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p[i]);
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        p += 4;
        *out = char16_t(v);
        return true;
    }

    // The characters of a string whose bytes rawString() gave.
    static bool text(std::string_view raw, bool plain, QString* out)
    {
        if (plain) {
            *out = QString::fromLatin1(raw.data(), qsizetype(raw.size()));
            return true;
        }
        if (raw.find('\\') == std::string_view::npos) {
            if (!QByteArrayView(raw.data(), qsizetype(raw.size())).isValidUtf8())
                return false;
            *out = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
            return true;
        }
        QString s;
        s.reserve(qsizetype(raw.size()));
        const char* p = raw.data();
        const char* end = p + raw.size();
        while (p < end) {
            const char* run = p;
            while (p < end && *p != '\\')
                ++p;
            if (p > run) {
                const QByteArrayView bytes(run, p - run);
                if (!bytes.isValidUtf8())
                    return false;
                s += QString::fromUtf8(bytes);
            }
            if (p == end)
                break;
            ++p; // the backslash; rawString() saw a character after it
            static constexpr char kEscapes[] = "\"\\/bfnrt";
            static constexpr char kMeanings[] = "\"\\/\b\f\n\r\t";
            const char e = *p++;
            if (const char* at = e ? std::strchr(kEscapes, e) : nullptr) {
                s += QLatin1Char(kMeanings[at - kEscapes]);
            } else if (e == 'u') {
                char16_t u = 0;
                if (!hex4(p, end, &u) || QChar::isLowSurrogate(u))
                    return false;
                s += QChar(u);
                if (QChar::isHighSurrogate(u)) {
                    char16_t low = 0;
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    p += 2;
                    if (!hex4(p, end, &low) || !QChar::isLowSurrogate(low))
                        return false;
                    s += QChar(low);
                }
            } else {
                return false;
            }
        }
        *out = std::move(s);
        return true;
    }

    bool string(QString* out)
    {
        std::string_view raw;
        bool plain = false;
        return rawString(&raw, &plain) && text(raw, plain, out);
    }

    // A number of JSON's grammar as Qt's parse holds it: a whole number
    // that fits in 64 bits as that integer, any other as the nearest double.
    bool number(double* out)
    {
        space();
        const char* start = m_p;
        const auto digits = [this] {
            const char* from = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p - from;
        };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        const char* whole = m_p;
        const auto wholeDigits = digits();
        if (wholeDigits == 0 || (wholeDigits > 1 && *whole == '0'))
            return false;
        bool integer = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            integer = false;
            if (digits() == 0)
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            integer = false;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (digits() == 0)
                return false;
        }
        if (integer) {
            qint64 v = 0;
            const auto [end, ec] = std::from_chars(start, m_p, v);
            if (ec == std::errc() && end == m_p) {
                *out = double(v);
                return true;
            }
        }
        const auto [end, ec] = std::from_chars(start, m_p, *out);
        return ec == std::errc() && end == m_p && std::isfinite(*out);
    }

    bool skipValue(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        space();
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object([&](std::string_view) { return skipValue(depth + 1); });
        case '[':
            return array([&] { return skipValue(depth + 1); });
        case '"': {
            QString ignored;
            return string(&ignored);
        }
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default: {
            double ignored = 0;
            return number(&ignored);
        }
        }
    }

    bool dataSet(DataSetPayload& data)
    {
        bool fields = false, rows = false;
        const bool ok = object([&](std::string_view key) {
            if (key == "fields") {
                if (fields || rows)
                    return false;
                fields = true;
                return array([&] { return field(data); });
            }
            if (key == "rows") {
                // Rows before their fields would have to wait as text.
                if (rows || !fields)
                    return false;
                rows = true;
                return array([&] { return row(data); });
            }
            return skipValue(1);
        });
        return ok && fields && rows;
    }

    bool field(DataSetPayload& data)
    {
        QString name, type;
        bool hasName = false, hasType = false;
        const bool ok = object([&](std::string_view key) {
            if (key == "name") {
                if (hasName)
                    return false;
                hasName = true;
                return string(&name);
            }
            if (key == "type") {
                if (hasType)
                    return false;
                hasType = true;
                return string(&type);
            }
            return skipValue(2);
        });
        const auto fieldType = fieldTypeFromName(type);
        if (!ok || !fieldType || name.isEmpty())
            return false;
        data.fields.append(Field{name, *fieldType});
        return true;
    }

    bool row(DataSetPayload& data)
    {
        const qsizetype width = data.fields.size();
        QVector<QVariant> values;
        values.reserve(width);
        const bool ok =
            array([&] { return values.size() < width && cell(data.fields[values.size()].type, values); });
        if (!ok || values.size() != width)
            return false;
        data.rows.append(std::move(values));
        return true;
    }

    // Reads one value and appends it to `row`, made in place.
    bool cell(FieldType type, QVector<QVariant>& row)
    {
        space();
        if (m_p == m_end)
            return false;
        if (*m_p == 'n') {
            row.emplaceBack();
            return word("null");
        }
        switch (type) {
        case FieldType::Integer: {
            double d = 0;
            if (!number(&d) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
                return false;
            row.emplaceBack(static_cast<qint64>(d));
            return true;
        }
        case FieldType::Decimal: {
            double d = 0;
            if (*m_p != '"') {
                if (!number(&d))
                    return false;
                row.emplaceBack(d);
                return true;
            }
            std::string_view raw;
            bool plain = false, ok = false;
            if (!rawString(&raw, &plain))
                return false;
            if (plain) {
                d = parseDecimal(raw.data(), raw.data() + raw.size(), &ok, [&](bool* qtOk) {
                    return QString::fromLatin1(raw.data(), qsizetype(raw.size())).toDouble(qtOk);
                });
            } else {
                QString t;
                if (!text(raw, plain, &t))
                    return false;
                d = parseDecimal(t, &ok);
            }
            if (!ok)
                return false;
            row.emplaceBack(d);
            return true;
        }
        case FieldType::Text: {
            QString t;
            if (!string(&t))
                return false;
            row.emplaceBack(std::move(t));
            return true;
        }
        case FieldType::DateTime: {
            std::string_view raw;
            bool plain = false;
            if (!rawString(&raw, &plain))
                return false;
            std::optional<QDateTime> dt;
            if (plain)
                dt = wireDateTime(raw.data(), qsizetype(raw.size()));
            if (!dt) {
                QString t;
                if (!text(raw, plain, &t))
                    return false;
                dt = parseDateTime(t);
            }
            if (!dt->isValid())
                return false;
            row.emplaceBack(*dt);
            return true;
        }
        case FieldType::Flag: {
            if (word("true")) {
                row.emplaceBack(true);
                return true;
            }
            if (word("false")) {
                row.emplaceBack(false);
                return true;
            }
            double d = 0;
            if (!number(&d))
                return false;
            row.emplaceBack(d != 0);
            return true;
        }
        }
        return false;
    }

    const char* m_p;
    const char* m_end;
};
} // namespace

QString errorKindName(ErrorKind kind)
{
    for (const auto& k : kErrorKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QString();
}

ErrorKind errorKindFromName(const QString& name)
{
    for (const auto& k : kErrorKinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return ErrorKind::Server;
}

QString fieldTypeName(FieldType type)
{
    for (const auto& t : kFieldTypes)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QStringLiteral("text");
}

std::optional<FieldType> fieldTypeFromName(const QString& name)
{
    for (const auto& t : kFieldTypes)
        if (name == QLatin1String(t.name))
            return t.type;
    return std::nullopt;
}

int DataSetPayload::indexOf(const QString& name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString formatGeneral(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0)
        return QStringLiteral("0");
    char text[24];
    if (const int n = writeGeneral(text, value))
        return QString::fromLatin1(text, n);
    return QString::number(value, 'g', 15);
}

QString formatDateTime(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateTime parseDateTime(const QString& text)
{
    // The wire's own form first; anything else, or a field out of range, as
    // Qt reads it.
    if (const auto wire = wireDateTime(QStringView(text).utf16(), text.size()))
        return *wire;
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    return dt;
}

struct DataSetReplyWriter::State
{
    explicit State(const QVector<Field>& f) : fields(f), out(bytes) {}
    QVector<Field> fields;
    QByteArray bytes;
    JsonWriter out;
    qsizetype rows = 0;
    qsizetype column = 0;

    // Starts the next cell when its field is of `type`: the comma before
    // it written, the column counted.
    bool startCell(FieldType type)
    {
        if (column >= fields.size() || fields[column].type != type)
            return false;
        if (column++)
            out += ',';
        return true;
    }
};

DataSetReplyWriter::DataSetReplyWriter(const QVector<Field>& fields, qsizetype rowsHint)
    : m_state(std::make_unique<State>(fields))
{
    JsonWriter& out = m_state->out;
    out.room(64 + fields.size() * 32 + rowsHint * (2 + fields.size() * 8));
    out += R"({"result":{"fields":[)";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += R"({"name":)";
        appendJsonString(out, fields[i].name);
        out += R"(,"type":)";
        appendJsonString(out, fieldTypeName(fields[i].type));
        out += '}';
    }
    out += R"(],"rows":[)";
}

DataSetReplyWriter::~DataSetReplyWriter() = default;

void DataSetReplyWriter::beginRow()
{
    State& s = *m_state;
    if (s.rows++)
        s.out += ',';
    s.out += '[';
    s.column = 0;
}

void DataSetReplyWriter::append(const QVariant& value)
{
    State& s = *m_state;
    if (s.column >= s.fields.size())
        return;
    if (s.column)
        s.out += ',';
    appendJsonValue(s.out, value, s.fields[s.column++].type);
}

void DataSetReplyWriter::appendNull()
{
    append(QVariant());
}

void DataSetReplyWriter::appendInteger(qint64 value)
{
    if (!m_state->startCell(FieldType::Integer))
        return append(QVariant(value));
    protocol::appendInteger(m_state->out, value);
}

void DataSetReplyWriter::appendDecimal(double value)
{
    if (!m_state->startCell(FieldType::Decimal))
        return append(QVariant(value));
    appendDecimalText(m_state->out, value);
}

bool DataSetReplyWriter::appendUtf8Text(const char* text, qsizetype bytes)
{
    const QByteArrayView utf8(text, bytes);
    if (!survivesUtf16(utf8) || !m_state->startCell(FieldType::Text))
        return false;
    appendJsonUtf8(m_state->out, utf8);
    return true;
}

void DataSetReplyWriter::endRow()
{
    State& s = *m_state;
    while (s.column < s.fields.size())
        append(QVariant());
    s.out += ']';
}

QByteArray DataSetReplyWriter::finish()
{
    State& s = *m_state;
    s.out += "]}}";
    return std::move(s.out.finish());
}

QByteArray dataSetReplyJson(const DataSetPayload& data)
{
    DataSetReplyWriter writer(data.fields, data.rows.size());
    for (const QVector<QVariant>& row : data.rows) {
        writer.beginRow();
        for (const QVariant& value : row)
            writer.append(value);
        writer.endRow();
    }
    return writer.finish();
}

bool decodeDataSet(const QJsonObject& object, DataSetPayload& data, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    data = DataSetPayload();
    if (!object.value("fields").isArray() || !object.value("rows").isArray())
        return fail(QStringLiteral("数据集格式错误：缺少字段或记录"));
    for (const QJsonValue& v : object.value("fields").toArray()) {
        const QJsonObject f = v.toObject();
        const auto type = fieldTypeFromName(f.value("type").toString());
        if (!type || f.value("name").toString().isEmpty())
            return fail(QStringLiteral("数据集格式错误：字段说明无效"));
        data.fields.append(Field{f.value("name").toString(), *type});
    }
    const QJsonArray rows = object.value("rows").toArray();
    data.rows.reserve(rows.size());
    for (auto rv = rows.constBegin(); rv != rows.constEnd(); ++rv) {
        const QJsonArray r = (*rv).toArray();
        if (r.size() != data.fields.size())
            return fail(QStringLiteral("数据集格式错误：记录的列数不符"));
        QVector<QVariant> row(r.size());
        QVariant* cell = row.data();
        const Field* field = data.fields.constData();
        for (auto v = r.constBegin(); v != r.constEnd(); ++v, ++cell, ++field)
            if (!decodeValue(*v, field->type, *cell))
                return fail(QStringLiteral("数据集格式错误：字段 %1 的值无效").arg(field->name));
        data.rows.append(std::move(row));
    }
    return true;
}

bool decodeDataSetReply(QByteArrayView reply, DataSetPayload& data)
{
    data = DataSetPayload();
    DataSetReader reader(reply.data(), reply.data() + reply.size());
    if (reader.read(data))
        return true;
    data = DataSetPayload();
    return false;
}

QJsonArray stringArray(const QStringList& values)
{
    QJsonArray a;
    for (const QString& v : values)
        a.append(v);
    return a;
}

std::optional<QStringList> toStringList(const QJsonValue& value, bool* ok)
{
    *ok = true;
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isArray()) {
        *ok = false;
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString()) {
            *ok = false;
            return std::nullopt;
        }
        out.append(v.toString());
    }
    return out;
}

QJsonObject resultReply(const QStringList& values)
{
    return QJsonObject{{"result", stringArray(values)}};
}

QJsonObject resultReply(const QString& text)
{
    return QJsonObject{{"result", text}};
}

QJsonObject errorReply(ErrorKind kind, const QString& message)
{
    return QJsonObject{{"error", message}, {"kind", errorKindName(kind)}};
}

} // namespace protocol
