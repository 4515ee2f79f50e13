// Prints ICU's initial letter for each second-level character of GB2312
// (areas 56 to 87, 94 positions each, in code order) as one line of 3008
// letters: the first of the two readings that tools/gen_pinyin_level2_table.mjs
// compares. Readings come from ICU's Han-Latin transliteration (Unihan's most
// common Mandarin reading); a character it leaves untouched falls back to the
// letter bucket of ICU's pinyin collation. The 41 radical characters that have
// no reading of their own get "[".
//
//   g++ -std=c++20 -O2 tools/icu_pinyin_letters.cpp \
//       $(pkg-config --cflags --libs icu-uc icu-i18n) -o /tmp/icu_pinyin_letters
//   /tmp/icu_pinyin_letters > /tmp/icu_pinyin_letters.txt

#include <unicode/alphaindex.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void check(UErrorCode status, const char* what)
{
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "%s: %s\n", what, u_errorName(status));
        std::exit(1);
    }
}

const char16_t Radicals[] =
    u"丨丿丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌囗彳彡犭夂饣忄丬氵宀辶彐屮纟攵灬礻肀钅疒衤虍";

bool isRadical(const icu::UnicodeString& character)
{
    const icu::UnicodeString radicals(Radicals);
    return character.length() == 1 && radicals.indexOf(character.charAt(0)) >= 0;
}

} // namespace

int main()
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* gbk = ucnv_open("GBK", &status);
    check(status, "GBK converter");
    std::unique_ptr<icu::Transliterator> toLatin(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Upper", UTRANS_FORWARD, status));
    check(status, "Han-Latin transliterator");
    icu::AlphabeticIndex index(icu::Locale("zh_CN@collation=pinyin"), status);
    check(status, "pinyin index");

    std::string letters;
    int fallbacks = 0;
    for (int area = 56; area <= 87; ++area) {
        for (int position = 1; position <= 94; ++position) {
            const char bytes[2] = {static_cast<char>(0xA0 + area), static_cast<char>(0xA0 + position)};
            char16_t buffer[4];
            const int32_t length = ucnv_toUChars(gbk, buffer, 4, bytes, 2, &status);
            check(status, "GBK decoding");
            const icu::UnicodeString character(buffer, length);
            if (isRadical(character)) {
                letters += '[';
                continue;
            }
            icu::UnicodeString latin(character);
            toLatin->transliterate(latin);
            char letter = 0;
            if (!latin.isEmpty() && latin.charAt(0) >= u'A' && latin.charAt(0) <= u'Z')
                letter = static_cast<char>(latin.charAt(0));
            if (!letter) {
                icu::UnicodeString label;
                const int32_t bucket = index.getBucketIndex(character, status);
                check(status, "pinyin bucket");
                index.resetBucketIterator(status);
                for (int32_t i = 0; i <= bucket && index.nextBucket(status);)
                    if (i++ == bucket)
                        label = index.getBucketLabel();
                if (label.length() == 1 && label.charAt(0) >= u'A' && label.charAt(0) <= u'Z')
                    letter = static_cast<char>(label.charAt(0));
                ++fallbacks;
            }
            if (!letter || letter == 'I' || letter == 'U' || letter == 'V') {
                std::string utf8;
                character.toUTF8String(utf8);
                std::fprintf(stderr, "no initial for area %d position %d (%s)\n", area, position,
                             utf8.c_str());
                return 1;
            }
            letters += letter;
        }
    }
    ucnv_close(gbk);
    std::fprintf(stderr, "%zu entries, %d from the collation fallback\n", letters.size(), fallbacks);

    std::printf("%s\n", letters.c_str());
    return 0;
}
