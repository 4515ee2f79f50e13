// XT_Warndata: payments and move-outs due within the account set's days
// ahead (overdue included), the deposits held by the receipts that stand,
// and birthdays by the reminder list's rule, around the boundaries of the
// days ahead, across the new year and on 29 February.

#include "server/methods/warn_data.h"
#include "server/server_fixture.h"

using namespace servertest;

// Two pure rules are checked against fixed dates, then the whole XT_Warndata call against rows
// dated relative to the current day. initTestCase_data() supplies global rows, so Qt repeats the
// test functions for the stores that addStoreRows() lists. Only counters() touches the database:
// it fills the store through fixture(), writes the three days-ahead settings and compares the
// reply as four strings, in the order payments, move-outs, deposits, birthdays.
class TestWarnData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void reminderDue_data();
    void reminderDue();
    void birthdayDue_data();
    void birthdayDue();
    void counters_data();
    void counters();

private:
    store::Store& db() { return m_servers.db(); }
    void fixture();

    Servers m_servers;
    // Names of the stores that already hold the fixture rows. Without it the five rows of
    // counters() would insert the units again and the counts would grow.
    std::set<QString> m_filled;
};

void TestWarnData::reminderDue_data()
{
    QTest::addColumn<int>("daysAway");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<bool>("due");
    QTest::newRow("overdue") << -10 << 3 << true;
    QTest::newRow("today") << 0 << 3 << true;
    QTest::newRow("last day ahead") << 3 << 3 << true;
    QTest::newRow("one day beyond") << 4 << 3 << false;
    QTest::newRow("ahead 0, today") << 0 << 0 << true;
    QTest::newRow("ahead 0, tomorrow") << 1 << 0 << false;
    // The limit is today plus ahead, so with -1 it is yesterday: a date of yesterday still counts
    // and today does not.
    QTest::newRow("negative ahead, overdue") << -1 << -1 << true;
    QTest::newRow("negative ahead, today") << 0 << -1 << false;
}

void TestWarnData::reminderDue()
{
    QFETCH(int, daysAway);
    QFETCH(int, ahead);
    QFETCH(bool, due);
    // A fixed day keeps the rule independent of the clock; -10 gives 24 February 2024, across a
    // leap day.
    const QDate today(2024, 3, 5);
    QCOMPARE(server::methods::reminderDue(today.addDays(daysAway), today, ahead), due);
}

void TestWarnData::birthdayDue_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("birthday");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<bool>("due");
    const QDate dec30(2024, 12, 30);
    QTest::newRow("30 Dec, today") << dec30 << QDate(1990, 12, 30) << 5 << true;
    // Five days on from 30 December is 4 January, so the birthday has to be looked for in the next
    // year as well.
    QTest::newRow("30 Dec, 4 Jan is within 5 days") << dec30 << QDate(1990, 1, 4) << 5 << true;
    QTest::newRow("30 Dec, 5 Jan is not") << dec30 << QDate(1990, 1, 5) << 5 << false;
    QTest::newRow("30 Dec, yesterday is not") << dec30 << QDate(1990, 12, 29) << 5 << false;
    // 2025 has no 29 February, so the birthday counts on the 28th, one day after the 27th.
    QTest::newRow("29 Feb on 28 Feb of a common year")
        << QDate(2025, 2, 27) << QDate(2000, 2, 29) << 1 << true;
    QTest::newRow("29 Feb in a leap year") << QDate(2024, 2, 28) << QDate(2000, 2, 29) << 1 << true;
    QTest::newRow("ahead 0 is today only") << QDate(2024, 6, 1) << QDate(1980, 6, 2) << 0 << false;
    QTest::newRow("negative ahead lists none") << QDate(2024, 6, 1) << QDate(1980, 6, 1) << -1 << false;
}

void TestWarnData::birthdayDue()
{
    QFETCH(QDate, today);
    QFETCH(QDate, birthday);
    QFETCH(int, ahead);
    QFETCH(bool, due);
    QCOMPARE(server::methods::birthdayDue(birthday, today, ahead), due);
}

void TestWarnData::fixture()
{
    if (m_filled.count(m_servers.currentStore()))
        return;
    m_filled.insert(m_servers.currentStore());
    const bool pg = m_servers.currentStore() == QLatin1String("postgresql");
    const QDate today = QDate::currentDate();
    // Days are added before years, so date(3, -28) is the day three days ahead, moved 28 years
    // back. INT_MIN asks for a null value. PostgreSQL gets a real date, other stores get text with
    // a midnight time.
    auto date = [&](int days, int years = 0) -> QVariant {
        if (days == INT_MIN)
            return QVariant(QMetaType::fromType<QString>());
        const QDate d = today.addDays(days).addYears(years);
        return pg ? QVariant(d) : QVariant(d.toString(Qt::ISODate) + " 00:00:00");
    };
    const QString unit =
        "INSERT INTO aa_company (tablecode, name, namecode, nextdate, outdate, birthday, useflag) "
        "VALUES (?, '单位', '', ?, ?, ?, ?)";
    // Birthdays 28 years back keep 29 February where today has it.
    execAll(db(),
            {{unit, {"W1", date(3), date(7), date(0, -28), false}},
             {unit, {"W2", date(4), date(8), date(3, -28), false}},
             {unit, {"W3", date(-10), date(INT_MIN), date(4, -28), false}},
             {unit, {"W4", date(0), date(INT_MIN), date(INT_MIN), false}},
             {unit, {"W5", date(0), date(0), date(0, -28), true}}, // moved out: never listed
             {unit, {"W6", date(INT_MIN), date(INT_MIN), date(INT_MIN), false}},
             {"INSERT INTO ss_sale (billcode, adrname, yj_amt, billstate) VALUES ('D1', 'x', 1500, 0)", {}},
             {"INSERT INTO ss_sale (billcode, adrname, yj_amt, billstate) VALUES ('D2', 'x', 500.5, 1)", {}},
             {"INSERT INTO ss_sale (billcode, adrname, yj_amt, billstate, useflag) VALUES ('D3', 'x', -200, "
              "1, ?)",
              {true}},
             {"INSERT INTO ss_sale (billcode, adrname, yj_amt, billstate) VALUES ('D4', 'x', 999, 2)", {}}});
}

void TestWarnData::counters_data()
{
    QTest::addColumn<QString>("jfahead");
    QTest::addColumn<QString>("fzahead");
    QTest::addColumn<QString>("srahead");
    QTest::addColumn<QStringList>("expected");
    // The deposits are 1500 + 500.5 - 200 = 1800.5; D4 with billstate 2 is left out. The sum is
    // the same in the other rows because it does not depend on the days ahead.
    QTest::newRow("the seeded days ahead") << "3"
                                           << "7"
                                           << "3" << QStringList{"3", "1", "1800.5", "2"};
    QTest::newRow("one day more") << "4"
                                  << "8"
                                  << "4" << QStringList{"4", "2", "1800.5", "3"};
    QTest::newRow("today only") << "0"
                                << "0"
                                << "0" << QStringList{"2", "0", "1800.5", "1"};
    // "3.5" is not cut to 3: that would give two birthdays, and 0 gives one.
    QTest::newRow("not a number counts as 0") << "x"
                                              << ""
                                              << "3.5" << QStringList{"2", "0", "1800.5", "1"};
    QTest::newRow("negative: overdue only") << "-1"
                                            << "-1"
                                            << "-1" << QStringList{"1", "0", "1800.5", "0"};
}

void TestWarnData::counters()
{
    QFETCH(QString, jfahead);
    QFETCH(QString, fzahead);
    QFETCH(QString, srahead);
    QFETCH(QStringList, expected);
    fixture();
    // The settings stay in the store between rows, so all three are written for each one. An
    // UPDATE changes nothing where the key is absent, so the call relies on the seeded settings.
    execAll(db(), {{"UPDATE xt_accountset SET cfgvalues = ? WHERE cfgkey = 'jfahead'", {jfahead}},
                   {"UPDATE xt_accountset SET cfgvalues = ? WHERE cfgkey = 'fzahead'", {fzahead}},
                   {"UPDATE xt_accountset SET cfgvalues = ? WHERE cfgkey = 'srahead'", {srahead}}});
    const RpcReply r = m_servers.adminClient().call("XT_Warndata");
    QCOMPARE(r.strings(), expected);
}

QTEST_GUILESS_MAIN(TestWarnData)
#include "tst_warn_data.moc"
