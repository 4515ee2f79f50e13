// The room catalogue window against a real server: opening, the search and
// the tree, marking rooms rented and not rented, deleting ticked rooms
// (one of which the server refuses), the command registration.
#include "client/basedata/rooms/room_list.h"
#include "client/basedata/rooms/room_windows.h"
#include "client/common/globals.h"
#include "client/mainwindow/main_commands.h"
#include "client/widgets/paged_list_fixture.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"
#include "support/save_file_recorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

namespace {

const QString kPrefix = QStringLiteral("R");
// At 20 rooms a page these fill exactly three pages, and the quote room added later stands alone
// on a fourth. The totals and page positions below are worked out from this number.
constexpr int kRooms = 60;

// Reads the status bar by position: panel 0 is the total, 3 the current row and 4 the number of
// ticked rows.
QString panel(TForm_AA_Adr& w, int i)
{
    return w.List->StatusBar1->panelText(i);
}

// Reads and closes the failure box that a batch opens; empty when none opened.
class FailureBoxReader
{
public:
    // The zero timer fires once an event loop runs, which is the loop of the failure box itself.
    // So the reader is created before the call that opens the box and has to live until that call
    // returns.
    FailureBoxReader()
    {
        QTimer::singleShot(0, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<TForm_AA_ShowBillInfo*>(w); box && box->isVisible()) {
                    // The text is copied before the click, since the click closes the box and lets
                    // the waiting batch call return.
                    text = box->Memo1->toPlainText();
                    box->BitBtn3->click();
                }
        });
    }
    QString text;
};

} // namespace

// Each slot opens its own window, but the database is shared and the slots run in order of
// declaration. The searches count rooms that the later deletions remove, so the deleting slots
// have to stay behind them.
class TestRoomList : public testsupport::SessionTest
{
    Q_OBJECT

private:
    QVector<int> m_ids;
    int m_quoteId = 0;

    std::unique_ptr<TForm_AA_Adr> openWindow()
    {
        auto w = std::make_unique<TForm_AA_Adr>();
        w->show();
        return w;
    }

    // Looks only at the rows of the page now shown and gives nullptr for a room on another page,
    // so a slot must turn to the right page first.
    QTreeWidgetItem* rowWithCode(TForm_AA_Adr& w, const QString& code)
    {
        for (int i = 0; i < w.ListView1->rowCount(); ++i)
            if (w.ListView1->row(i)->text(0) == code)
                return w.ListView1->row(i);
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        PageSize = 20;
        m_ids = listfixture::addRooms(*m_session, kPrefix, kRooms);
        QCOMPARE(m_ids.size(), kRooms);
        // The values are passed as SQL text, so the apostrophe is doubled here and stored as a
        // single one. Added last, this room comes after the sixty others in the list.
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,remark",
                                           "'Q1','O''Neil公寓','ONGY','quote'", &m_quoteId),
                 QString());
    }

    void opensOnTheFirstPage()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("房间目录"));
        QCOMPARE(w->List->listCondition(), QStringLiteral("adrid>0"));
        QCOMPARE(w->ListView1->rowCount(), 20);
        QCOMPARE(panel(*w, 0), QStringLiteral("总记录：%1").arg(kRooms + 1));
        QCOMPARE(panel(*w, 3), QStringLiteral("当前行：1"));
        QCOMPARE(panel(*w, 4), QStringLiteral("已勾选：0"));
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("按编号查询"));
        QVERIFY(w->TreeView1->selectedItems().isEmpty());
        QVERIFY(!w->List->SpBtFirst->isEnabled());
        QVERIFY(w->List->SpBtNext->isEnabled());
        QCOMPARE(recorder.count(), 0);
    }

    // The node tells which tree entry is selected before the search, so a row with both checks
    // that the keyword and the tree narrow the result together.
    void search_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("node"); // -1 none, 0 全部, 1 未出租, 2 已出租
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstCode");

        // The ten matches are R0050 to R0059.
        QTest::newRow("code") << 0 << "R005" << -1 << 10 << "R0050";
        // Twelve of the sixty rooms are rented, every fifth one, which leaves R0050 and R0055 of
        // the ten above.
        QTest::newRow("code among rented rooms") << 0 << "R005" << 2 << 2 << "R0050";
        QTest::newRow("address with a quote") << 1 << "O'Neil" << -1 << 1 << "Q1";
        QTest::newRow("mnemonic") << 1 << "ONGY" << -1 << 1 << "Q1";
        // The text is matched anywhere in the remark: 备注1 itself and 备注10 to 备注19 make eleven.
        QTest::newRow("remark") << 2 << "备注1" << -1 << 11 << "R0001";
        QTest::newRow("fuzzy finds the remark") << 3 << "quote" << -1 << 1 << "Q1";
        // Far more than 20 rooms are not rented, so the expected count is the page size and not
        // the number of matches.
        QTest::newRow("empty keyword among rooms not rented") << 0 << "" << 1 << 20 << "R0001";
    }

    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        QFETCH(int, node);
        QFETCH(int, rows);
        QFETCH(QString, firstCode);
        auto w = openWindow();
        if (node >= 0) {
            // 全部 is the root and the other two are its children, hence node - 1. Selecting by code
            // does not stand for a click; the Return key below starts the search.
            QTreeWidgetItem* root = w->TreeView1->topLevelItem(0);
            (node == 0 ? root : root->child(node - 1))->setSelected(true);
        }
        w->ComboBox1->setCurrentIndex(mode);
        w->Edit1->setText(keyword);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(w->ListView1->rowCount(), rows);
        QCOMPARE(w->ListView1->row(0)->text(0), firstCode);
        QCOMPARE(w->List->curPage(), 1);
    }

    void treeAndShowAll()
    {
        auto w = openWindow();
        QTreeWidgetItem* rented = w->TreeView1->topLevelItem(0)->child(1);
        rented->setSelected(true);
        w->TreeView1Click();
        // The condition is written with 1, although a rented room's useflag reads back as -1 in
        // the slots below.
        QCOMPARE(w->List->listCondition(), QStringLiteral("useflag=1"));
        QCOMPARE(panel(*w, 0), QStringLiteral("总记录：12"));
        // The twelve rented rooms fit on one page, so this loop sees them all.
        for (int i = 0; i < w->ListView1->rowCount(); ++i)
            QCOMPARE(w->ListView1->rowTextColour(i), QColor(Qt::red));
        // A keyword in 显示全部 does nothing; choosing the mode shows the tree's rooms.
        w->ComboBox1->setCurrentIndex(4);
        w->Edit1->setText("R0001");
        w->SpeedButton3Click();
        QCOMPARE(w->List->listCondition(), QStringLiteral("useflag=1"));
        w->TreeView1->clearSelection();
        w->ComboBox1Change();
        // Without a selected node the condition is empty, unlike the adrid>0 of a newly opened
        // window; both give the same total.
        QCOMPARE(w->List->listCondition(), QString(""));
        QCOMPARE(panel(*w, 0), QStringLiteral("总记录：%1").arg(kRooms + 1));
    }

    void markRentedAndNotRented()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow();
        QTreeWidgetItem* a = rowWithCode(*w, "R0001");
        QTreeWidgetItem* b = rowWithCode(*w, "R0002");
        TPagedListView::setChecked(a, true);
        TPagedListView::setChecked(b, true);
        // The rows are changed in place: the item pointers taken above stay valid and both ticks
        // survive, so N6Click can work on the same two rooms.
        w->N7Click();
        QCOMPARE(recorder.texts(), QStringList{"修改成功！"});
        QCOMPARE(TPagedListView::hiddenValue(a, "useflag"), QStringLiteral("-1"));
        QCOMPARE(w->ListView1->rowTextColour(w->ListView1->rowIndex(b)), QColor(Qt::red));
        QCOMPARE(w->ListView1->checkedCount(), 2);
        QCOMPARE(m_session->value("aa_adr", "useflag", "tablecode='R0002'"), QStringLiteral("-1"));
        w->N6Click();
        QCOMPARE(TPagedListView::hiddenValue(a, "useflag"), QStringLiteral("0"));
        QCOMPARE(m_session->value("aa_adr", "useflag", "tablecode='R0001'"), QStringLiteral("0"));
        // No tick: the selected row alone.
        w->ListView1->clearChecks();
        w->ListView1->selectRow(rowWithCode(*w, "R0003"));
        recorder.clear();
        w->N7Click();
        QCOMPARE(recorder.texts(), QStringList{"修改成功！"});
        QCOMPARE(m_session->value("aa_adr", "useflag", "tablecode='R0003'"), QStringLiteral("-1"));
        QCOMPARE(m_session->value("aa_adr", "useflag", "tablecode='R0004'"), QStringLiteral("0"));
        // Puts R0003 back to not rented, as the two ticked rooms were by the earlier call, so
        // later slots meet the same rooms.
        w->N6Click();
    }

    void deleteAnsweredNo()
    {
        testsupport::MessageRecorder recorder;
        recorder.answerNext(ui::Answer::No);
        auto w = openWindow();
        TPagedListView::setChecked(w->ListView1->row(0), true);
        w->SpBtDeleteClick();
        QCOMPARE(recorder.texts(), QStringList{"是否确定删除？"});
        QCOMPARE(w->ListView1->rowCount(), 20);
        QVERIFY(!m_session->value("aa_adr", "adrid", "tablecode='R0001'").isNull());
    }

    void deleteWithARefusedRoom()
    {
        testsupport::MessageRecorder recorder;
        recorder.answerNext(ui::Answer::Yes);
        auto w = openWindow();
        // The three rooms to tick are on the third page, and ticking needs their rows to be
        // loaded.
        w->List->SpBtNextClick();
        w->List->SpBtNextClick(); // R0041..R0060
        QTreeWidgetItem* free1 = rowWithCode(*w, "R0058");
        QTreeWidgetItem* rented = rowWithCode(*w, "R0055");
        QTreeWidgetItem* free2 = rowWithCode(*w, "R0051");
        QVERIFY(free1 && rented && free2);
        for (auto* r : {free1, rented, free2})
            TPagedListView::setChecked(r, true);
        const int before = w->ListView1->rowCount();
        FailureBoxReader box;
        w->SpBtDeleteClick();
        // Only the refused room is listed, under its code; the two that were deleted are not
        // mentioned.
        QCOMPARE(box.text, QStringLiteral("R0055：房间已出租，不能删除！"));
        QCOMPARE(w->ListView1->rowCount(), before - 2);
        QVERIFY(rowWithCode(*w, "R0055"));
        // The refused room keeps its tick and its place, so the operator can see which one was
        // left over.
        QVERIFY(TPagedListView::isChecked(rowWithCode(*w, "R0055")));
        QCOMPARE(panel(*w, 4), QStringLiteral("已勾选：1"));
        // Rows are numbered across the pages: two pages of 20 come before this one, so its first
        // row is 41.
        QCOMPARE(panel(*w, 3), QStringLiteral("当前行：41"));
        QVERIFY(m_session->value("aa_adr", "adrid", "tablecode='R0058'").isNull());
        QVERIFY(m_session->value("aa_adr", "adrid", "tablecode='R0051'").isNull());
        QVERIFY(!m_session->value("aa_adr", "adrid", "tablecode='R0055'").isNull());
    }

    void deletionsEmptyThePage()
    {
        testsupport::MessageRecorder recorder;
        recorder.answerNext(ui::Answer::Yes);
        auto w = openWindow();
        // The search mode is still the first one, by code, which brings up just the quote room.
        w->Edit1->setText("Q1");
        w->SpeedButton3Click();
        QCOMPARE(w->ListView1->rowCount(), 1);
        w->SpBtDeleteClick(); // the selected row, nothing ticked
        QCOMPARE(recorder.texts(), QStringList{"是否确定删除？"});
        QCOMPARE(w->ListView1->rowCount(), 0);
        QCOMPARE(panel(*w, 3), QStringLiteral("当前行：0"));
        QCOMPARE(panel(*w, 4), QStringLiteral("已勾选：0"));
        QCOMPARE(panel(*w, 0), QStringLiteral("总记录：1")); // the counts of the last load stay
        QVERIFY(m_session->value("aa_adr", "adrid", "tablecode='Q1'").isNull());
    }

    void exportWritesAWorkbook()
    {
        testsupport::MessageRecorder recorder;
        testsupport::SaveFileRecorder saveAs;
        auto w = openWindow();
        const QString target = QDir(saveAs.folder()).filePath(QStringLiteral("房间.xlsx"));
        // The file name is queued before the export asks for it, so no real dialog waits for
        // input.
        saveAs.answerNext(target);
        w->N8Click();
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(saveAs.count(), 1);
        QVERIFY(QFileInfo(target).size() > 0);
    }

    void editWithoutSelectionDoesNothing()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow();
        w->ListView1->clearSelection();
        // Qt keeps the current item apart from the selection, so both are cleared to leave the
        // command no row to work on.
        w->ListView1->setCurrentItem(nullptr);
        w->SpBtEditClick();
        QCOMPARE(recorder.count(), 0);
    }

    void layoutCommandNeedsTheDialog()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow();
        int calls = 0;
        // Stands in for the layout dialog and answers true only for the expected list name and
        // title; true means the layout was changed, which makes the window load again.
        widgets::SetGridConfigRunner([&](QWidget*, const QString& grid, const QString& title) {
            ++calls;
            return grid == QStringLiteral("房间目录查询主表") && title == QStringLiteral("房间目录");
        });
        w->N4Click();
        // The runner outlives the slot unless it is taken out, and its lambda refers to the local
        // counter.
        widgets::SetGridConfigRunner({});
        QCOMPARE(calls, 1);
        QCOMPARE(w->ListView1->rowCount(), 20); // reloaded after the change
        QCOMPARE(recorder.count(), 0);
    }

    // Esc closes the room list from its boxes, but while the search mode's
    // list is open it closes that list only.
    void escapeClosesTheOpenListOfABoxFirst()
    {
        testsupport::MessageRecorder recorder;
        // The window frees itself once closed.
        const QPointer<TForm_AA_Adr> w(openWindow().release());
        // Frees the window when a check ends the slot early; after a normal run the pointer is
        // null and the delete does nothing.
        auto cleanup = qScopeGuard([&] { delete w.data(); });
        // As the window system hands the key over: to the window of the
        // focused widget.
        const auto pressEscape = [] {
            QWidget* focused = QApplication::focusWidget();
            // A failed check leaves only this lambda, not the slot around it.
            QVERIFY(focused && focused->window()->windowHandle());
            QTest::keyClick(focused->window()->windowHandle(), Qt::Key_Escape);
        };
        QApplication::setActiveWindow(w);
        w->ComboBox1->setFocus();
        w->ComboBox1->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        pressEscape();
        // Waits for the popup to be gone before asking whether the window is still there. The null
        // test on w comes first because a closed window would already be deleted.
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QVERIFY2(w && w->isVisible(), "the room list closed with its box's list");
        QApplication::setActiveWindow(w);
        w->ComboBox1->setFocus();
        pressEscape();
        // The window is freed from the event loop some time after the key, so the pointer is
        // polled and not read once.
        QTRY_VERIFY(!w);
    }

    void registered()
    {
        RegisterRoomWindows();
        auto factory = mainwindow::CommandWindowFactory("N25");
        QVERIFY(factory);
        // The factory is called without a parent, so the slot owns the window.
        std::unique_ptr<QWidget> w(factory(nullptr));
        QVERIFY(qobject_cast<TForm_AA_Adr*>(w.get()));
        // The registration is global, so it is taken back once it has been checked.
        mainwindow::UnregisterCommandWindow("N25");
    }
};

// Provides main() and the QApplication for the windows; the moc include that follows is needed
// because the test class is declared in this source.
QTEST_MAIN(TestRoomList)
#include "tst_room_list.moc"
