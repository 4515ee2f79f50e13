// The room picker against a real server with 50 rooms (3 pages of 20):
// paging, search and tree, multiple and single choice on any page, the
// name filter the report windows read, leaving without a choice.
#include "client/basedata/rooms/room_picker.h"
#include "client/common/globals.h"
#include "client/widgets/paged_list_fixture.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

namespace {
// Codes and names of the inserted rooms are built from this prefix. It has to stay one character
// long, because choice() cuts exactly one character off a code to get the room number back.
const QString kPrefix = QStringLiteral("K");
}

// The cases share one server session and the rooms inserted by initTestCase(). Each case opens
// pickers of its own, so no ticks or filters carry over between them.
class TestRoomPicker : public testsupport::SessionTest
{
    Q_OBJECT

private:
    std::unique_ptr<TForm_AA_Adr_Select1> openPicker(rooms::PickMode mode, int byAdrName = 0)
    {
        // Mode and ByAdrName are set before show(), so whatever the form does when it appears
        // already sees them. The caller owns the form, and it is destroyed when the test function
        // returns.
        auto p = std::make_unique<TForm_AA_Adr_Select1>();
        p->Mode = mode;
        p->ByAdrName = byAdrName;
        p->show();
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
        // The page numbers and row indexes in choice_data() depend on this size: 51 rooms make
        // pages of 20, 20 and 11 rows.
        PageSize = 20;
        QCOMPARE(listfixture::addRooms(*m_session, kPrefix, 50).size(), 50);
        // The 51st room, with a quote in its name for searchAndTree(). The quote is doubled here
        // because the values go in as SQL text.
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,remark",
                                           "'QT1','O''Neil阁','x'"),
                 QString());
    }

    void opensOnTheFirstPage()
    {
        // Created before the picker, so the count of 0 at the end also covers messages shown while
        // the form opens.
        testsupport::MessageRecorder recorder;
        auto p = openPicker(rooms::PickMode::Multiple);
        QCOMPARE(p->windowTitle(), QStringLiteral("选择房间地址"));
        QCOMPARE(p->ListView1->rowCount(), 20);
        QCOMPARE(p->ListView1->headerItem()->text(3), QStringLiteral("面积"));
        // The status bar counts the rooms on every page, the 50 numbered ones and the one with the
        // quote, not just the 20 rows shown.
        QCOMPARE(p->List->StatusBar1->panelText(0), QStringLiteral("总记录：51"));
        QCOMPARE(TPagedListView::hiddenValue(p->ListView1->row(0), "name"),
                 listfixture::roomName(kPrefix, 1));
        QCOMPARE(p->ListView1->rowTextColour(4), QColor(Qt::red));
        QCOMPARE(recorder.count(), 0);
    }

    // Rows are counted from 0 within the page, so the room number is (page - 1) * 20 + row + 1.
    // Row 4 on page 2 is 20 + 4 + 1 = room 25, and row 0 on page 3 is room 41.
    void choice_data()
    {
        QTest::addColumn<int>("mode"); // 0 multiple, 1 single
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("ticks"); // rows ticked in this order
        QTest::addColumn<int>("selected");     // -1 none
        QTest::addColumn<int>("byAdrName");
        QTest::addColumn<QList<int>>("rooms"); // room numbers chosen
        // byAdrName picks the column the filter names, adrname for 1 and name for 0. Several rooms
        // are joined with "or" inside one pair of brackets, so the text can follow other
        // conditions.
        QTest::addColumn<QString>("filter");

        const QString a = listfixture::roomName(kPrefix, 22);
        const QString b = listfixture::roomName(kPrefix, 25);
        QTest::newRow("two rooms on page 2 for a detail report")
            << 0 << 2 << QList<int>{1, 4} << -1 << 1 << QList<int>{22, 25}
            << QStringLiteral(" and (adrname='%1' or adrname='%2')").arg(a, b);
        QTest::newRow("one room on page 3 for a summary")
            << 0 << 3 << QList<int>{0} << -1 << 0 << QList<int>{41}
            << QStringLiteral(" and (name='%1')").arg(listfixture::roomName(kPrefix, 41));
        // Row 3 is selected but not ticked. In multiple mode a selection alone chooses nothing,
        // yet the picker still counts as confirmed and returns an empty filter.
        QTest::newRow("nothing ticked is confirmed with no filter")
            << 0 << 1 << QList<int>{} << 3 << 0 << QList<int>{} << QString();
        // Ticking row 4 after row 1 replaces the first tick, so only room 25 is left of 22 and 25.
        QTest::newRow("single choice keeps the last tick")
            << 1 << 2 << QList<int>{1, 4} << -1 << 0 << QList<int>{25}
            << QStringLiteral(" and (name='%1')").arg(b);
        QTest::newRow("single choice without a tick takes the selected row")
            << 1 << 3 << QList<int>{} << 2 << 0 << QList<int>{43}
            << QStringLiteral(" and (name='%1')").arg(listfixture::roomName(kPrefix, 43));
    }

    void choice()
    {
        QFETCH(int, mode);
        QFETCH(int, page);
        QFETCH(QList<int>, ticks);
        QFETCH(int, selected);
        QFETCH(int, byAdrName);
        QFETCH(QList<int>, rooms);
        QFETCH(QString, filter);
        auto p = openPicker(mode ? rooms::PickMode::Single : rooms::PickMode::Multiple, byAdrName);
        // The picker opens on page 1, so page - 1 clicks are needed: none for page 1, two for page
        // 3.
        for (int i = 1; i < page; ++i)
            QTest::mouseClick(p->List->SpBtNext, Qt::LeftButton);
        QCOMPARE(p->List->curPage(), page);
        // Drops any selection the form made itself. Without this, -1 would not reliably mean "no
        // row selected", and single mode falls back on the selected row.
        p->ListView1->clearSelection();
        if (selected >= 0)
            p->ListView1->selectRow(p->ListView1->row(selected));
        for (int r : ticks)
            TPagedListView::setChecked(p->ListView1->row(r), true);
        QTest::mouseClick(p->ToolButton1, Qt::LeftButton);
        QCOMPARE(p->Confirmed, 1);
        QCOMPARE(p->AdrFilter, filter);
        QList<int> chosen;
        for (const auto& room : p->chosenRooms()) {
            // Strips the prefix letter, leaving the room's number for the comparison with the
            // expected list. The order of the chosen rooms is compared too.
            chosen << room.tablecode.mid(1).toInt();
            QCOMPARE(room.name, listfixture::roomName(kPrefix, room.tablecode.mid(1).toInt()));
            // The key handed to the callers must be the one the server stores for that code, so it
            // is looked up again instead of being worked out from the room number.
            QCOMPARE(QString::number(room.adrid),
                     m_session->value("aa_adr", "adrid", "tablecode='" + room.tablecode + "'"));
        }
        QCOMPARE(chosen, rooms);
    }

    void searchAndTree()
    {
        auto p = openPicker(rooms::PickMode::Multiple);
        // The search takes the quote as the user types it. The filter checked below has it
        // doubled, as it becomes part of an SQL condition.
        p->Edit3->setText(QStringLiteral("O'Neil"));
        QTest::keyClick(p->Edit3, Qt::Key_Return);
        QCOMPARE(p->ListView1->rowCount(), 1);
        TPagedListView::setChecked(p->ListView1->row(0), true);
        p->ToolButton1Click();
        QCOMPARE(p->AdrFilter, QStringLiteral(" and (name='O''Neil阁')"));

        auto q = openPicker(rooms::PickMode::Multiple);
        // Selecting the item in code is not a mouse click, so the click handler is called by hand
        // afterwards.
        q->TreeView1->topLevelItem(0)->child(1)->setSelected(true);
        q->TreeView1Click();
        QCOMPARE(q->ListView1->rowCount(), 10);
        // The count alone could be right by chance, so each listed row is also checked for the
        // flag value. All 10 rows fit on one page, so the loop sees the whole result.
        for (int i = 0; i < q->ListView1->rowCount(); ++i)
            QCOMPARE(TPagedListView::hiddenValue(q->ListView1->row(i), "useflag"), QStringLiteral("-1"));
    }

    void leavingChoosesNothing()
    {
        auto p = openPicker(rooms::PickMode::Multiple);
        TPagedListView::setChecked(p->ListView1->row(0), true);
        // The tick is made first to show that leaving by this button discards it: Confirmed stays
        // 0 and no filter is built.
        QTest::mouseClick(p->ToolButton4, Qt::LeftButton);
        QCOMPARE(p->Confirmed, 0);
        QVERIFY(p->AdrFilter.isEmpty());

        // The callers' function, answered by the picker it opens.
        QTimer::singleShot(0, [] {
            // Queued before PickRooms() is called, since that call does not return until its
            // picker is answered; the timer fires once events are processed inside it. The
            // visibility test passes over hidden forms, as p still exists at this point.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* picker = qobject_cast<TForm_AA_Adr_Select1*>(w); picker && picker->isVisible()) {
                    TPagedListView::setChecked(picker->ListView1->row(1), true);
                    picker->ToolButton1Click();
                }
        });
        QList<rooms::PickedRoom> chosen;
        QString filter;
        // Row 1 is the second room of the first page, hence room 2 below. The last argument asks
        // for the filter on adrname instead of name.
        QVERIFY(rooms::PickRooms(nullptr, rooms::PickMode::Single, &chosen, &filter, true));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().tablecode, listfixture::roomCode(kPrefix, 2));
        QCOMPARE(filter, QStringLiteral(" and (adrname='%1')").arg(listfixture::roomName(kPrefix, 2)));
    }
};

QTEST_MAIN(TestRoomPicker)
#include "tst_room_picker.moc"
