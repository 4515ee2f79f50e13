// The status bar's date with weekday and lunar date.

#include "client/common/lunar_date.h"

#include <QTest>

using namespace common;

// Checks the lunar calendar from the packed table up to the finished text. tellingRows compares
// raw entries of LunarYearTable, lunarText and knownDates send a date through ToLunarDate and
// lunarDateText, and statusText checks the whole line from dateStatusText. outsideTheTable covers
// dates that have no lunar date, for which ToLunarDate returns an empty optional. The known dates
// tie the calendar to fixed points, and everyDayFollowsThePrevious walks all days between the
// first and last supported date, so a wrong month length between two fixed points is noticed as
// well.
class TestLunarDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tellingRows_data();
    void tellingRows();
    void statusText_data();
    void statusText();
    void lunarText_data();
    void lunarText();
    void outsideTheTable_data();
    void outsideTheTable();
    void knownDates_data();
    void knownDates();
    void everyDayFollowsThePrevious();
};

// Takes the first and last year of the table, an ordinary year and several years with a leap
// month. The entries are compared as whole numbers, so a mistyped digit is found here directly,
// before it shows up as a shifted date in the other tests.
void TestLunarDate::tellingRows_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<uint>("entry");
    QTest::newRow("1901") << 1901 << 0x04AE53u;
    QTest::newRow("2016") << 2016 << 0x0A5B48u;
    QTest::newRow("2017 leap 6") << 2017 << 0x652BBCu;
    QTest::newRow("2020 leap 4") << 2020 << 0x474AB9u;
    QTest::newRow("2023 leap 2") << 2023 << 0x24DAB6u;
    QTest::newRow("2033 leap 11") << 2033 << 0xB4AEBFu;
    QTest::newRow("2099 leap 2") << 2099 << 0x2D92B5u;
}

void TestLunarDate::tellingRows()
{
    QFETCH(int, year);
    QFETCH(uint, entry);
    // The table is indexed by the distance from LunarFirstYear, not by the year itself. Both sides
    // are made uint because QCOMPARE wants operands of the same type.
    QCOMPARE(uint(LunarYearTable[year - LunarFirstYear]), entry);
}

// The expected line has a fixed order: the greeting, the ISO date, the weekday, and then the lunar
// year with its animal, the month and the day, with blanks between the parts. The comparison is
// exact, so the blanks count as well.
void TestLunarDate::statusText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("lunar New Year 2016")
        << QDate(2016, 2, 8) << "今天是：2016-02-08 星期一 丙申年(猴) 正月初一";
    // The lunar year changes at the lunar New Year and not on 1 January, so this February day of
    // 2016 still belongs to the year of the sheep. It also fixes the word for Sunday: 星期天, not 星期日
    // and not a number.
    QTest::newRow("the day before, a Sunday")
        << QDate(2016, 2, 7) << "今天是：2016-02-07 星期天 乙未年(羊) 腊月廿九";
    QTest::newRow("first day of the table")
        << QDate(1901, 2, 19) << "今天是：1901-02-19 星期二 辛丑年(牛) 正月初一";
    // The range ends with the Gregorian year 2099, not with the lunar one: this is only the
    // twentieth day of the eleventh month, and the same lunar year runs on into 2100. The row also
    // checks that day 20 is written 二十, while 29 is written 廿九.
    QTest::newRow("last day of the table")
        << QDate(2099, 12, 31) << "今天是：2099-12-31 星期四 己未年(羊) 冬月二十";
    // Without a lunar date the line still gives the date and weekday, and the blank after the
    // weekday stays at the end. Trimming the text would fail this row and the next.
    QTest::newRow("before the table: no lunar part") << QDate(1901, 2, 18) << "今天是：1901-02-18 星期一 ";
    QTest::newRow("after the table: no lunar part") << QDate(2100, 1, 1) << "今天是：2100-01-01 星期五 ";
}

void TestLunarDate::statusText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(dateStatusText(date), text);
}

void TestLunarDate::lunarText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    // The four rows for 2020 follow the change into and out of a leap month. The ordinary fourth
    // month begins on 23 April and has 30 days, so the leap fourth month begins on 23 May. That
    // one has 29 days and ends on 20 June, and the fifth month starts the day after.
    QTest::newRow("ordinary fourth month of a leap-4 year") << QDate(2020, 4, 23) << "庚子年(鼠) 四月初一";
    QTest::newRow("first day of the leap month") << QDate(2020, 5, 23) << "庚子年(鼠) 闰四月初一";
    QTest::newRow("last day of the leap month") << QDate(2020, 6, 20) << "庚子年(鼠) 闰四月廿九";
    QTest::newRow("month after the leap month") << QDate(2020, 6, 21) << "庚子年(鼠) 五月初一";
    // Still lunar year 2020, because the New Year of 2021 falls on 12 February. The eleventh month
    // began on 15 December, which makes 1 January its eighteenth day: 17 days in December and one
    // more.
    QTest::newRow("January before the New Year") << QDate(2021, 1, 1) << "庚子年(鼠) 冬月十八";
    // The eleventh month is written 冬月 and the twelfth 腊月, not with their numbers, and the leap
    // mark goes in front of the name. This leap month begins so late that the twelfth month after
    // it lies wholly in 2034 while the year name stays that of 2033.
    QTest::newRow("leap eleventh month of 2033") << QDate(2033, 12, 22) << "癸丑年(牛) 闰冬月初一";
    QTest::newRow("twelfth month after the leap eleventh") << QDate(2034, 1, 20) << "癸丑年(牛) 腊月初一";
    // The first month of 2016 begins on 8 February, and 2016 has a 29 February, so 8 March is day
    // 30. A month taken as 29 days long would give the first day of the second month instead.
    QTest::newRow("thirtieth day") << QDate(2016, 3, 8) << "丙申年(猴) 正月三十";
}

void TestLunarDate::lunarText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    const std::optional<LunarDate> lunar = ToLunarDate(date.year(), date.month(), date.day());
    // Leaves the function when there is no lunar date, so the optional is not dereferenced while
    // empty.
    QVERIFY(lunar);
    QCOMPARE(lunarDateText(*lunar), text);
}

// The date is kept as three numbers because a QDate can't carry the last two rows: built from 30
// February or month 13 it is invalid, and its year, month and day all read 0. The impossible
// values would then never reach ToLunarDate.
void TestLunarDate::outsideTheTable_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    // The Gregorian year is inside the table, but the day comes before the first lunar New Year on
    // 19 February. Checking the year alone would let it through, and it would need the table entry
    // for lunar 1900.
    QTest::newRow("before the first New Year") << 1901 << 2 << 18;
    QTest::newRow("year 1900") << 1900 << 6 << 1;
    QTest::newRow("year 2100") << 2100 << 1 << 1;
    QTest::newRow("no such day") << 2021 << 2 << 30;
    QTest::newRow("no such month") << 2021 << 13 << 1;
}

void TestLunarDate::outsideTheTable()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QVERIFY(!ToLunarDate(year, month, day));
}

void TestLunarDate::knownDates_data()
{
    // Every lunar New Year and the first day of every leap month, as the
    // published tables give them, and the first and last days of the months
    // whose new moon falls within minutes of midnight, where a calendar
    // reckoned to the minute is easily a day off.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    // The New Year rows run without a gap from 1901 to 2099, one for each lunar year. They check
    // where a year begins and how it is named: the stem repeats after ten years and the animal
    // after twelve, so the pair returns after sixty, and 辛丑 stands here, at 1961 and at 2021.
    QTest::newRow("New Year 1901") << QDate(1901, 2, 19) << "辛丑年(牛) 正月初一";
    QTest::newRow("New Year 1902") << QDate(1902, 2, 8) << "壬寅年(虎) 正月初一";
    QTest::newRow("New Year 1903") << QDate(1903, 1, 29) << "癸卯年(兔) 正月初一";
    QTest::newRow("New Year 1904") << QDate(1904, 2, 16) << "甲辰年(龙) 正月初一";
    QTest::newRow("New Year 1905") << QDate(1905, 2, 4) << "乙巳年(蛇) 正月初一";
    QTest::newRow("New Year 1906") << QDate(1906, 1, 25) << "丙午年(马) 正月初一";
    QTest::newRow("New Year 1907") << QDate(1907, 2, 13) << "丁未年(羊) 正月初一";
    QTest::newRow("New Year 1908") << QDate(1908, 2, 2) << "戊申年(猴) 正月初一";
    QTest::newRow("New Year 1909") << QDate(1909, 1, 22) << "己酉年(鸡) 正月初一";
    QTest::newRow("New Year 1910") << QDate(1910, 2, 10) << "庚戌年(狗) 正月初一";
    QTest::newRow("New Year 1911") << QDate(1911, 1, 30) << "辛亥年(猪) 正月初一";
    QTest::newRow("New Year 1912") << QDate(1912, 2, 18) << "壬子年(鼠) 正月初一";
    QTest::newRow("New Year 1913") << QDate(1913, 2, 6) << "癸丑年(牛) 正月初一";
    QTest::newRow("New Year 1914") << QDate(1914, 1, 26) << "甲寅年(虎) 正月初一";
    QTest::newRow("New Year 1915") << QDate(1915, 2, 14) << "乙卯年(兔) 正月初一";
    QTest::newRow("New Year 1916") << QDate(1916, 2, 3) << "丙辰年(龙) 正月初一";
    QTest::newRow("New Year 1917") << QDate(1917, 1, 23) << "丁巳年(蛇) 正月初一";
    QTest::newRow("New Year 1918") << QDate(1918, 2, 11) << "戊午年(马) 正月初一";
    QTest::newRow("New Year 1919") << QDate(1919, 2, 1) << "己未年(羊) 正月初一";
    // 20 February is the latest New Year in the list, found again in 1985.
    QTest::newRow("New Year 1920") << QDate(1920, 2, 20) << "庚申年(猴) 正月初一";
    QTest::newRow("New Year 1921") << QDate(1921, 2, 8) << "辛酉年(鸡) 正月初一";
    QTest::newRow("New Year 1922") << QDate(1922, 1, 28) << "壬戌年(狗) 正月初一";
    QTest::newRow("New Year 1923") << QDate(1923, 2, 16) << "癸亥年(猪) 正月初一";
    QTest::newRow("New Year 1924") << QDate(1924, 2, 5) << "甲子年(鼠) 正月初一";
    QTest::newRow("New Year 1925") << QDate(1925, 1, 24) << "乙丑年(牛) 正月初一";
    QTest::newRow("New Year 1926") << QDate(1926, 2, 13) << "丙寅年(虎) 正月初一";
    QTest::newRow("New Year 1927") << QDate(1927, 2, 2) << "丁卯年(兔) 正月初一";
    QTest::newRow("New Year 1928") << QDate(1928, 1, 23) << "戊辰年(龙) 正月初一";
    QTest::newRow("New Year 1929") << QDate(1929, 2, 10) << "己巳年(蛇) 正月初一";
    QTest::newRow("New Year 1930") << QDate(1930, 1, 30) << "庚午年(马) 正月初一";
    QTest::newRow("New Year 1931") << QDate(1931, 2, 17) << "辛未年(羊) 正月初一";
    QTest::newRow("New Year 1932") << QDate(1932, 2, 6) << "壬申年(猴) 正月初一";
    QTest::newRow("New Year 1933") << QDate(1933, 1, 26) << "癸酉年(鸡) 正月初一";
    QTest::newRow("New Year 1934") << QDate(1934, 2, 14) << "甲戌年(狗) 正月初一";
    QTest::newRow("New Year 1935") << QDate(1935, 2, 4) << "乙亥年(猪) 正月初一";
    QTest::newRow("New Year 1936") << QDate(1936, 1, 24) << "丙子年(鼠) 正月初一";
    QTest::newRow("New Year 1937") << QDate(1937, 2, 11) << "丁丑年(牛) 正月初一";
    QTest::newRow("New Year 1938") << QDate(1938, 1, 31) << "戊寅年(虎) 正月初一";
    QTest::newRow("New Year 1939") << QDate(1939, 2, 19) << "己卯年(兔) 正月初一";
    QTest::newRow("New Year 1940") << QDate(1940, 2, 8) << "庚辰年(龙) 正月初一";
    QTest::newRow("New Year 1941") << QDate(1941, 1, 27) << "辛巳年(蛇) 正月初一";
    QTest::newRow("New Year 1942") << QDate(1942, 2, 15) << "壬午年(马) 正月初一";
    QTest::newRow("New Year 1943") << QDate(1943, 2, 5) << "癸未年(羊) 正月初一";
    QTest::newRow("New Year 1944") << QDate(1944, 1, 25) << "甲申年(猴) 正月初一";
    QTest::newRow("New Year 1945") << QDate(1945, 2, 13) << "乙酉年(鸡) 正月初一";
    QTest::newRow("New Year 1946") << QDate(1946, 2, 2) << "丙戌年(狗) 正月初一";
    QTest::newRow("New Year 1947") << QDate(1947, 1, 22) << "丁亥年(猪) 正月初一";
    QTest::newRow("New Year 1948") << QDate(1948, 2, 10) << "戊子年(鼠) 正月初一";
    QTest::newRow("New Year 1949") << QDate(1949, 1, 29) << "己丑年(牛) 正月初一";
    QTest::newRow("New Year 1950") << QDate(1950, 2, 17) << "庚寅年(虎) 正月初一";
    QTest::newRow("New Year 1951") << QDate(1951, 2, 6) << "辛卯年(兔) 正月初一";
    QTest::newRow("New Year 1952") << QDate(1952, 1, 27) << "壬辰年(龙) 正月初一";
    QTest::newRow("New Year 1953") << QDate(1953, 2, 14) << "癸巳年(蛇) 正月初一";
    QTest::newRow("New Year 1954") << QDate(1954, 2, 3) << "甲午年(马) 正月初一";
    QTest::newRow("New Year 1955") << QDate(1955, 1, 24) << "乙未年(羊) 正月初一";
    QTest::newRow("New Year 1956") << QDate(1956, 2, 12) << "丙申年(猴) 正月初一";
    QTest::newRow("New Year 1957") << QDate(1957, 1, 31) << "丁酉年(鸡) 正月初一";
    QTest::newRow("New Year 1958") << QDate(1958, 2, 18) << "戊戌年(狗) 正月初一";
    QTest::newRow("New Year 1959") << QDate(1959, 2, 8) << "己亥年(猪) 正月初一";
    QTest::newRow("New Year 1960") << QDate(1960, 1, 28) << "庚子年(鼠) 正月初一";
    QTest::newRow("New Year 1961") << QDate(1961, 2, 15) << "辛丑年(牛) 正月初一";
    QTest::newRow("New Year 1962") << QDate(1962, 2, 5) << "壬寅年(虎) 正月初一";
    QTest::newRow("New Year 1963") << QDate(1963, 1, 25) << "癸卯年(兔) 正月初一";
    QTest::newRow("New Year 1964") << QDate(1964, 2, 13) << "甲辰年(龙) 正月初一";
    QTest::newRow("New Year 1965") << QDate(1965, 2, 2) << "乙巳年(蛇) 正月初一";
    // 21 January is the earliest New Year in the list, found again in 2061 and 2099. A lunar year
    // therefore can't be picked by the Gregorian month alone: in late January and most of February
    // it depends on the year.
    QTest::newRow("New Year 1966") << QDate(1966, 1, 21) << "丙午年(马) 正月初一";
    QTest::newRow("New Year 1967") << QDate(1967, 2, 9) << "丁未年(羊) 正月初一";
    QTest::newRow("New Year 1968") << QDate(1968, 1, 30) << "戊申年(猴) 正月初一";
    QTest::newRow("New Year 1969") << QDate(1969, 2, 17) << "己酉年(鸡) 正月初一";
    QTest::newRow("New Year 1970") << QDate(1970, 2, 6) << "庚戌年(狗) 正月初一";
    QTest::newRow("New Year 1971") << QDate(1971, 1, 27) << "辛亥年(猪) 正月初一";
    QTest::newRow("New Year 1972") << QDate(1972, 2, 15) << "壬子年(鼠) 正月初一";
    QTest::newRow("New Year 1973") << QDate(1973, 2, 3) << "癸丑年(牛) 正月初一";
    QTest::newRow("New Year 1974") << QDate(1974, 1, 23) << "甲寅年(虎) 正月初一";
    QTest::newRow("New Year 1975") << QDate(1975, 2, 11) << "乙卯年(兔) 正月初一";
    QTest::newRow("New Year 1976") << QDate(1976, 1, 31) << "丙辰年(龙) 正月初一";
    QTest::newRow("New Year 1977") << QDate(1977, 2, 18) << "丁巳年(蛇) 正月初一";
    QTest::newRow("New Year 1978") << QDate(1978, 2, 7) << "戊午年(马) 正月初一";
    QTest::newRow("New Year 1979") << QDate(1979, 1, 28) << "己未年(羊) 正月初一";
    QTest::newRow("New Year 1980") << QDate(1980, 2, 16) << "庚申年(猴) 正月初一";
    QTest::newRow("New Year 1981") << QDate(1981, 2, 5) << "辛酉年(鸡) 正月初一";
    QTest::newRow("New Year 1982") << QDate(1982, 1, 25) << "壬戌年(狗) 正月初一";
    QTest::newRow("New Year 1983") << QDate(1983, 2, 13) << "癸亥年(猪) 正月初一";
    QTest::newRow("New Year 1984") << QDate(1984, 2, 2) << "甲子年(鼠) 正月初一";
    QTest::newRow("New Year 1985") << QDate(1985, 2, 20) << "乙丑年(牛) 正月初一";
    QTest::newRow("New Year 1986") << QDate(1986, 2, 9) << "丙寅年(虎) 正月初一";
    QTest::newRow("New Year 1987") << QDate(1987, 1, 29) << "丁卯年(兔) 正月初一";
    QTest::newRow("New Year 1988") << QDate(1988, 2, 17) << "戊辰年(龙) 正月初一";
    QTest::newRow("New Year 1989") << QDate(1989, 2, 6) << "己巳年(蛇) 正月初一";
    QTest::newRow("New Year 1990") << QDate(1990, 1, 27) << "庚午年(马) 正月初一";
    QTest::newRow("New Year 1991") << QDate(1991, 2, 15) << "辛未年(羊) 正月初一";
    QTest::newRow("New Year 1992") << QDate(1992, 2, 4) << "壬申年(猴) 正月初一";
    QTest::newRow("New Year 1993") << QDate(1993, 1, 23) << "癸酉年(鸡) 正月初一";
    QTest::newRow("New Year 1994") << QDate(1994, 2, 10) << "甲戌年(狗) 正月初一";
    QTest::newRow("New Year 1995") << QDate(1995, 1, 31) << "乙亥年(猪) 正月初一";
    QTest::newRow("New Year 1996") << QDate(1996, 2, 19) << "丙子年(鼠) 正月初一";
    QTest::newRow("New Year 1997") << QDate(1997, 2, 7) << "丁丑年(牛) 正月初一";
    QTest::newRow("New Year 1998") << QDate(1998, 1, 28) << "戊寅年(虎) 正月初一";
    QTest::newRow("New Year 1999") << QDate(1999, 2, 16) << "己卯年(兔) 正月初一";
    QTest::newRow("New Year 2000") << QDate(2000, 2, 5) << "庚辰年(龙) 正月初一";
    QTest::newRow("New Year 2001") << QDate(2001, 1, 24) << "辛巳年(蛇) 正月初一";
    QTest::newRow("New Year 2002") << QDate(2002, 2, 12) << "壬午年(马) 正月初一";
    QTest::newRow("New Year 2003") << QDate(2003, 2, 1) << "癸未年(羊) 正月初一";
    QTest::newRow("New Year 2004") << QDate(2004, 1, 22) << "甲申年(猴) 正月初一";
    QTest::newRow("New Year 2005") << QDate(2005, 2, 9) << "乙酉年(鸡) 正月初一";
    QTest::newRow("New Year 2006") << QDate(2006, 1, 29) << "丙戌年(狗) 正月初一";
    QTest::newRow("New Year 2007") << QDate(2007, 2, 18) << "丁亥年(猪) 正月初一";
    QTest::newRow("New Year 2008") << QDate(2008, 2, 7) << "戊子年(鼠) 正月初一";
    QTest::newRow("New Year 2009") << QDate(2009, 1, 26) << "己丑年(牛) 正月初一";
    QTest::newRow("New Year 2010") << QDate(2010, 2, 14) << "庚寅年(虎) 正月初一";
    QTest::newRow("New Year 2011") << QDate(2011, 2, 3) << "辛卯年(兔) 正月初一";
    QTest::newRow("New Year 2012") << QDate(2012, 1, 23) << "壬辰年(龙) 正月初一";
    QTest::newRow("New Year 2013") << QDate(2013, 2, 10) << "癸巳年(蛇) 正月初一";
    QTest::newRow("New Year 2014") << QDate(2014, 1, 31) << "甲午年(马) 正月初一";
    QTest::newRow("New Year 2015") << QDate(2015, 2, 19) << "乙未年(羊) 正月初一";
    QTest::newRow("New Year 2016") << QDate(2016, 2, 8) << "丙申年(猴) 正月初一";
    QTest::newRow("New Year 2017") << QDate(2017, 1, 28) << "丁酉年(鸡) 正月初一";
    QTest::newRow("New Year 2018") << QDate(2018, 2, 16) << "戊戌年(狗) 正月初一";
    QTest::newRow("New Year 2019") << QDate(2019, 2, 5) << "己亥年(猪) 正月初一";
    // This year has a leap month, so the next New Year comes 384 days later, on 12 February 2021.
    // The one before it had twelve months and lasted 354 days, from 5 February 2019.
    QTest::newRow("New Year 2020") << QDate(2020, 1, 25) << "庚子年(鼠) 正月初一";
    QTest::newRow("New Year 2021") << QDate(2021, 2, 12) << "辛丑年(牛) 正月初一";
    QTest::newRow("New Year 2022") << QDate(2022, 2, 1) << "壬寅年(虎) 正月初一";
    QTest::newRow("New Year 2023") << QDate(2023, 1, 22) << "癸卯年(兔) 正月初一";
    QTest::newRow("New Year 2024") << QDate(2024, 2, 10) << "甲辰年(龙) 正月初一";
    QTest::newRow("New Year 2025") << QDate(2025, 1, 29) << "乙巳年(蛇) 正月初一";
    QTest::newRow("New Year 2026") << QDate(2026, 2, 17) << "丙午年(马) 正月初一";
    QTest::newRow("New Year 2027") << QDate(2027, 2, 6) << "丁未年(羊) 正月初一";
    QTest::newRow("New Year 2028") << QDate(2028, 1, 26) << "戊申年(猴) 正月初一";
    QTest::newRow("New Year 2029") << QDate(2029, 2, 13) << "己酉年(鸡) 正月初一";
    QTest::newRow("New Year 2030") << QDate(2030, 2, 3) << "庚戌年(狗) 正月初一";
    QTest::newRow("New Year 2031") << QDate(2031, 1, 23) << "辛亥年(猪) 正月初一";
    QTest::newRow("New Year 2032") << QDate(2032, 2, 11) << "壬子年(鼠) 正月初一";
    QTest::newRow("New Year 2033") << QDate(2033, 1, 31) << "癸丑年(牛) 正月初一";
    QTest::newRow("New Year 2034") << QDate(2034, 2, 19) << "甲寅年(虎) 正月初一";
    QTest::newRow("New Year 2035") << QDate(2035, 2, 8) << "乙卯年(兔) 正月初一";
    QTest::newRow("New Year 2036") << QDate(2036, 1, 28) << "丙辰年(龙) 正月初一";
    QTest::newRow("New Year 2037") << QDate(2037, 2, 15) << "丁巳年(蛇) 正月初一";
    QTest::newRow("New Year 2038") << QDate(2038, 2, 4) << "戊午年(马) 正月初一";
    QTest::newRow("New Year 2039") << QDate(2039, 1, 24) << "己未年(羊) 正月初一";
    QTest::newRow("New Year 2040") << QDate(2040, 2, 12) << "庚申年(猴) 正月初一";
    QTest::newRow("New Year 2041") << QDate(2041, 2, 1) << "辛酉年(鸡) 正月初一";
    QTest::newRow("New Year 2042") << QDate(2042, 1, 22) << "壬戌年(狗) 正月初一";
    QTest::newRow("New Year 2043") << QDate(2043, 2, 10) << "癸亥年(猪) 正月初一";
    QTest::newRow("New Year 2044") << QDate(2044, 1, 30) << "甲子年(鼠) 正月初一";
    QTest::newRow("New Year 2045") << QDate(2045, 2, 17) << "乙丑年(牛) 正月初一";
    QTest::newRow("New Year 2046") << QDate(2046, 2, 6) << "丙寅年(虎) 正月初一";
    QTest::newRow("New Year 2047") << QDate(2047, 1, 26) << "丁卯年(兔) 正月初一";
    QTest::newRow("New Year 2048") << QDate(2048, 2, 14) << "戊辰年(龙) 正月初一";
    QTest::newRow("New Year 2049") << QDate(2049, 2, 2) << "己巳年(蛇) 正月初一";
    QTest::newRow("New Year 2050") << QDate(2050, 1, 23) << "庚午年(马) 正月初一";
    QTest::newRow("New Year 2051") << QDate(2051, 2, 11) << "辛未年(羊) 正月初一";
    QTest::newRow("New Year 2052") << QDate(2052, 2, 1) << "壬申年(猴) 正月初一";
    QTest::newRow("New Year 2053") << QDate(2053, 2, 19) << "癸酉年(鸡) 正月初一";
    QTest::newRow("New Year 2054") << QDate(2054, 2, 8) << "甲戌年(狗) 正月初一";
    QTest::newRow("New Year 2055") << QDate(2055, 1, 28) << "乙亥年(猪) 正月初一";
    QTest::newRow("New Year 2056") << QDate(2056, 2, 15) << "丙子年(鼠) 正月初一";
    QTest::newRow("New Year 2057") << QDate(2057, 2, 4) << "丁丑年(牛) 正月初一";
    QTest::newRow("New Year 2058") << QDate(2058, 1, 24) << "戊寅年(虎) 正月初一";
    QTest::newRow("New Year 2059") << QDate(2059, 2, 12) << "己卯年(兔) 正月初一";
    QTest::newRow("New Year 2060") << QDate(2060, 2, 2) << "庚辰年(龙) 正月初一";
    QTest::newRow("New Year 2061") << QDate(2061, 1, 21) << "辛巳年(蛇) 正月初一";
    QTest::newRow("New Year 2062") << QDate(2062, 2, 9) << "壬午年(马) 正月初一";
    QTest::newRow("New Year 2063") << QDate(2063, 1, 29) << "癸未年(羊) 正月初一";
    QTest::newRow("New Year 2064") << QDate(2064, 2, 17) << "甲申年(猴) 正月初一";
    QTest::newRow("New Year 2065") << QDate(2065, 2, 5) << "乙酉年(鸡) 正月初一";
    QTest::newRow("New Year 2066") << QDate(2066, 1, 26) << "丙戌年(狗) 正月初一";
    QTest::newRow("New Year 2067") << QDate(2067, 2, 14) << "丁亥年(猪) 正月初一";
    QTest::newRow("New Year 2068") << QDate(2068, 2, 3) << "戊子年(鼠) 正月初一";
    QTest::newRow("New Year 2069") << QDate(2069, 1, 23) << "己丑年(牛) 正月初一";
    QTest::newRow("New Year 2070") << QDate(2070, 2, 11) << "庚寅年(虎) 正月初一";
    QTest::newRow("New Year 2071") << QDate(2071, 1, 31) << "辛卯年(兔) 正月初一";
    QTest::newRow("New Year 2072") << QDate(2072, 2, 19) << "壬辰年(龙) 正月初一";
    QTest::newRow("New Year 2073") << QDate(2073, 2, 7) << "癸巳年(蛇) 正月初一";
    QTest::newRow("New Year 2074") << QDate(2074, 1, 27) << "甲午年(马) 正月初一";
    QTest::newRow("New Year 2075") << QDate(2075, 2, 15) << "乙未年(羊) 正月初一";
    QTest::newRow("New Year 2076") << QDate(2076, 2, 5) << "丙申年(猴) 正月初一";
    QTest::newRow("New Year 2077") << QDate(2077, 1, 24) << "丁酉年(鸡) 正月初一";
    QTest::newRow("New Year 2078") << QDate(2078, 2, 12) << "戊戌年(狗) 正月初一";
    QTest::newRow("New Year 2079") << QDate(2079, 2, 2) << "己亥年(猪) 正月初一";
    QTest::newRow("New Year 2080") << QDate(2080, 1, 22) << "庚子年(鼠) 正月初一";
    QTest::newRow("New Year 2081") << QDate(2081, 2, 9) << "辛丑年(牛) 正月初一";
    QTest::newRow("New Year 2082") << QDate(2082, 1, 29) << "壬寅年(虎) 正月初一";
    QTest::newRow("New Year 2083") << QDate(2083, 2, 17) << "癸卯年(兔) 正月初一";
    QTest::newRow("New Year 2084") << QDate(2084, 2, 6) << "甲辰年(龙) 正月初一";
    QTest::newRow("New Year 2085") << QDate(2085, 1, 26) << "乙巳年(蛇) 正月初一";
    QTest::newRow("New Year 2086") << QDate(2086, 2, 14) << "丙午年(马) 正月初一";
    QTest::newRow("New Year 2087") << QDate(2087, 2, 3) << "丁未年(羊) 正月初一";
    QTest::newRow("New Year 2088") << QDate(2088, 1, 24) << "戊申年(猴) 正月初一";
    QTest::newRow("New Year 2089") << QDate(2089, 2, 10) << "己酉年(鸡) 正月初一";
    QTest::newRow("New Year 2090") << QDate(2090, 1, 30) << "庚戌年(狗) 正月初一";
    QTest::newRow("New Year 2091") << QDate(2091, 2, 18) << "辛亥年(猪) 正月初一";
    QTest::newRow("New Year 2092") << QDate(2092, 2, 7) << "壬子年(鼠) 正月初一";
    QTest::newRow("New Year 2093") << QDate(2093, 1, 27) << "癸丑年(牛) 正月初一";
    QTest::newRow("New Year 2094") << QDate(2094, 2, 15) << "甲寅年(虎) 正月初一";
    QTest::newRow("New Year 2095") << QDate(2095, 2, 5) << "乙卯年(兔) 正月初一";
    QTest::newRow("New Year 2096") << QDate(2096, 1, 25) << "丙辰年(龙) 正月初一";
    QTest::newRow("New Year 2097") << QDate(2097, 2, 12) << "丁巳年(蛇) 正月初一";
    QTest::newRow("New Year 2098") << QDate(2098, 2, 1) << "戊午年(马) 正月初一";
    QTest::newRow("New Year 2099") << QDate(2099, 1, 21) << "己未年(羊) 正月初一";
    // In each of these rows the month must carry the leap mark and begin on the given day. A leap
    // month placed after the wrong month keeps the length of the year, so the New Year rows alone
    // might not notice it. The leap months in the list come two or three years apart.
    QTest::newRow("leap month 1903") << QDate(1903, 6, 25) << "癸卯年(兔) 闰五月初一";
    QTest::newRow("leap month 1906") << QDate(1906, 5, 23) << "丙午年(马) 闰四月初一";
    QTest::newRow("leap month 1909") << QDate(1909, 3, 22) << "己酉年(鸡) 闰二月初一";
    QTest::newRow("leap month 1911") << QDate(1911, 7, 26) << "辛亥年(猪) 闰六月初一";
    QTest::newRow("leap month 1914") << QDate(1914, 6, 23) << "甲寅年(虎) 闰五月初一";
    QTest::newRow("leap month 1917") << QDate(1917, 3, 23) << "丁巳年(蛇) 闰二月初一";
    QTest::newRow("leap month 1919") << QDate(1919, 8, 25) << "己未年(羊) 闰七月初一";
    QTest::newRow("leap month 1922") << QDate(1922, 6, 25) << "壬戌年(狗) 闰五月初一";
    QTest::newRow("leap month 1925") << QDate(1925, 5, 22) << "乙丑年(牛) 闰四月初一";
    QTest::newRow("leap month 1928") << QDate(1928, 3, 22) << "戊辰年(龙) 闰二月初一";
    QTest::newRow("leap month 1930") << QDate(1930, 7, 26) << "庚午年(马) 闰六月初一";
    QTest::newRow("leap month 1933") << QDate(1933, 6, 23) << "癸酉年(鸡) 闰五月初一";
    QTest::newRow("leap month 1936") << QDate(1936, 4, 21) << "丙子年(鼠) 闰三月初一";
    QTest::newRow("leap month 1938") << QDate(1938, 8, 25) << "戊寅年(虎) 闰七月初一";
    QTest::newRow("leap month 1941") << QDate(1941, 7, 24) << "辛巳年(蛇) 闰六月初一";
    QTest::newRow("leap month 1944") << QDate(1944, 5, 22) << "甲申年(猴) 闰四月初一";
    QTest::newRow("leap month 1947") << QDate(1947, 3, 23) << "丁亥年(猪) 闰二月初一";
    QTest::newRow("leap month 1949") << QDate(1949, 8, 24) << "己丑年(牛) 闰七月初一";
    QTest::newRow("leap month 1952") << QDate(1952, 6, 22) << "壬辰年(龙) 闰五月初一";
    QTest::newRow("leap month 1955") << QDate(1955, 4, 22) << "乙未年(羊) 闰三月初一";
    QTest::newRow("leap month 1957") << QDate(1957, 9, 24) << "丁酉年(鸡) 闰八月初一";
    QTest::newRow("leap month 1960") << QDate(1960, 7, 24) << "庚子年(鼠) 闰六月初一";
    QTest::newRow("leap month 1963") << QDate(1963, 5, 23) << "癸卯年(兔) 闰四月初一";
    QTest::newRow("leap month 1966") << QDate(1966, 4, 21) << "丙午年(马) 闰三月初一";
    QTest::newRow("leap month 1968") << QDate(1968, 8, 24) << "戊申年(猴) 闰七月初一";
    QTest::newRow("leap month 1971") << QDate(1971, 6, 23) << "辛亥年(猪) 闰五月初一";
    QTest::newRow("leap month 1974") << QDate(1974, 5, 22) << "甲寅年(虎) 闰四月初一";
    QTest::newRow("leap month 1976") << QDate(1976, 9, 24) << "丙辰年(龙) 闰八月初一";
    QTest::newRow("leap month 1979") << QDate(1979, 7, 24) << "己未年(羊) 闰六月初一";
    QTest::newRow("leap month 1982") << QDate(1982, 5, 23) << "壬戌年(狗) 闰四月初一";
    // The one leap tenth month in the list. With thirteen months from 2 February 1984 the year
    // lasts 384 days, which is why the New Year of 1985 comes as late as 20 February.
    QTest::newRow("leap month 1984") << QDate(1984, 11, 23) << "甲子年(鼠) 闰十月初一";
    QTest::newRow("leap month 1987") << QDate(1987, 7, 26) << "丁卯年(兔) 闰六月初一";
    QTest::newRow("leap month 1990") << QDate(1990, 6, 23) << "庚午年(马) 闰五月初一";
    QTest::newRow("leap month 1993") << QDate(1993, 4, 22) << "癸酉年(鸡) 闰三月初一";
    QTest::newRow("leap month 1995") << QDate(1995, 9, 25) << "乙亥年(猪) 闰八月初一";
    QTest::newRow("leap month 1998") << QDate(1998, 6, 24) << "戊寅年(虎) 闰五月初一";
    QTest::newRow("leap month 2001") << QDate(2001, 5, 23) << "辛巳年(蛇) 闰四月初一";
    QTest::newRow("leap month 2004") << QDate(2004, 3, 21) << "甲申年(猴) 闰二月初一";
    QTest::newRow("leap month 2006") << QDate(2006, 8, 24) << "丙戌年(狗) 闰七月初一";
    QTest::newRow("leap month 2009") << QDate(2009, 6, 23) << "己丑年(牛) 闰五月初一";
    QTest::newRow("leap month 2012") << QDate(2012, 5, 21) << "壬辰年(龙) 闰四月初一";
    QTest::newRow("leap month 2014") << QDate(2014, 10, 24) << "甲午年(马) 闰九月初一";
    QTest::newRow("leap month 2017") << QDate(2017, 7, 23) << "丁酉年(鸡) 闰六月初一";
    QTest::newRow("leap month 2020") << QDate(2020, 5, 23) << "庚子年(鼠) 闰四月初一";
    QTest::newRow("leap month 2023") << QDate(2023, 3, 22) << "癸卯年(兔) 闰二月初一";
    QTest::newRow("leap month 2025") << QDate(2025, 7, 25) << "乙巳年(蛇) 闰六月初一";
    QTest::newRow("leap month 2028") << QDate(2028, 6, 23) << "戊申年(猴) 闰五月初一";
    QTest::newRow("leap month 2031") << QDate(2031, 4, 22) << "辛亥年(猪) 闰三月初一";
    // The latest leap month in the list, both by its number and by its date. Its text uses the
    // name 冬月, so the row also fails if a leap month is printed by number.
    QTest::newRow("leap month 2033") << QDate(2033, 12, 22) << "癸丑年(牛) 闰冬月初一";
    QTest::newRow("leap month 2036") << QDate(2036, 7, 23) << "丙辰年(龙) 闰六月初一";
    QTest::newRow("leap month 2039") << QDate(2039, 6, 22) << "己未年(羊) 闰五月初一";
    QTest::newRow("leap month 2042") << QDate(2042, 3, 22) << "壬戌年(狗) 闰二月初一";
    QTest::newRow("leap month 2044") << QDate(2044, 8, 23) << "甲子年(鼠) 闰七月初一";
    QTest::newRow("leap month 2047") << QDate(2047, 6, 23) << "丁卯年(兔) 闰五月初一";
    QTest::newRow("leap month 2050") << QDate(2050, 4, 21) << "庚午年(马) 闰三月初一";
    QTest::newRow("leap month 2052") << QDate(2052, 9, 23) << "壬申年(猴) 闰八月初一";
    QTest::newRow("leap month 2055") << QDate(2055, 7, 24) << "乙亥年(猪) 闰六月初一";
    QTest::newRow("leap month 2058") << QDate(2058, 5, 22) << "戊寅年(虎) 闰四月初一";
    QTest::newRow("leap month 2061") << QDate(2061, 4, 20) << "辛巳年(蛇) 闰三月初一";
    QTest::newRow("leap month 2063") << QDate(2063, 8, 24) << "癸未年(羊) 闰七月初一";
    QTest::newRow("leap month 2066") << QDate(2066, 6, 23) << "丙戌年(狗) 闰五月初一";
    QTest::newRow("leap month 2069") << QDate(2069, 5, 21) << "己丑年(牛) 闰四月初一";
    QTest::newRow("leap month 2071") << QDate(2071, 9, 24) << "辛卯年(兔) 闰八月初一";
    QTest::newRow("leap month 2074") << QDate(2074, 7, 24) << "甲午年(马) 闰六月初一";
    QTest::newRow("leap month 2077") << QDate(2077, 5, 22) << "丁酉年(鸡) 闰四月初一";
    QTest::newRow("leap month 2080") << QDate(2080, 4, 20) << "庚子年(鼠) 闰三月初一";
    QTest::newRow("leap month 2082") << QDate(2082, 8, 24) << "壬寅年(虎) 闰七月初一";
    QTest::newRow("leap month 2085") << QDate(2085, 6, 22) << "乙巳年(蛇) 闰五月初一";
    QTest::newRow("leap month 2088") << QDate(2088, 5, 21) << "戊申年(猴) 闰四月初一";
    QTest::newRow("leap month 2090") << QDate(2090, 9, 24) << "庚戌年(狗) 闰八月初一";
    QTest::newRow("leap month 2093") << QDate(2093, 7, 23) << "癸丑年(牛) 闰六月初一";
    QTest::newRow("leap month 2096") << QDate(2096, 5, 22) << "丙辰年(龙) 闰四月初一";
    QTest::newRow("leap month 2099") << QDate(2099, 3, 22) << "己未年(羊) 闰二月初一";
    // From here the rows come in pairs that hold a month boundary from two sides. Here the leap
    // second month begins on 23 March and the third month ends with day 30 on 20 May. Between them
    // lie a month of 29 days and one of 30; exchanging the two lengths would leave 20 May as day
    // 29. Some dates appear above too, and the different tags keep the reports apart.
    QTest::newRow("misplaced before: 1917-03-23") << QDate(1917, 3, 23) << "丁巳年(蛇) 闰二月初一";
    QTest::newRow("misplaced before: 1917-05-20") << QDate(1917, 5, 20) << "丁巳年(蛇) 三月三十";
    QTest::newRow("misplaced before: 1922-06-25") << QDate(1922, 6, 25) << "壬戌年(狗) 闰五月初一";
    QTest::newRow("misplaced before: 1922-08-22") << QDate(1922, 8, 22) << "壬戌年(狗) 六月三十";
    QTest::newRow("misplaced before: 1933-07-22") << QDate(1933, 7, 22) << "癸酉年(鸡) 六月初一";
    QTest::newRow("misplaced before: 1933-08-20") << QDate(1933, 8, 20) << "癸酉年(鸡) 六月三十";
    QTest::newRow("misplaced before: 1954-02-03") << QDate(1954, 2, 3) << "甲午年(马) 正月初一";
    QTest::newRow("misplaced before: 1954-03-04") << QDate(1954, 3, 4) << "甲午年(马) 正月三十";
    QTest::newRow("misplaced before: 1955-02-22") << QDate(1955, 2, 22) << "乙未年(羊) 二月初一";
    QTest::newRow("misplaced before: 1955-03-23") << QDate(1955, 3, 23) << "乙未年(羊) 二月三十";
    QTest::newRow("misplaced before: 1987-07-26") << QDate(1987, 7, 26) << "丁卯年(兔) 闰六月初一";
    QTest::newRow("misplaced before: 1987-09-22") << QDate(1987, 9, 22) << "丁卯年(兔) 七月三十";
    // The first and thirtieth day of one month, which belongs to lunar year 1998 although both
    // dates are in 1999. The New Year row for 16 February 1999 follows directly on its last day.
    QTest::newRow("misplaced before: 1999-01-17") << QDate(1999, 1, 17) << "戊寅年(虎) 腊月初一";
    QTest::newRow("misplaced before: 1999-02-15") << QDate(1999, 2, 15) << "戊寅年(虎) 腊月三十";
    QTest::newRow("misplaced before: 2012-08-17") << QDate(2012, 8, 17) << "壬辰年(龙) 七月初一";
    QTest::newRow("misplaced before: 2012-09-15") << QDate(2012, 9, 15) << "壬辰年(龙) 七月三十";
    // Here both rows are last days. The ninth month ends with day 30 on 7 November, so the tenth
    // begins on the 8th and its 29 days end on 6 December. If the tenth month began a day early,
    // both rows would fail.
    QTest::newRow("misplaced before: 2018-11-07") << QDate(2018, 11, 7) << "戊戌年(狗) 九月三十";
    QTest::newRow("misplaced before: 2018-12-06") << QDate(2018, 12, 6) << "戊戌年(狗) 十月廿九";
    QTest::newRow("misplaced before: 2027-02-06") << QDate(2027, 2, 6) << "丁未年(羊) 正月初一";
    QTest::newRow("misplaced before: 2027-03-07") << QDate(2027, 3, 7) << "丁未年(羊) 正月三十";
    // The last day of the old year, next to the New Year row for 3 February 2030. The first month
    // then has 29 days and ends on 3 March, as the following row says.
    QTest::newRow("misplaced before: 2030-02-02") << QDate(2030, 2, 2) << "己酉年(鸡) 腊月三十";
    QTest::newRow("misplaced before: 2030-03-03") << QDate(2030, 3, 3) << "庚戌年(狗) 正月廿九";
    QTest::newRow("misplaced before: 2070-03-12") << QDate(2070, 3, 12) << "庚寅年(虎) 二月初一";
    QTest::newRow("misplaced before: 2070-04-10") << QDate(2070, 4, 10) << "庚寅年(虎) 二月三十";
    QTest::newRow("misplaced before: 2097-08-07") << QDate(2097, 8, 7) << "丁巳年(蛇) 六月三十";
    QTest::newRow("misplaced before: 2097-09-05") << QDate(2097, 9, 5) << "丁巳年(蛇) 七月廿九";
}

void TestLunarDate::knownDates()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    const std::optional<LunarDate> lunar = ToLunarDate(date.year(), date.month(), date.day());
    QVERIFY(lunar);
    QCOMPARE(lunarDateText(*lunar), text);
    // The day before a month's first day closes the previous month.
    if (lunar->Day == 1 && date > QDate(1901, 2, 19)) {
        // The first day of the table is left out above because the day before it has no lunar date
        // and the check for one would fail. For the other first days, the day before must be 29 or
        // 30; a smaller number would mean that the previous month was broken off, even if the date
        // itself is right.
        const QDate before = date.addDays(-1);
        const std::optional<LunarDate> last = ToLunarDate(before.year(), before.month(), before.day());
        QVERIFY(last);
        QVERIFY2(last->Day == 29 || last->Day == 30, qPrintable(before.toString(Qt::ISODate)));
    }
}

// Compares each day only with the one before it, so it needs no list of expected dates. It can't
// tell whether the whole calendar is shifted, which is what the known dates are for; together they
// fix both the position and the continuity.
void TestLunarDate::everyDayFollowsThePrevious()
{
    // Unpacking must give a calendar without holes: within a month the days
    // count up, a month has 29 or 30 days, a leap month repeats the number
    // of the month before it and the year has 12 or 13 months.
    std::optional<LunarDate> previous;
    // Counts the months of the current lunar year, a leap month included. It goes up at each first
    // day of a month and is judged when the next year begins. In 2020 it reaches 4 with the fourth
    // month, 5 with the leap fourth and 13 with the twelfth.
    int monthsInYear = 0;
    // Walks by Gregorian days, so 29 February is passed like any other day. Both ends are
    // included: the first date is the first lunar New Year of the table and the last one is the
    // final date that converts.
    for (QDate date(1901, 2, 19); date <= QDate(2099, 12, 31); date = date.addDays(1)) {
        const std::optional<LunarDate> lunar = ToLunarDate(date.year(), date.month(), date.day());
        // Serves as the failure message. There are no data rows here, so without it a failure in
        // one of these checks would not tell which day was wrong.
        const QString where = date.toString(Qt::ISODate);
        QVERIFY2(lunar, qPrintable(where));
        // Only the first day has no predecessor. It must open a month, otherwise the count of
        // months would start in the middle of one.
        if (!previous) {
            QCOMPARE(lunar->Day, 1);
            monthsInYear = 1;
        } else if (lunar->Day == 1) {
            QVERIFY2(previous->Day == 29 || previous->Day == 30, qPrintable(where));
            // Tested before the month number, because a leap month repeats the number of the month
            // before it: a leap first month would otherwise be taken for the start of a new year.
            // The second half of the condition rules out two leap months in a row.
            if (lunar->IsLeapMonth) {
                QVERIFY2(lunar->Month == previous->Month && !previous->IsLeapMonth, qPrintable(where));
                ++monthsInYear;
            } else if (lunar->Month == 1) {
                // Judges the year that has just ended, so the count is checked before it is set
                // back to 1 for the month beginning now. The year number must rise by exactly one.
                // The last lunar year is still running when the loop ends, so its count is not
                // compared.
                QVERIFY2(monthsInYear == 12 || monthsInYear == 13, qPrintable(where));
                QCOMPARE(lunar->Year, previous->Year + 1);
                monthsInYear = 1;
            } else {
                // Also holds right after a leap month, since that carries the number of the month
                // it repeats: in 2033 the months run 11, leap 11, 12, and the last step is again
                // one up.
                QVERIFY2(lunar->Month == previous->Month + 1, qPrintable(where));
                ++monthsInYear;
            }
        } else {
            // Inside a month only the day may change. Checking the leap mark as well catches a
            // month that turns into its leap twin halfway, which the month number would not show
            // because both have the same one.
            QVERIFY2(lunar->Day == previous->Day + 1 && lunar->Month == previous->Month &&
                         lunar->IsLeapMonth == previous->IsLeapMonth,
                     qPrintable(where));
        }
        // Set after all the checks, so that they compare with yesterday; from the second day on it
        // is never empty.
        previous = lunar;
    }
}

QTEST_GUILESS_MAIN(TestLunarDate)
#include "tst_lunar_date.moc"
