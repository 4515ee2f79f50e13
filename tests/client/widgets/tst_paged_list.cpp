// The shared paged list and batch runner against a real server with 130
// generated rooms (7 pages of 20): paging, status panels, ticks, sorting,
// colours, export, and batches with refusals and removals.
#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/payers/reminder_lists.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/paged_list_fixture.h"
#include "client/widgets/progress_probe.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/hinted_messages.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"
#include "support/save_file_recorder.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <stdexcept>

using widgets::TPagedList;
using widgets::TPagedListView;

namespace {

// The conditions in most tests read like 'P%', so rooms made under another prefix, as the footer
// tests do, never enter these lists and the total of 130 holds.
const QString kPrefix = QStringLiteral("P");
// 130 rooms at 20 a page make six full pages and a seventh with 10 rows that starts at room 121.
// The expected totals, pages and room codes below follow from this number.
constexpr int kRooms = 130;

// The one set of options shared by openList() and the tests that build their own list. Ordering by
// adrid puts the rooms in the order they were added, so row i of page 1 is room i + 1.
widgets::PagedListOptions roomOptions()
{
    widgets::PagedListOptions o;
    o.gridName = QStringLiteral("房间目录查询主表");
    o.table = QStringLiteral("aa_adr a");
    o.order = QStringLiteral("adrid asc");
    // These names lead the field list in this order, ahead of the shown columns. tablecode is also
    // a shown column, so it is asked for twice: once for hiddenValue() and once for display.
    o.hiddenFields = {{QStringLiteral("adrid"), widgets::HiddenField::Integer},
                      {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                      {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    o.redFlagField = QStringLiteral("useflag");
    return o;
}

// Reads one panel of the status bar: 0 total records, 1 total pages, 2 current page, 3 current
// row, 4 ticked rows.
QString panel(TPagedList& list, int i)
{
    return list.StatusBar1->panelText(i);
}

} // namespace

// The session and the 130 rooms are made once and shared, while each test opens its own list.
// Tests on the P rooms must not delete them on the server: the batch tests only take rows out of
// the view, and the one test that really deletes adds rooms of its own.
class TestPagedList : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // The adrid values of the P rooms in the order they were added; the first one is compared with
    // the hidden adrid of row 0.
    QVector<int> m_ids;
    // Goes up once per data row of footerFollowsRowChanges and gives each its own room prefix,
    // because rooms added by an earlier data row are still on the server.
    int m_footerLists = 0;

    // Gives a shown list standing on page 1 of the P rooms. The columns are set up before the
    // load, since the fields asked from the server come from them. The caller owns the list, which
    // goes at the end of the test.
    std::unique_ptr<TPagedList> openList()
    {
        auto list = std::make_unique<TPagedList>(roomOptions());
        list->initListColumns();
        list->resize(900, 600);
        list->show();
        list->loadFirstPage(QStringLiteral("a.tablecode like 'P%'"));
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        // Must be set before a list loads: 7 pages, room 21 at the top of page 2 and current row
        // 44 all rest on 20 rows a page.
        PageSize = 20;
        m_ids = listfixture::addRooms(*m_session, kPrefix, kRooms);
        QCOMPARE(m_ids.size(), kRooms);
    }

    // Direction 0 is the first click and means opposite things for the two kinds of column: text
    // runs from Z to A, numbers from small to large. Direction 1 turns both round.
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("asText");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("expected"); // sign: negative puts a first

        QTest::newRow("text first click runs Z to A") << "B"
                                                      << "A" << true << 0 << -1;
        QTest::newRow("text other direction runs A to Z") << "B"
                                                          << "A" << true << 1 << 1;
        QTest::newRow("letters compare without case") << "abc"
                                                      << "ABC" << true << 0 << 0;
        // The first click puts larger text first, so ABC comes before its own beginning AB, and
        // the result for AB against ABC is positive.
        QTest::newRow("shorter text is smaller") << "AB"
                                                 << "ABC" << true << 0 << 1;
        QTest::newRow("numbers first click run small to large") << "9"
                                                                << "10" << false << 0 << -1;
        QTest::newRow("numbers other direction") << "9"
                                                 << "10" << false << 1 << 1;
        // The two values differ by 0.00001, which is under the limit of 0.0001, so neither goes
        // first.
        QTest::newRow("closer than 0.0001 is equal") << "1.00001"
                                                     << "1.00002" << false << 0 << 0;
        // An empty cell is not read as zero: zero would come after -5 in this direction, yet the
        // empty cell is expected before it.
        QTest::newRow("no number sorts below numbers") << ""
                                                       << "-5" << false << 0 << -1;
        QTest::newRow("no number below numbers, reversed") << "x"
                                                           << "3" << false << 1 << 1;
        // When neither cell holds a number, direction 0 puts a before b. That is the reverse of a
        // text column, where the first click would put b first.
        QTest::newRow("no numbers keep text order") << "a"
                                                    << "b" << false << 0 << -1;
    }

    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, asText);
        QFETCH(int, direction);
        QFETCH(int, expected);
        const int r = widgets::CompareListCells(a, b, asText, direction);
        // Only the sign is compared, so CompareListCells is free to return any size of number.
        QCOMPARE(r < 0 ? -1 : (r > 0 ? 1 : 0), expected);
    }

    // A row the list cannot show is told in a box that the busy hint does
    // not cover: the hint is gone first.
    void busyHintIsGoneBeforeAMessage()
    {
        bool hintShown = false;
        // Both callbacks write to a local of this test, so the hint has to be taken out again
        // before the test returns.
        widgets::SetListBusyHint({[&] { hintShown = true; }, [&] { hintShown = false; }});
        QList<bool> shownAtMessage;
        // Stands in for the message box: it notes whether the hint was up at the moment of the
        // message and answers Ok at once, so nothing waits for an operator.
        const ui::MessageHandler previous = ui::setMessageHandler([&](const ui::MessageRequest&) {
            shownAtMessage << hintShown;
            return ui::Answer::Ok;
        });
        widgets::PagedListOptions o;
        o.table = QStringLiteral("aa_adr a");
        o.order = QStringLiteral("adrid asc");
        o.fixedColumns = {{QStringLiteral("tablecode"), QStringLiteral("房间编号"), 80, 0},
                          {QStringLiteral("name"), QStringLiteral("房间地址"), 120, 0}};
        o.hiddenFields = {{QStringLiteral("adrid"), widgets::HiddenField::Integer}};
        // The name column is shown but its field is not asked for, so the loaded rows cannot be
        // filled and the list has to report it.
        o.fixedFieldList = QStringLiteral("adrid,tablecode"); // no name
        TPagedList list(o);
        list.initListColumns();
        list.show();
        list.loadFirstPage(QStringLiteral("a.tablecode like 'P%'"));
        // The handler and the hint are put back before the checks. A failing QCOMPARE returns from
        // the test at once and would leave callbacks that refer to locals that are gone.
        ui::setMessageHandler(previous);
        widgets::SetListBusyHint({});
        // One entry means one message for the whole load, although many rooms match the condition.
        QCOMPARE(shownAtMessage, QList<bool>{false});
        QVERIFY(!hintShown);
    }

    // A read the server does not answer leaves no rows behind that would
    // pass for its result: the list is empty, the operator is told once the
    // hint is gone, and the query stays for the next try.
    void failedReadEmptiesTheList_data()
    {
        // Each word picks one way of reading in the test below; "lines" reads into a separate view
        // instead of the list itself.
        QTest::addColumn<QString>("read");
        QTest::newRow("the same page again (F5)") << "same";
        QTest::newRow("next page") << "next";
        QTest::newRow("all rows") << "all";
        QTest::newRow("a new condition") << "condition";
        QTest::newRow("lines below a list") << "lines";
    }

    void failedReadEmptiesTheList()
    {
        QFETCH(QString, read);
        const QString condition = QStringLiteral("a.tablecode like 'P00%'");
        auto list = openList();
        // A view without paging or status bar. It borrows the columns and the field list of the
        // open list, and loadAllRows() brings all 130 rooms at once instead of a page.
        TPagedListView lines;
        lines.setColumns(list->ListView1->columnCfgs());
        QVERIFY(lines.loadAllRows(QStringLiteral("aa_adr a"), list->fieldList(), QStringLiteral("adrid asc"),
                                  QStringLiteral("a.tablecode like 'P%'")));
        QCOMPARE(lines.rowCount(), kRooms);
        // Made after openList(), so the successful first load is not counted and the expected
        // count of 1 is the failed read alone.
        QSignalSpy loaded(list.get(), &TPagedList::pageLoaded);
        // Held by pointer so that the recording can be ended before the server comes back. What it
        // noted is copied out first, because reset() destroys it.
        auto told = std::make_unique<testsupport::HintedMessages>();
        // Both views are filled by now, so rows that are gone afterwards were removed by the
        // failed read.
        m_session->server().stop();
        if (read == "same")
            list->loadPage();
        else if (read == "next")
            list->SpBtNextClick();
        else if (read == "all")
            list->SpBtAllClick();
        else if (read == "condition")
            list->loadFirstPage(condition);
        else
            lines.loadAllRows(QStringLiteral("aa_adr a"), list->fieldList(), QStringLiteral("adrid asc"),
                              QStringLiteral("a.tablecode like 'P%'"));
        const QStringList texts = told->texts;
        const QList<bool> hintShownAt = told->hintShownAt;
        told.reset();
        // The server is started and the login repeated before the results are compared. A failing
        // check leaves the test at once, and the tests after it need a working session.
        QVERIFY(m_session->server().start());
        QVERIFY(m_session->loginAsAdministrator());

        QCOMPARE(texts, QStringList{widgets::kQueryFailedText});
        QCOMPARE(hintShownAt, QList<bool>{false});
        // The failed read empties only the view it was meant for; the list keeps the 20 rows of
        // its page.
        if (read == "lines") {
            QCOMPARE(lines.rowCount(), 0);
            QCOMPARE(list->ListView1->rowCount(), 20);
            return;
        }
        QCOMPARE(list->ListView1->rowCount(), 0);
        // pageLoaded is sent for a failed read too, and just once, so whoever listens hears that
        // the rows have changed.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(panel(*list, 3), QStringLiteral("当前行：0"));
        // The counts go with the rows.
        QCOMPARE(panel(*list, 0), QStringLiteral("总记录：0"));
        QCOMPARE(panel(*list, 1), QStringLiteral("总页数：0"));
        QCOMPARE(panel(*list, 2), QStringLiteral("当前页：0"));
        // The query the operator set is the one the next load asks.
        if (read == "condition")
            QCOMPARE(list->listCondition(), condition);
        list->loadPage();
        // The retry keeps what was asked for when the read failed. After "next" the list is on
        // page 2 and starts at room 21; after "all" it brings 130 rows; the other cases give 20
        // rows from room 1.
        QCOMPARE(list->ListView1->rowCount(), read == "all" ? kRooms : 20);
        QCOMPARE(list->ListView1->row(0)->text(0), listfixture::roomCode(kPrefix, read == "next" ? 21 : 1));
        QVERIFY(panel(*list, 0) != QStringLiteral("总记录：0"));
    }

    // Hidden fields are in the query but are no columns of the view: tablecode is second in the
    // field list, yet the shown column 0 is the tablecode of the layout.
    void columnsComeFromTheLayout()
    {
        auto list = openList();
        QVERIFY(list->fieldList().startsWith(QStringLiteral("adrid,tablecode,useflag,tablecode,name")));
        QVERIFY(list->ListView1->columnCount() > 3);
        QCOMPARE(list->ListView1->headerItem()->text(0), QStringLiteral("房间编号"));
        QCOMPARE(list->ListView1->columnCfgs().at(0).colname, QStringLiteral("tablecode"));
    }

    // 130 rooms divided by 20 give 6.5, rounded up to 7 pages. On page 1 there is nothing to go
    // back to, so First and Prior are off while the other three buttons are on.
    void firstPage()
    {
        auto list = openList();
        QCOMPARE(list->ListView1->rowCount(), 20);
        QCOMPARE(panel(*list, 0), QStringLiteral("总记录：130"));
        QCOMPARE(panel(*list, 1), QStringLiteral("总页数：7"));
        QCOMPARE(panel(*list, 2), QStringLiteral("当前页：1"));
        QCOMPARE(panel(*list, 3), QStringLiteral("当前行：1"));
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：0"));
        QVERIFY(!list->SpBtFirst->isEnabled());
        QVERIFY(!list->SpBtPrior->isEnabled());
        QVERIFY(list->SpBtNext->isEnabled() && list->SpBtLast->isEnabled() && list->SpBtAll->isEnabled());
        QTreeWidgetItem* first = list->ListView1->row(0);
        QCOMPARE(first->text(0), listfixture::roomCode(kPrefix, 1));
        QCOMPARE(list->hiddenValue(first, QStringLiteral("adrid")), QString::number(m_ids.first()));
        QCOMPARE(list->hiddenValue(first, QStringLiteral("tablecode")), listfixture::roomCode(kPrefix, 1));
        // Row 4 is room 5, whose flag is set and arrives as the text -1; row 3 has the flag clear
        // and gives 0.
        QCOMPARE(list->hiddenValue(list->ListView1->row(4), QStringLiteral("useflag")), QStringLiteral("-1"));
        QCOMPARE(list->hiddenValue(list->ListView1->row(3), QStringLiteral("useflag")), QStringLiteral("0"));
    }

    // Each data row starts from a fresh list on page 1, makes the clicks in order and states where
    // the list must stand afterwards.
    void paging_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("firstCode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("enabled"); // first, prior, next, last, all as 0/1

        // Page 2 begins after 20 rooms, so its first code is that of room 21, and with pages on
        // both sides the five buttons are all on.
        QTest::newRow("next") << QStringList{"next"} << 2 << listfixture::roomCode(kPrefix, 21) << 20
                              << "11111";
        QTest::newRow("next then prior")
            << QStringList{"next", "prior"} << 1 << listfixture::roomCode(kPrefix, 1) << 20 << "00111";
        QTest::newRow("last") << QStringList{"last"} << 7 << listfixture::roomCode(kPrefix, 121) << 10
                              << "11001";
        QTest::newRow("next onto the last page")
            << QStringList{"next", "next", "next", "next", "next", "next"} << 7
            << listfixture::roomCode(kPrefix, 121) << 10 << "11001";
        // Next is already off on page 7, so the test calls its handler directly; the list must
        // stay on page 7 with its 10 rows.
        QTest::newRow("a page past the end stays")
            << QStringList{"last", "next"} << 7 << listfixture::roomCode(kPrefix, 121) << 10 << "11001";
        QTest::newRow("first after last")
            << QStringList{"last", "first"} << 1 << listfixture::roomCode(kPrefix, 1) << 20 << "00111";
        QTest::newRow("prior on page 1 stays")
            << QStringList{"prior"} << 1 << listfixture::roomCode(kPrefix, 1) << 20 << "00111";
        // With all 130 rows shown there is no page to move to, so the five buttons are off,
        // including the one for all rows.
        QTest::newRow("all rows") << QStringList{"all"} << 1 << listfixture::roomCode(kPrefix, 1) << kRooms
                                  << "00000";
    }

    void paging()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, page);
        QFETCH(QString, firstCode);
        QFETCH(int, rows);
        QFETCH(QString, enabled);
        auto list = openList();
        for (const QString& c : clicks) {
            QToolButton* b = c == "next"    ? list->SpBtNext
                             : c == "prior" ? list->SpBtPrior
                             : c == "last"  ? list->SpBtLast
                             : c == "first" ? list->SpBtFirst
                                            : list->SpBtAll;
            // Qt drops a mouse click on a disabled button. To show that the handler itself keeps
            // to the page range, Next and Prior are then called directly.
            if (b->isEnabled())
                QTest::mouseClick(b, Qt::LeftButton);
            else if (c == "next")
                list->SpBtNextClick(); // a page past the end, as a stale click would ask
            else if (c == "prior")
                list->SpBtPriorClick();
        }
        QCOMPARE(list->curPage(), page);
        QCOMPARE(list->ListView1->rowCount(), rows);
        QCOMPARE(list->ListView1->row(0)->text(0), firstCode);
        QString state;
        // The order of the buttons must match the digits of the "enabled" column: first, prior,
        // next, last, all.
        for (auto* b : {list->SpBtFirst, list->SpBtPrior, list->SpBtNext, list->SpBtLast, list->SpBtAll})
            state += b->isEnabled() ? '1' : '0';
        QCOMPARE(state, enabled);
        // The page panel is compared in query mode 1; otherwise the test looks at the row panel,
        // which must stand on row 1.
        if (list->queryMode() == 1)
            QCOMPARE(panel(*list, 2), QStringLiteral("当前页：%1").arg(page));
        else
            QCOMPARE(panel(*list, 3), QStringLiteral("当前行：1"));
    }

    void currentRowCountsFromThePage()
    {
        auto list = openList();
        list->SpBtNextClick();
        list->SpBtNextClick();
        list->ListView1->selectRow(list->ListView1->row(3));
        // Two steps lead to page 3, so 40 rows lie before it. Row index 3 is the fourth row of the
        // page, and 40 + 4 gives 44.
        QCOMPARE(list->curRow(), 44);
        QCOMPARE(panel(*list, 3), QStringLiteral("当前行：44"));
    }

    // The count in panel 4 has to follow each way of ticking: one row by code, the whole page, the
    // inverse, the keyboard and a reload.
    void ticks()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        TPagedListView::setChecked(view->row(1), true);
        TPagedListView::setChecked(view->row(2), true);
        TPagedListView::setChecked(view->row(3), true);
        TPagedListView::setChecked(view->row(2), false);
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：2"));
        view->checkAll();
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：20"));
        view->clearChecks();
        for (int i = 0; i < 5; ++i)
            TPagedListView::setChecked(view->row(i), true);
        // Five of the 20 rows were ticked, so turning them round leaves 15, with row 0 among the
        // unticked ones. Space on row 0 then makes it 16.
        view->invertChecks();
        QCOMPARE(view->checkedCount(), 15);
        QVERIFY(!TPagedListView::isChecked(view->row(0)));
        // Space ticks the selected row.
        view->selectRow(view->row(0));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：16"));
        // A reload clears every tick.
        list->loadPage();
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：0"));
    }

    // With several rows selected, a click on one of their tick boxes or
    // Space gives every selected row the new tick, and leaves the
    // selection as it was.
    void ticksOfSeveralSelectedRows()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        view->setMultiSelect(true);
        list->show();
        // The click points below come from the places of the rows on screen, which are settled
        // once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        // Gives the middle of a row's tick box in viewport coordinates. visualItemRect() spans all
        // columns, so the width is cut to column 0, and the style is then asked where it draws the
        // check box in that space.
        auto tickBox = [view](int row) {
            const QRect r = view->visualItemRect(view->row(row));
            QStyleOptionViewItem o;
            o.rect = QRect(r.left(), r.top(), view->columnWidth(0), r.height());
            o.features |= QStyleOptionViewItem::HasCheckIndicator;
            return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, view).center();
        };
        view->selectRow(view->row(2));
        // Shift extends the selection from row 2 to row 4, which selects rows 2, 3 and 4.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->visualItemRect(view->row(4)).center());
        QCOMPARE(view->selectedItems().size(), 3);

        // Row 3 is one of the selected rows, so a single click ticks all three and the selection
        // must still hold three rows.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tickBox(3));
        QCOMPARE(view->checkedCount(), 3);
        for (int i : {2, 3, 4})
            QVERIFY(TPagedListView::isChecked(view->row(i)));
        QCOMPARE(view->selectedItems().size(), 3);
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：3"));
        // A row outside the selection takes the selection with it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tickBox(0));
        QCOMPARE(view->checkedCount(), 4);
        // Space clears them again: the new tick of the row selected last.
        view->setFocus();
        // The four ticks fall to one and the one left belongs to row 0, so Space has acted on rows
        // 2, 3 and 4 and not on row 0.
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(view->checkedCount(), 1);
        QVERIFY(TPagedListView::isChecked(view->row(0)));
        QCOMPARE(panel(*list, 4), QStringLiteral("已勾选：1"));
        // A double click on a box ticks twice.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tickBox(0));
        QCOMPARE(view->checkedCount(), 1);

        // One selected row: only the clicked row counts.
        view->selectRow(view->row(10));
        QCOMPARE(view->selectedItems().size(), 1);
        // Row 10 is selected but the click is on the box of row 11. Only row 11 gains a tick,
        // which together with row 0 makes 2.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tickBox(11));
        QCOMPARE(view->checkedCount(), 2);
        QVERIFY(!TPagedListView::isChecked(view->row(10)) && TPagedListView::isChecked(view->row(11)));
    }

    void sortKeepsTicks()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        TPagedListView::setChecked(view->row(0), true);
        const QString tickedCode = view->row(0)->text(0);
        // The page holds rooms 1 to 20. From Z to A room 20 comes first, and the ticked room 1
        // moves from row 0 to row 19 with its tick.
        view->columnClicked(0); // text: Z to A
        QCOMPARE(view->row(0)->text(0), listfixture::roomCode(kPrefix, 20));
        QVERIFY(TPagedListView::isChecked(view->row(19)));
        QCOMPARE(view->row(19)->text(0), tickedCode);
        // The place of this column comes from the layout, so it is looked up by field name. The
        // value -1 means not found and fails the check after the loop.
        int acreage = -1;
        for (int c = 0; c < view->columnCfgs().size(); ++c)
            if (view->columnCfgs()[c].colname == QStringLiteral("acreage"))
                acreage = c;
        QVERIFY(acreage > 0);
        // The direction turns with each click, even when the column is another one. The second
        // click is therefore direction 1, which for numbers means large to small.
        view->columnClicked(acreage); // the direction switches: numbers large to small
        for (int i = 1; i < view->rowCount(); ++i)
            QVERIFY2(view->row(i - 1)->text(acreage).toDouble() >= view->row(i)->text(acreage).toDouble(),
                     qPrintable(view->row(i)->text(acreage)));
        QCOMPARE(view->checkedCount(), 1);
    }

    // A header click re-sorts the rows under the current one: the current and
    // selected row stay the same row and nobody hears of a current-row change.
    void sortReportsNoCurrentRowChange()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        view->selectRow(view->row(5));
        QTreeWidgetItem* current = view->currentItem();
        // The spy starts after selectRow(), so the change made by the test itself is not counted.
        QSignalSpy changes(view, &QTreeWidget::currentItemChanged);
        QHeaderView* header = view->header();
        for (int column : {0, 1, 0}) {
            // The clicks go to the viewport of the header, 5 pixels into the section, with the
            // position taken from the header so that scrolling does not matter.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        }
        QCOMPARE(view->sortColumn(), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(view->currentItem(), current);
        QCOMPARE(view->selectedRow(), current);
        // The direction starts at 1 and turns with each click, so the third click sorts column 0
        // from Z to A again. Room 6 then stands at index 14 instead of 5.
        QVERIFY(view->rowIndex(current) != 5); // the rows did move
        // The panel still names the sixth row although the row has moved, because it follows
        // current-row changes and a sort reports none.
        QCOMPARE(panel(*list, 3), QStringLiteral("当前行：6"));
        // An operator's move still reports.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(changes.count(), 1);
    }

    void unsortableList()
    {
        widgets::PagedListOptions o = roomOptions();
        o.sortable = false;
        TPagedList list(o);
        list.initListColumns();
        list.resize(900, 600);
        list.show();
        list.loadFirstPage(QStringLiteral("a.tablecode like 'P%'"));
        TPagedListView* view = list.ListView1;
        const QString first = view->row(0)->text(0);
        QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(5, view->header()->height() / 2));
        QCOMPARE(view->row(0)->text(0), first);
        // A click that sorted would have turned the direction from its starting value 1 to 0, so
        // the 1 shows that the header click did nothing.
        QCOMPARE(view->sortDirection(), 1);
    }

    void colours()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        // A selected row has a background of its own, which would hide the stripe checked on row
        // 1.
        view->clearSelection();
        QCOMPARE(view->rowTextColour(4), QColor(Qt::red)); // room 5 is rented
        QVERIFY(!view->rowTextColour(3).isValid());
        QCOMPARE(view->rowBackground(1), view->palette().color(QPalette::ToolTipBase));
        QVERIFY(!view->rowBackground(2).isValid());
        // A tick and a selection give the same background. Row 2 had none before, and on row 1 it
        // replaces the stripe.
        TPagedListView::setChecked(view->row(2), true);
        QCOMPARE(view->rowBackground(2), QColor(0, 255, 255));
        view->selectRow(view->row(1));
        QCOMPARE(view->rowBackground(1), QColor(0, 255, 255));
        view->grab(); // draws every row once
    }

    void exportWritesTheTickedRows()
    {
        auto list = openList();
        TPagedListView::setChecked(list->ListView1->row(0), true);
        TPagedListView::setChecked(list->ListView1->row(5), true);
        common::ItemViewExportSource source(list->ListView1);
        common::ListExportOptions options;
        // Keeps the written file from being opened, and the folder of the session keeps it out of
        // the operator's own files.
        options.openFile = false;
        options.folder = m_session->appDir();
        const auto result = common::WriteListViewToExcel(source, options);
        // Either kind of file will do here; on any other result the error text becomes the failure
        // message.
        QVERIFY2(result.mode == common::ListExportResult::Mode::Workbook ||
                     result.mode == common::ListExportResult::Mode::Csv,
                 qPrintable(result.error));
        QVERIFY(QFile::exists(result.path));
        QCOMPARE(source.columnCount(), list->ListView1->columnCount());
        QCOMPARE(source.cellText(0, 0), listfixture::roomCode(kPrefix, 1));
        // The command itself, as the menu runs it, writes where the operator
        // chose without a message.
        testsupport::MessageRecorder recorder;
        testsupport::SaveFileRecorder saveAs;
        list->exportToExcel();
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(saveAs.count(), 1);
        // exportToExcel() asked once for a place to save, and the file at that place must exist
        // and have content.
        QVERIFY(QFileInfo(saveAs.answers().first()).size() > 0);
    }

    void batch_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("selected"); // row selected, -1 none
        QTest::addColumn<bool>("bottomUp");
        QTest::addColumn<QList<int>>("failing"); // rows whose action refuses
        QTest::addColumn<QList<int>>("expectVisited");
        QTest::addColumn<QString>("expectFailures");
        // The progress window's first use: shown, one step per row (a full
        // bar at the end, refused rows included), hidden and emptied.
        QTest::addColumn<QStringList>("expectProgress");

        const QStringList three{"show", "1/3", "2/3", "3/3", "hide", "0/3"};
        QTest::newRow("nothing ticked, nothing selected")
            << QList<int>{} << -1 << false << QList<int>{} << QList<int>{} << QString() << QStringList();
        // With no row ticked the batch falls back to the selected row, here row 7.
        QTest::newRow("selected row alone") << QList<int>{} << 7 << false << QList<int>{} << QList<int>{7}
                                            << QString() << QStringList{"show", "1/1", "hide", "0/1"};
        // As soon as rows are ticked they alone count, and the selected row 7 is not visited.
        QTest::newRow("ticked rows, the selected one left")
            << QList<int>{1, 3} << 7 << false << QList<int>{} << QList<int>{1, 3} << QString()
            << QStringList{"show", "1/2", "2/2", "hide", "0/2"};
        // Going 9, 5, 2 means that a removed row does not shift the rows still to come.
        QTest::newRow("deletes walk from the bottom")
            << QList<int>{2, 5, 9} << -1 << true << QList<int>{} << QList<int>{9, 5, 2} << QString() << three;
        // Row 5 is room 6, so its code opens the failure line. The refusal does not stop the
        // batch: row 9 is still visited and the bar reaches 3/3.
        QTest::newRow("second of three refused")
            << QList<int>{2, 5, 9} << -1 << false << QList<int>{5} << QList<int>{2, 5, 9}
            << QString("%1：不行\r\n").arg(listfixture::roomCode(kPrefix, 6)) << three;
    }

    void batch()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(int, selected);
        QFETCH(bool, bottomUp);
        QFETCH(QList<int>, failing);
        QFETCH(QList<int>, expectVisited);
        QFETCH(QString, expectFailures);
        QFETCH(QStringList, expectProgress);
        auto list = openList();
        TPagedListView* view = list->ListView1;
        view->clearSelection();
        if (selected >= 0)
            view->selectRow(view->row(selected));
        for (int r : ticked)
            TPagedListView::setChecked(view->row(r), true);
        // The row numbers are noted before the run. The batch may remove rows, after which the
        // view would give other numbers for the rows that follow.
        QHash<QTreeWidgetItem*, int> indexOf;
        for (int i = 0; i < view->rowCount(); ++i)
            indexOf.insert(view->row(i), i);

        QList<int> visited;
        widgets::BatchOptions options;
        options.order = bottomUp ? widgets::BatchOrder::BottomUp : widgets::BatchOrder::TopDown;
        options.labelField = QStringLiteral("tablecode");
        // No box is shown, which would wait for an answer; the failures are read from the outcome
        // instead.
        options.showFailures = false;
        // Declared after the list it is built on, so the window and its probe are gone before the
        // list is.
        widgets::TForm_Importprocess progress(list.get());
        progresstest::ProgressProbe probe(&progress);
        options.progress = &progress;
        const auto outcome = widgets::RunBatch(
            view, list.get(),
            [&](QTreeWidgetItem* row) {
                const int i = indexOf.value(row);
                visited << i;
                // The argument of done() says whether the row leaves the view. Only the bottom-up
                // case passes true, and there three removed rows bring the view from 20 to 17.
                return failing.contains(i) ? widgets::BatchRowResult::failed(QStringLiteral("不行"))
                                           : widgets::BatchRowResult::done(bottomUp);
            },
            options);
        QCOMPARE(visited, expectVisited);
        // An empty batch reports that it did not run, and the progress window was not even shown.
        QCOMPARE(outcome.ran, !expectVisited.isEmpty());
        QCOMPARE(outcome.failureText, expectFailures);
        QCOMPARE(probe.take(), expectProgress);
        if (bottomUp)
            QCOMPARE(view->rowCount(), 20 - expectVisited.size());
    }

    void batchListsFailuresAndRaisedRows()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        view->checkAll();
        // 19 rows stay ticked. Row 0 must come through untouched, both as a row and in its
        // unticked state.
        TPagedListView::setChecked(view->row(0), false);
        int calls = 0;
        widgets::BatchOptions options;
        options.labelField = QStringLiteral("tablecode");
        options.errorReason = QStringLiteral("删除失败！");
        options.order = widgets::BatchOrder::BottomUp;
        QString shown;
        // Queued before RunBatch(), which opens the failure box itself: the callback runs while
        // the box is up, reads its text and closes it. If no box is found, "shown" stays empty and
        // the checks at the end fail.
        QTimer::singleShot(0, [&shown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<TForm_AA_ShowBillInfo*>(w); box && box->isVisible()) {
                    shown = box->Memo1->toPlainText();
                    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
                    // Focus can be checked only where the platform gives it to a window; without
                    // any focus widget the check passes.
                    QVERIFY(box->BitBtn3->hasFocus() || !QApplication::focusWidget());
                    box->BitBtn3->click();
                }
        });
        const auto outcome = widgets::RunBatch(
            view, list.get(),
            [&](QTreeWidgetItem*) -> widgets::BatchRowResult {
                // Calls 2, 4 and so on up to 18 throw, which makes 9 failures; the other 10 calls
                // succeed and their rows leave the view. An exception counts as the failure of its
                // row and does not end the batch.
                if (++calls % 2 == 0)
                    throw std::runtime_error("connection lost");
                return widgets::BatchRowResult::done(true);
            },
            options);
        // "handled" counts failed rows as well. 20 rows less the 10 removed leave 10: the nine
        // failed ones, still ticked, and the unticked row 0.
        QCOMPARE(outcome.handled, 19);
        QCOMPARE(outcome.failed, 9);
        QCOMPARE(view->rowCount(), 10);
        QCOMPARE(view->checkedCount(), 9);
        QCOMPARE(shown.split('\n').size(), 9);
        // The walk starts at row 19, which succeeds. The second call is row 18, room 19, and so
        // the first line of the list.
        QVERIFY(shown.startsWith(listfixture::roomCode(kPrefix, 19) + QStringLiteral("：删除失败！")));
    }

    void layoutReadAgainAtTheNextLoad_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("localFile"); // this workstation's layouts fail, not the server
        // Four windows with two places of failure give eight runs.
        for (const char* window : {"房间目录", "交款单位", "交款提醒", "到期提醒"}) {
            QTest::addRow("%s, server", window) << QString::fromUtf8(window) << false;
            QTest::addRow("%s, local file", window) << QString::fromUtf8(window) << true;
        }
    }

    // A list whose column layout could not be read, from the server or
    // from this workstation's file (the server has none of its own), shows
    // no rows without columns (blank rows that could be ticked, edited,
    // deleted), says so, and reads the layout again at its next load. The
    // window opens all the same.
    void layoutReadAgainAtTheNextLoad()
    {
        QFETCH(QString, window);
        QFETCH(bool, localFile);
        // Makes the window named by the data row; the last return serves the fourth name. The
        // common type is QWidget because the four windows are different classes.
        const auto make = [&]() -> std::unique_ptr<QWidget> {
            if (window == QStringLiteral("房间目录"))
                return std::make_unique<TForm_AA_Adr>();
            if (window == QStringLiteral("交款单位"))
                return std::make_unique<TForm_AA_Company>();
            if (window == QStringLiteral("交款提醒"))
                return std::make_unique<TForm_AA_Company_Edit2>();
            return std::make_unique<TForm_AA_Company_Edit3>();
        };
        // The copy keeps the connection alive while ServerProxy is empty, so heal() can put the
        // same one back without a new login.
        auto proxy = ServerProxy;
        // Makes the layout unreadable in one of two ways: the local configuration table is renamed
        // so that reading it fails, or the server connection is taken away. heal() undoes the same
        // one, and the two must stay in pairs because later tests use both the table and the
        // connection.
        const auto fail = [&] {
            if (localFile)
                m_session->execLocal(QStringLiteral("alter table g_config rename to g_config_aside"));
            else
                ServerProxy.reset();
        };
        const auto heal = [&] {
            if (localFile)
                m_session->execLocal(QStringLiteral("alter table g_config_aside rename to g_config"));
            else
                ServerProxy = proxy;
        };
        // The layout read as the window is made fails.
        fail();
        std::unique_ptr<QWidget> w;
        try {
            w = make();
        } catch (const std::exception& e) {
            // heal() comes before QFAIL, which leaves the test at once and would otherwise pass
            // the broken state on to the next test.
            heal();
            QFAIL(e.what());
        }
        heal();
        // The window is owned by the unique_ptr. If closing also deleted it, it would be deleted
        // twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* list = w->findChild<TPagedList*>();
        QVERIFY(list);
        QVERIFY(list->ListView1->columnCfgs().isEmpty());
        // The first load reads it again, and then the rows.
        w->show();
        // Nothing but show() has been called since the failure, so showing the window is what
        // starts the load that reads the layout again. The missing layout brought no message up to
        // here.
        QVERIFY(!list->ListView1->columnCfgs().isEmpty());
        QCOMPARE(m_messages->texts(), QStringList());

        // Failing at a load: no rows, and the operator is told.
        fail();
        // This read of the layout fails and so does the one tried by loadPage(), yet the operator
        // is to be told only once.
        list->initListColumns();
        list->loadPage();
        heal();
        QCOMPARE(m_messages->texts(), QStringList{widgets::kLayoutUnreadText});
        m_messages->clear();
        QCOMPARE(list->ListView1->rowCount(), 0);
        QCOMPARE(list->StatusBar1->panelText(0), QStringLiteral("总记录：0"));
        // 刷新 reads it again.
        list->loadPage();
        QCOMPARE(m_messages->texts(), QStringList());
        QVERIFY(!list->ListView1->columnCfgs().isEmpty());
        // For the other three windows the test knows of no data that must be there, so only the
        // catalogue of rooms is checked for rows.
        if (window == QStringLiteral("房间目录")) // the rooms of this test are there
            QVERIFY(list->ListView1->rowCount() > 0);
    }

    // A row whose call found no connection keeps its line: "删除失败！" and
    // the reason on one line, so that every line of the list is one row.
    void batchFailureOnALostConnectionIsOneLine()
    {
        auto list = openList();
        TPagedListView* view = list->ListView1;
        for (int r : {2, 5})
            TPagedListView::setChecked(view->row(r), true);
        widgets::BatchOptions options;
        options.labelField = QStringLiteral("tablecode");
        options.errorReason = QStringLiteral("删除失败！");
        options.order = widgets::BatchOrder::BottomUp;
        options.showFailures = false;
        const QString lost = QStringLiteral("无法连接服务器！");
        const auto outcome = widgets::RunBatch(
            view, list.get(),
            [&](QTreeWidgetItem*) -> widgets::BatchRowResult {
                // Unlike the plain exception in the test above, this one carries a text for the
                // operator, which must follow errorReason on the same line.
                throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection, lost,
                                                  QStringLiteral("AA_Delete1"));
            },
            options);
        QCOMPARE(outcome.failed, 2);
        // From the bottom up, row 5 (room 6) comes before row 2 (room 3). The reason, %3, stands
        // in both lines.
        QCOMPARE(outcome.failureText,
                 QStringLiteral("%1：删除失败！%3\r\n%2：删除失败！%3\r\n")
                     .arg(listfixture::roomCode(kPrefix, 6), listfixture::roomCode(kPrefix, 3), lost));
    }

    // Each case states the footer after the change. With 20 rooms on one full page, one more gives
    // 21 records and so a second page, while the list stays on page 1.
    void footerFollowsRowChanges_data()
    {
        QTest::addColumn<int>("before");  // rooms matching when the list loads
        QTest::addColumn<int>("added");   // then put on the server and into the list, as an editor does
        QTest::addColumn<int>("removed"); // then deleted on the server and taken from the list
        QTest::addColumn<QStringList>("footer");

        QTest::newRow("three rooms added to an empty list")
            << 0 << 3 << 0 << QStringList{"总记录：3", "总页数：1", "当前页：1"};
        QTest::newRow("one of two deleted")
            << 2 << 0 << 1 << QStringList{"总记录：1", "总页数：1", "当前页：1"};
        QTest::newRow("a second page appears")
            << 20 << 1 << 0 << QStringList{"总记录：21", "总页数：2", "当前页：1"};
    }

    void footerFollowsRowChanges()
    {
        QFETCH(int, before);
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(QStringList, footer);
        // With three data rows the prefixes are F1, F2 and F3, so no list counts the rooms of
        // another.
        const QString prefix = QStringLiteral("F%1").arg(++m_footerLists);
        const QVector<int> ids = listfixture::addRooms(*m_session, prefix, before);
        QCOMPARE(ids.size(), before);
        auto list = std::make_unique<TPagedList>(roomOptions());
        list->initListColumns();
        list->show();
        list->loadFirstPage(QStringLiteral("a.tablecode like '%1%'").arg(prefix));
        QCOMPARE(panel(*list, 0), QStringLiteral("总记录：%1").arg(before));

        // The added codes start with F1N, for example, which the condition like 'F1%' also
        // matches, so the server counts them with the list.
        const QVector<int> more = listfixture::addRooms(*m_session, prefix + QStringLiteral("N"), added);
        QCOMPARE(more.size(), added);
        for (int id : more) {
            // Reads the one new room with the list's own fields, since appendRow() fills the row
            // from them, and closes the data set before the next room is read.
            QVERIFY(RunDataSetQuery(0, QStringLiteral("aa_adr a"), list->fieldList(),
                                    QStringLiteral("adrid asc"), 1, QStringLiteral("adrid=%1").arg(id)));
            list->ListView1->appendRow(*ReplyDataSet);
            ReplyDataSet->Close();
        }
        // The rows are in adrid order, so ids[i] is always row 0 once the rows before it are gone.
        // An empty reply text means the server accepted the delete; deleting the item then takes
        // it out of the view.
        for (int i = 0; i < removed; ++i) {
            const connection::JsonArray reply = ServerProxy->AA_Delete1(
                connection::JsonArray{QStringLiteral("aa_adr"), QStringLiteral("adrid=%1").arg(ids[i])});
            QCOMPARE(reply.text(0), QString());
            delete list->ListView1->row(0);
        }
        // The footer is brought up to date after the row change, not during it, so the first panel
        // is waited for; the other two are then compared directly.
        QTRY_COMPARE(panel(*list, 0), footer[0]);
        QCOMPARE(panel(*list, 1), footer[1]);
        QCOMPARE(panel(*list, 2), footer[2]);
        QCOMPARE(list->ListView1->rowCount(), before + added - removed);
        // Next is on only where the total is more than one page, as in the case with 21 records.
        QCOMPARE(list->SpBtNext->isEnabled(), footer[1] != QStringLiteral("总页数：1"));
    }

    void sortLeavesTheFooter()
    {
        // A sort moves rows without asking the server again.
        auto list = openList();
        // A text that no count would produce: any refresh of the footer would overwrite it.
        list->StatusBar1->setPanelText(0, QStringLiteral("marker"));
        list->ListView1->columnClicked(1);
        // The footer follows row changes with a delay, so pending events are run first; without
        // that the marker would pass even if a refresh were on its way.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(panel(*list, 0), QStringLiteral("marker"));
    }

    void standardMenu()
    {
        auto list = openList();
        QMenu menu;
        list->addStandardActions(&menu);
        QStringList captions;
        for (QAction* a : menu.actions())
            captions << a->text();
        // The order matters here, because the test triggers the actions by position: 1 ticks the
        // 20 rows of the page, 0 reloads it.
        QCOMPARE(captions, (QStringList{"刷新", "全选", "全清", "反选"}));
        menu.actions().at(1)->trigger();
        QCOMPARE(list->ListView1->checkedCount(), 20);
        menu.actions().at(0)->trigger(); // refresh clears the ticks
        QCOMPARE(list->ListView1->checkedCount(), 0);
    }
};

// Supplies main(). The moc include after it is needed because a class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestPagedList)
#include "tst_paged_list.moc"
