/*
 * Converts a Gregorian date to the Chinese lunar calendar and builds the status text with date,
 * weekday and lunar day. Each lunar year is one packed table entry, which the small helpers
 * unpack. ToLunarDate counts days from the lunar New Year, forwards in the same entry or backwards
 * in the previous year's, and then maps the month slot to a month number. A date outside the table
 * yields no value, and the status text then leaves the lunar part out.
 */
#include "client/common/lunar_date.h"

namespace common {
namespace {

const char16_t* const WeekdayNames[7] = {u"星期天", u"星期一", u"星期二", u"星期三",
                                         u"星期四", u"星期五", u"星期六"};
const char16_t* const LunarMonthNames[12] = {u"正", u"二", u"三", u"四", u"五", u"六",
                                             u"七", u"八", u"九", u"十", u"冬", u"腊"};
const char16_t* const LunarDayNames[30] = {
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};
const char16_t HeavenlyStems[] = u"甲乙丙丁戊己庚辛壬癸";
const char16_t EarthlyBranches[] = u"子丑寅卯辰巳午未申酉戌亥";
const char16_t ZodiacNames[] = u"鼠牛虎兔龙蛇马羊猴鸡狗猪";
constexpr int MonthDayOffsets[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int leapMonthOf(std::uint32_t entry)
{
    return int(entry >> 20) & 0xF;
}

// Slots count the months in the order they occur, a leap month included, so a year has 12 or 13.
// Slot 1 is bit 19 and slot 13 is bit 7; a set bit means 30 days.
int slotLength(std::uint32_t entry, int slot)
{
    return (entry >> (20 - slot)) & 1 ? 30 : 29;
}

// The day offset (0 = 1 January) of the lunar New Year described by the entry.
int newYearOffset(std::uint32_t entry)
{
    const int day = int(entry & 0x1F);
    // Bits 5 and 6 hold the Gregorian month. For January the offset is day - 1; otherwise it
    // counts from February, where day 1 gives 31.
    return ((entry >> 5) & 0x3) == 1 ? day - 1 : day + 30;
}

std::optional<std::uint32_t> entryOf(int year)
{
    if (year < LunarFirstYear || year >= LunarFirstYear + LunarYearCount)
        return std::nullopt;
    return LunarYearTable[year - LunarFirstYear];
}

} // namespace

std::optional<LunarDate> ToLunarDate(int year, int month, int day)
{
    const std::optional<std::uint32_t> thisYear = entryOf(year);
    if (!thisYear || !QDate(year, month, day).isValid())
        return std::nullopt;
    const int start = newYearOffset(*thisYear);
    // The table holds common-year offsets, so leap years add a day from March on: 1 March gives 59
    // + 0 + 1 = 60.
    const int offset = MonthDayOffsets[month - 1] + day - 1 + (year % 4 == 0 && month >= 3 ? 1 : 0);

    LunarDate result;
    std::uint32_t entry = *thisYear;
    int slot = 1;
    if (offset >= start) {
        int n = offset - start;
        // n is zero-based, hence >=: with a first month of 30 days, n = 30 moves on to slot 2, day
        // 1.
        while (slot < 13 && n >= slotLength(entry, slot))
            n -= slotLength(entry, slot++);
        result.Year = year;
        result.Day = n + 1;
    } else {
        const std::optional<std::uint32_t> previous = entryOf(year - 1);
        if (!previous)
            return std::nullopt;
        entry = *previous;
        // d is the number of days before New Year and starts at 1, hence the > below: d = 1 is the
        // last day of the previous year's final slot.
        int d = start - offset;
        slot = leapMonthOf(entry) ? 13 : 12;
        while (slot > 1 && d > slotLength(entry, slot))
            d -= slotLength(entry, slot--);
        result.Year = year - 1;
        result.Day = slotLength(entry, slot) - d + 1;
    }

    const int leap = leapMonthOf(entry);
    // With leap month 4, slots 1 to 4 are months 1 to 4, slot 5 is the leap fourth month and slot
    // 6 is month 5.
    if (leap == 0 || slot <= leap) {
        result.Month = slot;
    } else if (slot == leap + 1) {
        result.Month = leap;
        result.IsLeapMonth = true;
    } else {
        result.Month = slot - 1;
    }
    return result;
}

QString lunarDateText(const LunarDate& date)
{
    // Year 4 starts a sixty-year cycle. For 2024 the cycle is 40, which gives stem 0, branch 4 and
    // so 甲辰年(龙). The second modulo keeps years before 4 from giving a negative index.
    const int cycle = ((date.Year - 4) % 60 + 60) % 60;
    QString text;
    text += QChar(HeavenlyStems[cycle % 10]);
    text += QChar(EarthlyBranches[cycle % 12]);
    text += QStringLiteral("年(");
    text += QChar(ZodiacNames[cycle % 12]);
    text += QStringLiteral(") ");
    if (date.IsLeapMonth)
        text += QStringLiteral("闰");
    text += QString::fromUtf16(LunarMonthNames[date.Month - 1]);
    text += QStringLiteral("月");
    text += QString::fromUtf16(LunarDayNames[date.Day - 1]);
    return text;
}

QString dateStatusText(const QDate& date)
{
    // Qt numbers Monday 1 to Sunday 7; the modulo moves Sunday to 0, where WeekdayNames begins.
    QString text = QStringLiteral("今天是：") + date.toString(QStringLiteral("yyyy-MM-dd")) +
                   QLatin1Char(' ') + QString::fromUtf16(WeekdayNames[date.dayOfWeek() % 7]) +
                   QLatin1Char(' ');
    if (const std::optional<LunarDate> lunar = ToLunarDate(date.year(), date.month(), date.day()))
        text += lunarDateText(*lunar);
    return text;
}

QString TodayStatusText()
{
    return dateStatusText(QDate::currentDate());
}

} // namespace common
