// Writes client/common/lunar_year_table.cpp: the packed lunar years that
// begin in the Gregorian years 1901 to 2099, taken from ICU's Chinese
// calendar so that nobody has to type or check 199 hexadecimal numbers.
//
// Run from the repository root:
//   g++ -std=c++20 -O2 tools/gen_lunar_year_table.cpp \
//       $(pkg-config --cflags --libs icu-uc icu-i18n) -o /tmp/gen_lunar_year_table
//   /tmp/gen_lunar_year_table > client/common/lunar_year_table.cpp
//   clang-format -i client/common/lunar_year_table.cpp
//
// Entry layout (24 bits): leap month in bits 23-20 (0 none), the lengths of
// month slots 1 to 13 in bits 19-7 (1 = 30 days), the Gregorian month of the
// lunar New Year in bits 6-5 and its day in bits 4-0.

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int FirstYear = 1901;
constexpr int LastYear = 2099;

void check(UErrorCode status, const char* what)
{
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "%s: %s\n", what, u_errorName(status));
        std::exit(1);
    }
}

struct ChineseDay
{
    int month = 0; // 1..12
    bool leap = false;
    int day = 0;
};

class Converter
{
public:
    Converter()
    {
        UErrorCode status = U_ZERO_ERROR;
        // The Chinese calendar is reckoned in China's standard time; a fixed
        // UTC+8 zone keeps the Gregorian days aligned with it in every year.
        icu::TimeZone* zone = icu::TimeZone::createTimeZone("GMT+08:00");
        m_gregorian = std::make_unique<icu::GregorianCalendar>(zone->clone(), status);
        check(status, "gregorian calendar");
        m_chinese.reset(icu::Calendar::createInstance(zone, icu::Locale("zh_CN@calendar=chinese"), status));
        check(status, "chinese calendar");
    }

    ChineseDay convert(int year, int month, int day)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_gregorian->clear();
        m_gregorian->set(year, month - 1, day, 12, 0, 0);
        const UDate instant = m_gregorian->getTime(status);
        check(status, "gregorian time");
        m_chinese->setTime(instant, status);
        ChineseDay result;
        result.month = m_chinese->get(UCAL_MONTH, status) + 1;
        result.leap = m_chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
        result.day = m_chinese->get(UCAL_DATE, status);
        check(status, "chinese fields");
        return result;
    }

    // Steps one Gregorian day forward.
    void next(int& year, int& month, int& day)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_gregorian->clear();
        m_gregorian->set(year, month - 1, day, 12, 0, 0);
        m_gregorian->add(UCAL_DATE, 1, status);
        check(status, "gregorian step");
        year = m_gregorian->get(UCAL_YEAR, status);
        month = m_gregorian->get(UCAL_MONTH, status) + 1;
        day = m_gregorian->get(UCAL_DATE, status);
        check(status, "gregorian fields");
    }

private:
    std::unique_ptr<icu::GregorianCalendar> m_gregorian;
    std::unique_ptr<icu::Calendar> m_chinese;
};

std::uint32_t entryFor(Converter& converter, int year)
{
    // Find the lunar New Year's day in January or February of the year.
    int y = year, m = 1, d = 1;
    while (true) {
        const ChineseDay cd = converter.convert(y, m, d);
        if (cd.month == 1 && !cd.leap && cd.day == 1)
            break;
        converter.next(y, m, d);
        if (m > 2) {
            std::fprintf(stderr, "no lunar New Year in January or February %d\n", year);
            std::exit(1);
        }
    }
    const int newYearMonth = m, newYearDay = d;

    // Walk the lunar year day by day, measuring each month until the next New Year.
    std::vector<int> lengths;
    int leapMonth = 0;
    int length = 0;
    bool first = true;
    while (true) {
        const ChineseDay cd = converter.convert(y, m, d);
        if (cd.day == 1 && !first) {
            lengths.push_back(length);
            length = 0;
            if (cd.month == 1 && !cd.leap)
                break;
        }
        if (cd.day == 1 && cd.leap)
            leapMonth = cd.month;
        first = false;
        ++length;
        converter.next(y, m, d);
    }
    const std::size_t expected = leapMonth ? 13 : 12;
    if (lengths.size() != expected) {
        std::fprintf(stderr, "year %d: %zu months, leap month %d\n", year, lengths.size(), leapMonth);
        std::exit(1);
    }

    std::uint32_t entry = static_cast<std::uint32_t>(leapMonth) << 20;
    for (std::size_t slot = 0; slot < lengths.size(); ++slot) {
        if (lengths[slot] == 30)
            entry |= 1u << (19 - slot);
        else if (lengths[slot] != 29) {
            std::fprintf(stderr, "year %d: month slot %zu has %d days\n", year, slot + 1, lengths[slot]);
            std::exit(1);
        }
    }
    entry |= static_cast<std::uint32_t>(newYearMonth) << 5;
    entry |= static_cast<std::uint32_t>(newYearDay);
    return entry;
}

} // namespace

int main()
{
    Converter converter;
    std::printf("// Generated by tools/gen_lunar_year_table.cpp from ICU's Chinese calendar; do not edit.\n"
                "// One entry per lunar year beginning in the Gregorian years %d to %d.\n\n"
                "#include \"client/common/lunar_date.h\"\n\n"
                "namespace common {\n\n"
                "const std::array<std::uint32_t, LunarYearCount> LunarYearTable{\n",
                FirstYear, LastYear);
    for (int year = FirstYear; year <= LastYear; ++year)
        std::printf("    0x%06X, // %d\n", entryFor(converter, year), year);
    std::printf("};\n\n} // namespace common\n");
    return 0;
}
