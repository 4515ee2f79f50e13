// The status bar's date with weekday and lunar date.

#include "client/common/lunar_date.h"

#include <QTest>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

using namespace common;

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
    void everyDayAgreesWithIcu();
};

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
    QCOMPARE(uint(LunarYearTable[year - LunarFirstYear]), entry);
}

void TestLunarDate::statusText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("lunar New Year 2016")
        << QDate(2016, 2, 8) << "今天是：2016-02-08 星期一 丙申年(猴) 正月初一";
    QTest::newRow("the day before, a Sunday")
        << QDate(2016, 2, 7) << "今天是：2016-02-07 星期天 乙未年(羊) 腊月廿九";
    QTest::newRow("first day of the table")
        << QDate(1901, 2, 19) << "今天是：1901-02-19 星期二 辛丑年(牛) 正月初一";
    QTest::newRow("last day of the table")
        << QDate(2099, 12, 31) << "今天是：2099-12-31 星期四 己未年(羊) 冬月二十";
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
    QTest::newRow("ordinary fourth month of a leap-4 year") << QDate(2020, 4, 23) << "庚子年(鼠) 四月初一";
    QTest::newRow("first day of the leap month") << QDate(2020, 5, 23) << "庚子年(鼠) 闰四月初一";
    QTest::newRow("last day of the leap month") << QDate(2020, 6, 20) << "庚子年(鼠) 闰四月廿九";
    QTest::newRow("month after the leap month") << QDate(2020, 6, 21) << "庚子年(鼠) 五月初一";
    QTest::newRow("January before the New Year") << QDate(2021, 1, 1) << "庚子年(鼠) 冬月十八";
    QTest::newRow("leap eleventh month of 2033") << QDate(2033, 12, 22) << "癸丑年(牛) 闰冬月初一";
    QTest::newRow("twelfth month after the leap eleventh") << QDate(2034, 1, 20) << "癸丑年(牛) 腊月初一";
    QTest::newRow("thirtieth day") << QDate(2016, 3, 8) << "丙申年(猴) 正月三十";
}

void TestLunarDate::lunarText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    const std::optional<LunarDate> lunar = ToLunarDate(date.year(), date.month(), date.day());
    QVERIFY(lunar);
    QCOMPARE(lunarDateText(*lunar), text);
}

void TestLunarDate::outsideTheTable_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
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

void TestLunarDate::everyDayAgreesWithIcu()
{
    // The table packs what ICU's Chinese calendar says; unpacking it must
    // give ICU's answer for every day it covers. Within a month the days only
    // count up, so it is enough to walk every day for that and to ask ICU
    // about the first and the last day of each month.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> chinese(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone("GMT+08:00"), icu::Locale("zh_CN@calendar=chinese"), status));
    QVERIFY(U_SUCCESS(status));
    const auto icuDate = [&](const QDate& date) {
        const qint64 eightHours = 8 * 3600 * 1000LL;
        chinese->setTime(UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() - eightHours),
                         status);
        LunarDate lunar;
        lunar.Month = chinese->get(UCAL_MONTH, status) + 1;
        lunar.Day = chinese->get(UCAL_DATE, status);
        lunar.IsLeapMonth = chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
        return lunar;
    };
    const auto same = [](const LunarDate& a, const LunarDate& b) {
        return a.Month == b.Month && a.Day == b.Day && a.IsLeapMonth == b.IsLeapMonth;
    };
    const auto describe = [](const QDate& date, const LunarDate& ours, const LunarDate& icu) {
        return QStringLiteral("%1: table %2%3-%4, ICU %5%6-%7")
            .arg(date.toString(Qt::ISODate), ours.IsLeapMonth ? "leap " : "")
            .arg(ours.Month)
            .arg(ours.Day)
            .arg(icu.IsLeapMonth ? "leap " : "")
            .arg(icu.Month)
            .arg(icu.Day);
    };

    std::optional<LunarDate> previous;
    int months = 0;
    for (QDate date(1901, 2, 19); date <= QDate(2099, 12, 31); date = date.addDays(1)) {
        const std::optional<LunarDate> lunar = ToLunarDate(date.year(), date.month(), date.day());
        QVERIFY2(lunar, qPrintable(date.toString(Qt::ISODate)));
        if (lunar->Day == 1) {
            ++months;
            const LunarDate icu = icuDate(date);
            QVERIFY2(same(*lunar, icu), qPrintable(describe(date, *lunar, icu)));
            if (previous) {
                const QDate lastDay = date.addDays(-1);
                const LunarDate icuLast = icuDate(lastDay);
                QVERIFY2(same(*previous, icuLast), qPrintable(describe(lastDay, *previous, icuLast)));
                QVERIFY(previous->Day == 29 || previous->Day == 30);
            }
        } else {
            QVERIFY(previous);
            QVERIFY2(lunar->Day == previous->Day + 1 && lunar->Month == previous->Month &&
                         lunar->IsLeapMonth == previous->IsLeapMonth,
                     qPrintable(date.toString(Qt::ISODate)));
        }
        previous = lunar;
    }
    QVERIFY(U_SUCCESS(status));
    QVERIFY(months > 2400);
}

QTEST_GUILESS_MAIN(TestLunarDate)
#include "tst_lunar_date.moc"
