/*
 * Replaces the Chinese characters of a name by the first letters of their readings. The text is
 * converted to code page 936, where a character's position leads to its letter: by range for the
 * first-level characters, by a table for the second-level ones. Everything else passes through,
 * and the bytes are converted back at the end.
 */
#include "shared/pinyin.h"

#include <QByteArray>
#include <memory>
#include <unicode/ucnv.h>

namespace common {
namespace {

// The first-level characters (areas 16 to 55) are sorted by reading, so the
// last area-position code of each initial is enough.
struct Level1Bound
{
    char letter;
    int lastCode;
};
// Must stay in ascending order, because level1Letter() takes the first bound that is not below the
// code. I, U and V are absent, as no pinyin syllable begins with them.
constexpr Level1Bound PinyinLevel1Bounds[] = {
    {'A', 1636}, {'B', 1832}, {'C', 2077}, {'D', 2273}, {'E', 2301}, {'F', 2432}, {'G', 2593}, {'H', 2786},
    {'J', 3105}, {'K', 3211}, {'L', 3471}, {'M', 3634}, {'N', 3721}, {'O', 3729}, {'P', 3857}, {'Q', 4026},
    {'R', 4085}, {'S', 4389}, {'T', 4557}, {'W', 4683}, {'X', 4924}, {'Y', 5248}, {'Z', 5589},
};
constexpr int Level1FirstCode = 1601;

struct ConverterCloser
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter of code page 936 for this thread (ICU converters keep state
// and must not be shared between threads). Unmappable characters become "?".
UConverter* gbkConverter()
{
    // Runs once per thread. If opening fails, the null pointer is kept, and GetPinyinInitials()
    // returns names unchanged on that thread from then on.
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr opened(ucnv_open("windows-936", &status));
        if (U_SUCCESS(status))
            ucnv_setSubstChars(opened.get(), "?", 1, &status);
        return U_SUCCESS(status) ? std::move(opened) : ConverterPtr();
    }();
    return converter.get();
}

QByteArray toGbk(UConverter* converter, const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    // Four bytes for each UTF-16 unit are more than the code page's two, so the conversion cannot
    // run out of room.
    QByteArray bytes(text.size() * 4 + 4, Qt::Uninitialized);
    const int32_t length =
        ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return QByteArray();
    bytes.truncate(length);
    return bytes;
}

QString fromGbk(UConverter* converter, const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    QString text(bytes.size() + 2, Qt::Uninitialized);
    const int32_t length =
        ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                      bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return QString();
    text.truncate(length);
    return text;
}

char level1Letter(int code)
{
    for (const Level1Bound& bound : PinyinLevel1Bounds)
        if (code <= bound.lastCode)
            return bound.letter;
    return 0;
}

} // namespace

QString GetPinyinInitials(const QString& name)
{
    if (name.isEmpty())
        return QString();
    UConverter* converter = gbkConverter();
    if (!converter)
        return name;
    const QByteArray bytes = toGbk(converter, name);

    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // Below 0x80 a byte is a character by itself; a last byte without a partner is copied as
        // it is.
        if (lead < 0x80 || i + 1 == bytes.size()) {
            out += char(lead);
            continue;
        }
        // The second byte is consumed in every case, since it can lie in the ASCII range and would
        // otherwise be read as a letter.
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        const bool gb2312Trail = trail >= 0xA1 && trail <= 0xFE;
        // The bytes 0xD5 0xC5 give 53 * 100 + 37 = 5337, which lies above Y's 5248 and within Z's
        // 5589, so the letter is Z.
        const int code = (lead - 0xA0) * 100 + (trail - 0xA0);
        if (lead >= 0xB0 && lead <= 0xD7 && gb2312Trail && code >= Level1FirstCode && code <= 5589) {
            out += level1Letter(code);
        } else if (lead >= 0xD8 && lead <= 0xF7 && gb2312Trail) {
            // Each lead byte has 94 trail bytes, so 0xD9 0xA1 is entry 94; the highest index, for
            // 0xF7 0xFE, is 3007.
            out += PinyinLevel2Letters[(lead - 0xD8) * 94 + (trail - 0xA1)];
        } else {
            out += char(lead);
            out += char(trail);
        }
    }
    // Characters that were passed through may still be double-byte, so the result has to be
    // decoded as the same code page.
    return fromGbk(converter, out);
}

} // namespace common
