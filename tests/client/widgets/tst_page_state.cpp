// The paging rules every list shares: where each button leads, when a new
// read is needed, which buttons may be pressed, and the row numbers.
#include "client/widgets/page_state.h"

#include <QtTest>

using widgets::PageState;

namespace {

// "首页" ... as the five buttons read: first, prior, next, last, all as 0/1.
QString buttonText(const PageState& s)
{
    const PageState::Buttons b = s.buttons();
    QString t;
    // The order of this list fixes the order of the digits the test rows expect: "11001" means
    // first, prior and all can be pressed, next and last cannot.
    for (bool on : {b.first, b.prior, b.next, b.last, b.all})
        t += on ? QLatin1Char('1') : QLatin1Char('0');
    return t;
}

// Runs the moves over a list of `pages` pages (as the server would count
// them after each read) and returns whether the last move asked for a read.
bool run(PageState& s, const QStringList& moves, int pages)
{
    // Each run starts on page 1 in paged mode with its count already reported, so the moves begin
    // from a list that has been read once.
    s.set(1, PageState::Mode::Paged);
    s.loaded(pages);
    // Stands for that opening read, so a row with an empty move list expects true.
    bool read = true;
    for (const QString& m : moves) {
        // Words other than the four tested fall through to all(), so a misspelt move in a row
        // would switch to all rows instead of failing.
        read = m == "first"   ? s.first()
               : m == "prior" ? s.prior()
               : m == "next"  ? s.next()
               : m == "last"  ? s.last()
                              : s.all();
        // The count is reported only after a move that asked for a read; a refused move must leave
        // the state as it was.
        if (read)
            s.loaded(pages);
    }
    return read;
}

} // namespace

class TestPageState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void moves_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<int>("page");
        // 1 while paging, 0 while all rows show.
        QTest::addColumn<int>("queryMode");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("buttons");

        QTest::newRow("first page of seven") << 7 << QStringList{} << 1 << 1 << true << "00111";
        QTest::newRow("next") << 7 << QStringList{"next"} << 2 << 1 << true << "11111";
        QTest::newRow("next then prior") << 7 << QStringList{"next", "prior"} << 1 << 1 << true << "00111";
        QTest::newRow("last") << 7 << QStringList{"last"} << 7 << 1 << true << "11001";
        QTest::newRow("next onto the last page")
            << 7 << QStringList{"next", "next", "next", "next", "next", "next"} << 7 << 1 << true << "11001";
        QTest::newRow("next past the last page stays")
            << 7 << QStringList{"last", "next"} << 7 << 1 << false << "11001";
        QTest::newRow("prior on page 1 stays") << 7 << QStringList{"prior"} << 1 << 1 << false << "00111";
        QTest::newRow("first after last") << 7 << QStringList{"last", "first"} << 1 << 1 << true << "00111";
        // first() asks for a read even where it stands, unlike prior(), which refuses on page 1.
        QTest::newRow("first on page 1 reads again")
            << 7 << QStringList{"first"} << 1 << 1 << true << "00111";
        QTest::newRow("all rows") << 7 << QStringList{"all"} << 1 << 0 << true << "00000";
        QTest::newRow("paging moves do nothing while all rows show")
            << 7 << QStringList{"all", "next"} << 1 << 0 << false << "00000";
        // first() leads back to paging although its button reads 0 while all rows show.
        QTest::newRow("first after all pages again")
            << 7 << QStringList{"all", "first"} << 1 << 1 << true << "00111";
        QTest::newRow("one page") << 1 << QStringList{} << 1 << 1 << true << "00000";
        QTest::newRow("last of one page stays on it")
            << 1 << QStringList{"last"} << 1 << 1 << true << "00000";
        // With no pages at all the page number is still 1, not 0.
        QTest::newRow("empty list") << 0 << QStringList{} << 1 << 1 << true << "00000";
        QTest::newRow("last of an empty list reads nothing")
            << 0 << QStringList{"last"} << 1 << 1 << false << "00000";
        QTest::newRow("next in an empty list stays")
            << 0 << QStringList{"next"} << 1 << 1 << false << "00000";
    }

    void moves()
    {
        QFETCH(int, pages);
        QFETCH(QStringList, moves);
        QFETCH(int, page);
        QFETCH(int, queryMode);
        QFETCH(bool, read);
        QFETCH(QString, buttons);
        PageState s;
        // Must come before the other checks, which look at the state the moves leave in s.
        QCOMPARE(run(s, moves, pages), read);
        QCOMPARE(s.page(), page);
        QCOMPARE(s.queryMode(), queryMode);
        QCOMPARE(buttonText(s), buttons);
        // While all rows show, the count reads 0 even though run() reported the real number of
        // pages, 7 in those rows.
        QCOMPARE(s.pageCount(), queryMode == 1 ? pages : 0);
    }

    void pageCountShrinks()
    {
        // Rows deleted elsewhere: on page 3 the next read counts only two pages.
        PageState s;
        s.set(3, PageState::Mode::Paged);
        // The page stays at 3, beyond the new count of 2: prior() below then lands on 2, where a
        // page pulled back to 2 here would have led to 1.
        s.loaded(2);
        QCOMPARE(buttonText(s), QString("11001"));
        QVERIFY(!s.next());
        QVERIFY(s.prior());
        QCOMPARE(s.page(), 2);
    }

    void rowNumbers_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("number");
        QTest::newRow("first row of page 1") << 1 << 1 << 0 << 1;
        // Two full pages of 20 come before it: (3 - 1) * 20 + 3 + 1 = 44.
        QTest::newRow("fourth row of page 3") << 3 << 1 << 3 << 44;
        // Index 129 lies far beyond one page of 20, yet the number is simply 129 + 1.
        QTest::newRow("all rows count from 1") << 1 << 0 << 129 << 130;
    }

    void rowNumbers()
    {
        QFETCH(int, page);
        QFETCH(int, mode);
        QFETCH(int, index);
        QFETCH(int, number);
        PageState s;
        // No loaded() call follows, so row numbers must not depend on a page count.
        s.set(page, mode == 1 ? PageState::Mode::Paged : PageState::Mode::All);
        QCOMPARE(s.rowNumber(index, 20), number);
    }
};

// Runs without an application object, so the code tested here must not come to need widgets or an
// event loop.
QTEST_APPLESS_MAIN(TestPageState)
#include "tst_page_state.moc"
