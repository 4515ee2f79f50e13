// The small system windows against a real server: the operation log's
// paging, search and sort, its size, selection colour and loads without a
// busy hint; the personal idle-lock setting; the date and time
// picker; the tip of the day with its start-up flag; the shared icons.
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/main_commands.h"
#include "client/system/datetime_select.h"
#include "client/system/grid_config.h"
#include "client/system/knows.h"
#include "client/system/my_config.h"
#include "client/system/sys_log.h"
#include "client/system/system_config.h"
#include "client/system/system_windows.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"
#include "client_support/client_session.h"
#include "client_support/session_test.h"
#include "platform/localdb/config_ini.h"
#include "support/message_recorder.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using testsupport::ClientSession;
using testsupport::MessageRecorder;

// Drives each window through its own widgets and handlers, then checks what it shows and, for
// saved values, what reached the database or config.ini. Slots whose names end in _data supply
// rows to the slot of the same name, which runs once per row. The windows read process-wide state
// such as PageSize, IdleLockMinutes, ServerProxy, the busy hint and the command window registry,
// so tests set what they rely on first and several put it back afterwards.
class TestSystemWindows : public testsupport::SessionTest
{
    Q_OBJECT
private:
    // One settings save on the server; each leaves one log row.
    void saveSetting(const QString& value)
    {
        // The value goes between single quotes as it stands, so callers must pass text without a
        // quote; the tests pass plain digits.
        const connection::JsonArray master{"100", "0", "0", "0", "", "", "", QString::number(OperatorId),
                                           "",    "2"};
        const connection::JsonArray reply = ServerProxy->AA_EditBill(
            master, {"0", "0"}, connection::JsonArray::empty(), {"1", "0"},
            {"cfgvalues='" + value + "'", "accountsetid=6", "accountsetid=0", "accountsetid=6"}, {"0", "0"},
            connection::JsonArray::empty());
        // An empty first field in the reply means the save went through. A failed check here
        // returns only from this helper, so the calling test carries on although it is marked
        // failed.
        QCOMPARE(reply.text(0), QString());
    }

    // Counts the rows in the table itself rather than through the window, which gives the window's
    // totals an independent figure to match.
    int logCount() { return m_session->rows("xt_log", "logid", "").size(); }

private slots:
    void operationLogPages()
    {
        // Four saves guarantee at least four rows whatever the log held before, so pages of two
        // rows give at least two full pages.
        for (const char* v : {"4", "5", "6", "3"})
            saveSetting(QString::fromLatin1(v));
        // The stored setting and the client's PageSize are both put to 2 for this test, and both
        // are set again at its end.
        QCOMPARE(m_session->setSetting(4, "2"), QString());
        const int pageSize = PageSize;
        PageSize = 2;
        const int total = logCount();
        QVERIFY(total >= 4);
        // Rounds up: 4 rows give (4 + 1) / 2 = 2 pages, 5 rows give 3.
        const int pages = (total + 1) / 2;

        TForm_XT_SysLog w;
        w.show();
        QCOMPARE(w.ListView1->topLevelItemCount(), 2);
        QCOMPARE(w.panelText(0), "总记录：" + QString::number(total));
        QCOMPARE(w.panelText(1), "总页数：" + QString::number(pages));
        QCOMPARE(w.panelText(2), QString("当前页：1"));
        QCOMPARE(w.panelText(3), QString("当前行：1"));
        QCOMPARE(w.panelText(4), QString("已勾选：0"));
        QCOMPARE(w.ListView1->topLevelItem(0)->text(3), QString("修改系统设置"));
        QCOMPARE(w.ListView1->topLevelItem(0)->text(0), OperatorName);
        QVERIFY(!w.SpBtFirst->isEnabled() && !w.SpBtPrior->isEnabled());
        QVERIFY(w.SpBtNext->isEnabled() && w.SpBtLast->isEnabled() && w.SpBtAll->isEnabled());
        // Newest first: the times never rise down the page.
        QVERIFY(w.ListView1->topLevelItem(0)->text(1) >= w.ListView1->topLevelItem(1)->text(1));

        QTest::mouseClick(w.SpBtNext, Qt::LeftButton);
        QCOMPARE(w.List->curPage(), 2);
        QCOMPARE(w.panelText(2), QString("当前页：2"));
        QVERIFY(w.SpBtFirst->isEnabled() && w.SpBtPrior->isEnabled());
        w.ListView1->setCurrentItem(w.ListView1->topLevelItem(1));
        // The current row is counted through the whole log, not within the page: the second row of
        // page 2 is (2 - 1) * 2 + 2 = 4.
        QCOMPARE(w.List->curRow(), 4);
        QCOMPARE(w.panelText(3), QString("当前行：4"));

        QTest::mouseClick(w.SpBtLast, Qt::LeftButton);
        QCOMPARE(w.List->curPage(), pages);
        // The last page holds what the full pages before it leave over: with 5 rows on 3 pages
        // that is 5 - 2 * 2 = 1, with 4 rows on 2 pages it is 2.
        QCOMPARE(w.ListView1->topLevelItemCount(), total - 2 * (pages - 1));
        QVERIFY(!w.SpBtNext->isEnabled() && !w.SpBtLast->isEnabled());

        QTest::mouseClick(w.SpBtAll, Qt::LeftButton);
        QCOMPARE(w.ListView1->topLevelItemCount(), total);
        // With the whole log in one list there is no paging: the page count is 0 and all five
        // buttons go off, the one just clicked included.
        QCOMPARE(w.List->pageCount(), 0);
        for (QToolButton* b : {w.SpBtFirst, w.SpBtPrior, w.SpBtNext, w.SpBtLast, w.SpBtAll})
            QVERIFY(!b->isEnabled());

        // A keyword with a quote matches nothing and breaks nothing.
        w.Edit1->setText("a'b");
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        // The quote is doubled so that it stays inside the LIKE text instead of ending it.
        QVERIFY(w.List->listCondition().contains("opcontent like '%a''b%'"));
        QCOMPARE(w.ListView1->topLevelItemCount(), 0);
        QCOMPARE(w.List->curRow(), 0);
        QCOMPARE(w.panelText(3), QString("当前行：0"));
        QVERIFY(!w.SpBtNext->isEnabled());

        // A search started by Enter returns to paging even though the whole log was on show
        // before. The four saves above all match this text, so the first page is full again.
        w.Edit1->setText("修改系统设置");
        QTest::keyClick(w.Edit1, Qt::Key_Return);
        QCOMPARE(w.List->curPage(), 1);
        QCOMPARE(w.ListView1->topLevelItemCount(), 2);
        // An empty keyword drops the condition altogether, which brings the total back to the full
        // count.
        w.Edit1->clear();
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        QCOMPARE(w.List->listCondition(), QString());
        QCOMPARE(w.panelText(0), "总记录：" + QString::number(total));

        // The first header click sorts descending, the next ascending.
        QTest::mouseClick(w.SpBtAll, Qt::LeftButton);
        w.ListView1ColumnClick(1);
        // With the whole log on one page, the top and bottom rows are the ends of the sorted list.
        // Equal times pass in both directions.
        QVERIFY(w.ListView1->topLevelItem(0)->text(1) >= w.ListView1->topLevelItem(total - 1)->text(1));
        w.ListView1ColumnClick(1);
        QVERIFY(w.ListView1->topLevelItem(0)->text(1) <= w.ListView1->topLevelItem(total - 1)->text(1));

        PageSize = pageSize;
        QCOMPARE(m_session->setSetting(4, "20"), QString());
    }

    void operationLogWindowOfItsOwn()
    {
        // Two saves make sure that rows 0 and 1 exist for the colour checks below.
        saveSetting("3");
        saveSetting("3");
        int hints = 0;
        // The first callback counts each hint shown, the second does nothing.
        widgets::SetListBusyHint({[&] { ++hints; }, [] {}});
        TForm_XT_SysLog w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.N6Click();
        // The callback holds a reference to the local counter, so it must be taken out before this
        // slot returns.
        widgets::SetListBusyHint({});
        // Its loads show no busy hint.
        QCOMPARE(hints, 0);
        QVERIFY(w.ListView1->topLevelItemCount() >= 2);
        // Dragged smaller than 835 x 500, it keeps that size.
        w.resize(600, 300);
        QCOMPARE(w.size(), QSize(835, 500));
        // The selected row, even or odd, in the list's own selection colour;
        // the other odd rows on the tooltip colour.
        for (int row : {0, 1}) {
            w.ListView1->setCurrentItem(w.ListView1->topLevelItem(row));
            QVERIFY2(!w.ListView1->rowBackground(row).isValid(),
                     qPrintable(w.ListView1->rowBackground(row).name()));
        }
        // The loop leaves row 1 selected, so row 0 is now an unselected even row. An invalid
        // colour means that the row sets no background of its own.
        QCOMPARE(w.ListView1->rowBackground(0), QColor());
        // Moving the selection to row 0 makes row 1 an unselected odd row, the case that gets the
        // tooltip colour.
        w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
        QCOMPARE(w.ListView1->rowBackground(1), w.ListView1->palette().color(QPalette::ToolTipBase));
    }

    void personalSettingsRoundTrip_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<int>("stored");
        QTest::newRow("leading zeros") << "007" << false << 7;
        QTest::newRow("no upper limit") << "100000" << false << 100000;
        QTest::newRow("zero switches the lock off") << "0" << true << 0;
        QTest::newRow("negative by Enter is normalised") << "-5" << true << 0;
        QTest::newRow("letters by Enter are normalised") << "abc" << true << 0;
        // The result is 0 and not 1: text that is not a whole number is dropped as a whole, not
        // cut at the point.
        QTest::newRow("a decimal is normalised") << "1.5" << false << 0;
    }

    void personalSettingsRoundTrip()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(int, stored);
        // 12 is none of the expected results, so a save that changed nothing cannot pass.
        IdleLockMinutes = 12;
        TForm_XT_MyConfig d;
        d.show();
        QCOMPARE(d.Edit1->text(), QString("12"));
        d.Edit1->setText(typed);
        // Enter can save without the edit being left first, so the save has to normalise the text
        // too, not just the leave handler.
        if (byEnter)
            QTest::keyClick(d.Edit1, Qt::Key_Return);
        else
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages->count(), 0);
        QVERIFY(!d.isVisible());
        QCOMPARE(IdleLockMinutes, stored);
        // Read back from the operator's own staff row, since the global alone would not show that
        // the value reached the server.
        QCOMPARE(m_session->value("aa_staff", "idlemin", "staffid=" + QString::number(OperatorId)),
                 QString::number(stored));
    }

    void personalSettingsLeaveNormalises_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("letters") << "abc"
                                 << "0";
        QTest::newRow("negative") << "-5"
                                  << "0";
        QTest::newRow("decimal") << "1.5"
                                 << "0";
        // The number is above 2147483647, the largest 32-bit value, and becomes 0 rather than
        // being held at that limit.
        QTest::newRow("beyond 32 bits") << "99999999999"
                                        << "0";
        // Leaving the edit keeps valid text as typed; it turns into the number 7 when it is saved.
        QTest::newRow("leading zeros stay") << "007"
                                            << "007";
    }

    void personalSettingsLeaveNormalises()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TForm_XT_MyConfig d;
        d.Edit1->setText(typed);
        // The handler is called directly, so the dialog need not be shown or hold the focus.
        d.Edit1Exit();
        QCOMPARE(d.Edit1->text(), shown);
    }

    void personalSettingsFailedSaveKeepsTheValue()
    {
        IdleLockMinutes = 3;
        TForm_XT_MyConfig d;
        d.show();
        d.Edit1->setText("9");
        // The copy keeps the connection alive while the global is empty.
        auto proxy = ServerProxy;
        ServerProxy.reset();
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        // Put back before the checks, because a failed check returns at once and would leave later
        // tests without a connection.
        ServerProxy = proxy;
        // Nothing was sent: the operator is told why.
        QCOMPARE(m_messages->lastText(), QString("保存失败！\r\n未连接服务器"));
        // After a failed save the dialog stays open and the old limit stays in force, so the
        // operator can try again.
        QVERIFY(d.isVisible());
        QCOMPARE(IdleLockMinutes, 3);
    }

    void dateTimePicker()
    {
        TForm_XT_DateTime_Select1 d;
        d.show();
        QCOMPARE(d.DateTimePicker1->date(), QDate::currentDate());
        d.DateTimePicker1->setDate(QDate(2024, 3, 5));
        d.DateTimePicker2->setTime(QTime(14, 7, 9));
        QTest::mouseClick(d.b, Qt::LeftButton);
        // Date and time come from two separate edits and are joined with leading zeros, so
        // 14:07:09 keeps its two-digit parts.
        QCOMPARE(d.DateTimeText, QString("2024-03-05 14:07:09"));

        // A second dialog is needed because the first already holds a result. Escape leaves the
        // text empty, which tells the caller that nothing was chosen.
        TForm_XT_DateTime_Select1 esc;
        esc.show();
        QTest::keyClick(&esc, Qt::Key_Escape);
        QCOMPARE(esc.DateTimeText, QString());
    }

    void tipOfTheDay()
    {
        // Without the file there is no stored flag, so the window starts as on a first run.
        QFile::remove(AppDir + "/config.ini");
        {
            TForm_XT_Knows w;
            w.show();
            QVERIFY(w.CheckBox1->isChecked());
            // The fallback 7 is neither on nor off, so reading 1 proves that the window itself
            // wrote the flag.
            QCOMPARE(localdb::readConfigInt(AppDir, "Cfg", "KnowsFlag", 7), 1);
            const QString first = w.shownText();
            QVERIFY(first.startsWith("  您知道吗？") || first.contains("您知道吗？"));
            QVERIFY(first.contains(QString(85, QLatin1Char('-'))));
            // The dash line stands on one line across the box, as drawn.
            if (qEnvironmentVariableIsSet("LISHU_GRAB"))
                w.grab().save(qEnvironmentVariable("LISHU_GRAB"));
            const QTextBlock dashes = w.RichEdit1->document()->findBlockByNumber(1);
            QCOMPARE(dashes.text(), QString(85, QLatin1Char('-')));
            QVERIFY(dashes.layout());
            // One layout line means that the dashes did not wrap, and the hidden scroll bar means
            // that they do not run past the box either.
            QCOMPARE(dashes.layout()->lineCount(), 1);
            QCOMPARE(w.RichEdit1->horizontalScrollBar()->isVisible(), false);
            QVERIFY(first.contains("房间目录"));
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            QVERIFY(w.shownText() != first);
            // Round the whole list and back to the first tip.
            const int count = w.ADOQuery1.RecordCount();
            QVERIFY(count >= 30);
            // One step was already made by the mouse click, so count - 1 more make a full round:
            // with 30 tips, 1 + 29 = 30.
            for (int i = 1; i < count; ++i)
                w.BitBtn2Click();
            QCOMPARE(w.shownText(), first);
            QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
            // The flag is stored on the click itself, while the window is still open.
            QCOMPARE(localdb::readConfigInt(AppDir, "Cfg", "KnowsFlag", 7), 0);
        }
        // The first window is gone by now, so this one takes its state from the file, and showing
        // it must not switch the flag on again.
        TForm_XT_Knows off;
        off.show();
        QVERIFY(!off.CheckBox1->isChecked());
        QCOMPARE(localdb::readConfigInt(AppDir, "Cfg", "KnowsFlag", 7), 0);
    }

    void sharedIcons()
    {
        TForm_XT_ShareControl* share = ShareControl();
        QCOMPARE(share->ImgTree.size(), 2);
        QCOMPARE(share->ImgBillState1.size(), 4);
        for (const QIcon& icon : share->ImgTree)
            QVERIFY(!icon.pixmap(16, 16).isNull());
        for (const QIcon& icon : share->ImgBillState1)
            QVERIFY(!icon.pixmap(20, 20).isNull());
        // -1 is what BillStateImageIndex gives for a bill without a picture, so it has to yield an
        // empty image, not an access outside the list.
        QVERIFY(share->billStateImage(-1).isNull());
    }

    void commandsOpenTheSystemWindows()
    {
        RegisterSystemWindows();
        // The factory is given no parent, so the test owns the window and the smart pointer
        // deletes it.
        std::unique_ptr<QWidget> settings(mainwindow::CommandWindowFactory("N3")(nullptr));
        QVERIFY(qobject_cast<TForm_XT_Config*>(settings.get()));
        QCOMPARE(settings->property("Saved").toInt(), 0);
        // N29 and N42 open the same window class; the grid name tells which layout is being set
        // up.
        std::unique_ptr<QWidget> layout(mainwindow::CommandWindowFactory("N29")(nullptr));
        auto* grid = qobject_cast<TForm_XT_GridConfig*>(layout.get());
        QVERIFY(grid);
        QCOMPARE(grid->GridName, QString("单据录入打印明细"));
        QCOMPARE(grid->GridTitle, QString("单据录入"));
        std::unique_ptr<QWidget> entry(mainwindow::CommandWindowFactory("N42")(nullptr));
        QCOMPARE(qobject_cast<TForm_XT_GridConfig*>(entry.get())->GridName, QString("单据录入明细"));
        std::unique_ptr<QWidget> log(mainwindow::CommandWindowFactory("N8")(nullptr));
        QCOMPARE(log->windowTitle(), QString("系统日志"));
        std::unique_ptr<QWidget> mine(mainwindow::CommandWindowFactory("N120")(nullptr));
        QVERIFY(qobject_cast<QDialog*>(mine.get()));
        std::unique_ptr<QWidget> tip(mainwindow::CommandWindowFactory("N70")(nullptr));
        QVERIFY(tip->inherits("TForm_XT_Knows"));
        // The registry outlives this slot, so the entries are taken out again.
        for (const char* item : {"N3", "N8", "N120", "N42", "N29", "N70"})
            mainwindow::UnregisterCommandWindow(QString::fromLatin1(item));
    }

    void billStateImage_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("printQty");
        QTest::addColumn<int>("index");
        // The print count matters just for audited bills: waiting gives 0 and voided gives 3
        // whether printed or not, while audited gives 1 once printed and -1, no picture, before
        // that.
        QTest::newRow("waiting, printed") << 0 << 3 << 0;
        QTest::newRow("waiting, not printed") << 0 << 0 << 0;
        QTest::newRow("voided, printed") << 2 << 5 << 3;
        QTest::newRow("audited, printed once") << 1 << 1 << 1;
        QTest::newRow("audited, never printed") << 1 << 0 << -1;
    }

    void billStateImage()
    {
        QFETCH(int, state);
        QFETCH(int, printQty);
        QFETCH(int, index);
        QCOMPARE(BillStateImageIndex(state, printQty), index);
    }
};

// Supplies main() with the application object that widgets need and runs the private slots in the
// order of their declaration.
QTEST_MAIN(TestSystemWindows)
#include "tst_system_windows.moc"
