// Receipt books from issue to use, against a real server: 票据管理 issues a
// range of fifty numbers to a collector through 领票据; receipt entry then
// offers the collector his first free number, a saved receipt takes it, a
// number another workstation took first is refused and the next one
// offered; 我的票据 shows the used number and the free rest by state; the
// issue list searches, keeps a restricted operator's counts to his own
// issues and deletes an unused book while refusing a used one; and the
// main window opens both windows once.

#include "book_fixture.h"
#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/books/book_windows.h"
#include "client/receipts/books/my_receipts_window.h"
#include "client/receipts/books/receipt_books_window.h"
#include "client/receipts/books/receipt_issue_dialog.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/receipt_number.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client/receipts/lists/operator_log.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/failure_box.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

// After the frame classes it drives.
#include "client/receipts/entry/entry_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

using testsupport::FailureBox;
using testsupport::hidden;
using testsupport::openWindow;
using testsupport::rowWithCode;

namespace {

// Used with setSetting, which takes "1" before 收款员甲 enters receipts and "0" when the administrator
// looks at every collector's numbers. The client's own flag BillCodeLimit is a separate global, so
// a test that changes one has to see to the other as well.
constexpr int kBillCodeLimitRow = 21; // xt_accountset: "billcodelimit"

// The text of a row in the column showing `colname`.
QString cellOf(const TPagedListView* list, int row, const QString& colname)
{
    // The column is looked up by its name, so a layout with its columns in another order leaves
    // the tests valid. The position in columnCfgs() is also the index row()->text() takes.
    const auto& cols = list->columnCfgs();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].colname == colname)
            return list->row(row)->text(i);
    // A missing column returns a text that no expected value equals, so the failing comparison
    // names the column instead of showing an empty cell.
    return QStringLiteral("<no column %1>").arg(colname);
}

} // namespace

// The slots run in the order they are declared and share one database, so each builds on what the
// earlier ones stored: the book of fifty, then receipts 0001 and 0002, then the second book from
// searchIssues, then the deletion. The expected counts, such as 48 unused numbers, hold only in
// that order. A slot moved, or run alone, finds other data.
class TestReceiptBooks : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // Kept between the two newReceipt calls of one test and released in cleanupTestCase, so it
    // outlives the slot that fills it.
    std::unique_ptr<TForm_SS_Sale> m_entry;
    int m_collector = 0;  // 收款员甲: enters receipts from his book
    int m_restricted = 0; // 收款员乙: browses only his own issues
    // Set by issueThroughTheList; searchIssues and deleteUsedAndUnusedBooks read it later to tell
    // this book from the one of 收款员乙.
    QString m_bookCode;   // the fifty numbers of 收款员甲

    // The login and the operator globals are set together, because the windows work with both. A
    // failed QVERIFY in here leaves only this helper: the calling slot is marked failed but runs
    // on.
    void asAdministrator()
    {
        QVERIFY(m_session->loginAsAdministrator());
        OperatorName = m_session->server().adminName();
        OperatorRole = QStringLiteral("管理员");
        OperatorDept = QStringLiteral("财务部");
        BillCodeLimit = false;
    }

    // The department is emptied so that 财务部 from asAdministrator does not carry over to a
    // collector. BillCodeLimit is not touched here; a test that needs it on sets it after this
    // call.
    void as(int staffId, const QString& name)
    {
        QVERIFY(m_session->login(staffId, QString()));
        OperatorName = name;
        OperatorDept = QString();
    }

    // 领用 on the list: the dialog types one range, saves, and is closed;
    // the bill number the server gave the issue.
    QString issueThroughList(TForm_SS_Receipt_Query1& w, const QString& count, const QString& start,
                             const QString& end, const QString& collector, const QString& remark = QString())
    {
        // Filled inside the handler and returned after the click. This works because the click on
        // 领用 comes back only when the dialog has closed, so the captured references are still
        // alive while the handler runs.
        QString code;
        QObject context;
        testsupport::whenModal<TForm_SS_Receipt_Edit1>(
            [&](TForm_SS_Receipt_Edit1* d) {
                // Each value goes into both rows of the dialog, since the save compares them and
                // refuses a difference.
                for (QLineEdit* e : {d->Edit2, d->Edit3})
                    e->setText(count);
                for (QLineEdit* e : {d->Edit15, d->Edit4})
                    e->setText(start);
                for (QLineEdit* e : {d->Edit7, d->Edit5})
                    e->setText(end);
                d->BoxSKR1->setEditText(collector);
                d->BoxSKR2->setEditText(collector);
                d->BoxRemark1->setEditText(remark);
                d->BitBtn1->click();
                // Read between save and close. A stored issue shows the server's number here,
                // while a refused one still shows 系统默认编号, which is why the caller compares the
                // result with that text.
                code = d->Edit1->text();
                d->BitBtn2->click();
            },
            &context);
        // The handler has to be in place before this click, as the click itself runs the dialog.
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        return code;
    }

    void clickNode(TForm_SS_Receipt_Query2& w, int node)
    {
        // The nodes count from 0: 全部, 未使用, 已使用, 已作废. The click goes to the viewport because an
        // item view takes its mouse events there and visualItemRect() answers in viewport
        // coordinates.
        QTreeWidgetItem* item = w.TreeView1->topLevelItem(node);
        QTest::mouseClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                          w.TreeView1->visualItemRect(item).center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        // Smaller than the book of fifty, so the numbers of 收款员甲 need several pages: 48 unused
        // ones show as 20 rows with a next page.
        PageSize = 20;
        testsupport::useEntrySettings();
        asAdministrator();
        m_collector = booktest::addStaff("C01", "收款员甲", "收款人", {"0100603"});
        // Neither of his two rights lets him add, delete or export in 票据管理;
        // restrictedOperatorCountsOnlyHisIssues expects exactly those refusals.
        m_restricted = booktest::addStaff("C02", "收款员乙", "收款人", {"0101902", "0101202"});
        QVERIFY(m_collector > 0 && m_restricted > 0);
        // The room both receipts of receiptTakesTheNextFreeNumber are entered for. insertNumbered
        // answers with an error text, empty when the row went in.
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage,fz_amt",
                                           "'R101','A栋101','a101',30,500"),
                 QString());
    }

    void cleanupTestCase()
    {
        // The entry window goes first, while the session it was opened in still exists; the base
        // class then ends that session.
        m_entry.reset();
        SessionTest::cleanupTestCase();
    }

    void issueThroughTheList()
    {
        // Opened before anything is issued, to see the empty list: no current row, and the button
        // for all records disabled.
        auto w = openWindow<TForm_SS_Receipt_Query1>();
        QCOMPARE(w->ListView1->rowCount(), 0);
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：0"));
        QVERIFY(!w->List->SpBtAll->isEnabled());
        // The count has to agree with the range: 0050 - 0001 + 1 = 50.
        m_bookCode = issueThroughList(*w, "50", "0001", "0050", "收款员甲");
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(u'|')));
        QVERIFY(!m_bookCode.isEmpty() && m_bookCode != QStringLiteral("系统默认编号"));
        // The save reloaded today's page, the new issue first with its numbers below.
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), m_bookCode);
        QCOMPARE(cellOf(w->ListView1, 0, "totalqty"), QStringLiteral("50"));
        QCOMPARE(cellOf(w->ListView1, 0, "by_unusedqty"), QStringLiteral("50"));
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：1"));
        // All fifty numbers are listed although PageSize is 20, so the numbers below an issue are
        // not cut into pages as the issues are.
        QCOMPARE(w->ListView2->rowCount(), 50);
        QCOMPARE(cellOf(w->ListView2, 0, "billcode"), QStringLiteral("0001"));
        QCOMPARE(cellOf(w->ListView2, 49, "billcode"), QStringLiteral("0050"));
        QCOMPARE(cellOf(w->ListView2, 0, "by_billstate"), QStringLiteral("未使用"));

        // The issue's operation log.
        QStringList events;
        {
            QObject context;
            testsupport::whenModal<TForm_AA_OperatorLog>(
                [&](TForm_AA_OperatorLog* log) {
                    for (int i = 0; i < log->ListView1->rowCount(); ++i)
                        events << log->ListView1->row(i)->text(2);
                    // Closing the log ends its modal run; without it the trigger of N7 would not
                    // return.
                    log->reject();
                },
                &context);
            w->N7->trigger();
        }
        QCOMPARE(events, QStringList{"新增单据"});
    }

    // The numbers' column layout unread when the window is made is read
    // again at the first load of numbers, instead of listing blank rows
    // without their columns.
    void numbersLayoutReadAgainAtTheNextLoad()
    {
        // The local copy keeps the proxy alive while the global one is empty. The window is
        // constructed in that gap, so it cannot read the layout, and the proxy is back before
        // show() loads the first rows.
        auto proxy = ServerProxy;
        ServerProxy.reset();
        auto w = std::make_unique<TForm_SS_Receipt_Query1>();
        ServerProxy = proxy;
        // The unique_ptr owns the window, so closing it must not delete it as well.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w->ListView2->columnCfgs().isEmpty());
        w->show();
        QVERIFY(w->ListView1->rowCount() > 0);
        // The second reading of the layout succeeds silently; the operator is not told of the
        // first one.
        QCOMPARE(m_messages->texts(), QStringList());
        QVERIFY(!w->ListView2->columnCfgs().isEmpty());
        const int numbers = w->ListView2->rowCount();
        QVERIFY(numbers > 0);
        QCOMPARE(cellOf(w->ListView2, 0, "billcode"), QStringLiteral("0001"));
    }

    void receiptTakesTheNextFreeNumber()
    {
        // Written while the administrator is still logged in; the login changes to the collector
        // on the next line.
        QCOMPARE(m_session->setSetting(kBillCodeLimitRow, "1"), QString());
        as(m_collector, QStringLiteral("收款员甲"));
        // Set after the login because asAdministrator left it false. With it on, the entry window
        // offers the collector numbers from his own book.
        BillCodeLimit = true;
        ReceiptEntryFrame* frame = testsupport::newReceipt(m_entry);
        QCOMPARE(frame->Edit1->text(), QStringLiteral("0001"));
        testsupport::pickRoom(frame, QStringLiteral("R101"));
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(u'|')));
        // Read from the table by the id the save gave the frame, so the check does not rest on
        // what the window shows.
        QCOMPARE(m_session->value("ss_sale", "billcode", QStringLiteral("saleid=%1").arg(frame->BillId)),
                 QStringLiteral("0001"));

        // Another workstation of the same collector saves 0002 while this
        // one offers it: the save here is refused with the offer of 0003,
        // which declined leaves the receipt as it was; 新单 offers 0003.
        frame = testsupport::newReceipt(m_entry);
        QCOMPARE(frame->Edit1->text(), QStringLiteral("0002"));
        // Saved through the fixture and not through the open window, which therefore still holds
        // its offer of 0002 when 保存 is pressed.
        listtest::Bill other;
        other.code = QStringLiteral("0002");
        other.collector = QStringLiteral("收款员甲");
        other.department.clear(); // his own: he may not name another
        QVERIFY(listtest::saveReceipt(other) > 0);
        testsupport::pickRoom(frame, QStringLiteral("R101"));
        // The answer is queued before the click because the question comes up, and is answered,
        // while the click is being handled.
        m_messages->answerNext(ui::Answer::No);
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages->texts(),
                 QStringList{
                     "单据编号已存在！\r\n票据号“0002”已被使用，是否改用您的下一个未使用的票据号“0003”？"});
        QCOMPARE(frame->Edit1->text(), QStringLiteral("0002"));
        frame = testsupport::newReceipt(m_entry);
        QCOMPARE(frame->Edit1->text(), QStringLiteral("0003"));
        // The refused save left no row, and 0003 is only offered: showing a number in the entry
        // window does not store it.
        QCOMPARE(m_session->rows("ss_sale", "billcode", "billcode like '000%'", "billcode asc"),
                 (QList<QStringList>{{"0001"}, {"0002"}}));
    }

    // The book of fifty splits into 48 unused, 2 used and 0 void. The list starts with the highest
    // number, so 0050 leads the unused ones and 0002 the used ones.
    void myNumbersByState_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("first"); // latest issued first
        QTest::addColumn<QString>("state");
        QTest::newRow("全部") << 0 << "总记录：50"
                              << "0050"
                              << "未使用";
        QTest::newRow("未使用") << 1 << "总记录：48"
                                << "0050"
                                << "未使用";
        QTest::newRow("已使用") << 2 << "总记录：2"
                                << "0002"
                                << "已使用";
        // An empty first number tells the test to expect an empty list and to stop before it reads
        // row 0.
        QTest::newRow("已作废") << 3 << "总记录：0" << QString() << QString();
    }

    void myNumbersByState()
    {
        // Still 收款员甲, after his two receipts.
        QFETCH(int, node);
        auto w = openWindow<TForm_SS_Receipt_Query2>();
        QVERIFY(w->CheckBox1->isHidden());
        // The window opens on 未使用 and has already loaded it. The data row for that node therefore
        // clicks the current node, and its figures must stay the same.
        QCOMPARE(w->TreeView1->currentItem(), w->TreeView1->topLevelItem(1));
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：48"));
        clickNode(*w, node);
        QTEST(w->panelText(0), "records");
        QFETCH(QString, first);
        if (first.isEmpty()) {
            QCOMPARE(w->ListView1->rowCount(), 0);
            QCOMPARE(w->panelText(3), QStringLiteral("当前行：0"));
            return;
        }
        QCOMPARE(cellOf(w->ListView1, 0, "billcode"), first);
        QTEST(cellOf(w->ListView1, 0, "by_billstate"), "state");
        QCOMPARE(cellOf(w->ListView1, 0, "skrname"), QStringLiteral("收款员甲"));
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：1"));
        // Twenty a page: the page count is that of his numbers alone.
        QCOMPARE(w->ListView1->rowCount(), qMin(20, w->panelText(0).mid(4).toInt()));
    }

    void administratorSeesEveryCollectorWhenAsked()
    {
        // The previous slot left 收款员甲 logged in. This call also turns BillCodeLimit off, and the
        // next line does the same for the stored setting.
        asAdministrator();
        QCOMPARE(m_session->setSetting(kBillCodeLimitRow, "0"), QString());
        auto w = openWindow<TForm_SS_Receipt_Query2>();
        QVERIFY(!w->CheckBox1->isHidden());
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：0")); // none issued to him
        w->CheckBox1->setChecked(true);
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：0")); // counts from the next load
        w->N6->trigger();
        // The 48 are the unused numbers of 收款员甲, the sole holder so far; the book of 收款员乙 is
        // issued later, in searchIssues. A book issued before this point would change the figure.
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：48"));
        QCOMPARE(w->ListView1->rowCount(), 20);
        QVERIFY(w->List->SpBtNext->isEnabled());
    }

    void searchIssues_data()
    {
        // The field is an index into ComboBox1: 0 searches the issue number, 3 the collector, 4
        // the remark. The collectors are expected in list order, the newest issue first.
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("collectors");
        QTest::newRow("no keyword, today") << "今日业务" << 0 << "" << QStringList{"收款员乙", "收款员甲"};
        QTest::newRow("by collector") << "全部业务" << 3 << "乙" << QStringList{"收款员乙"};
        // The quote belongs to the keyword; if it reached the query as it stands, it would end the
        // text literal there.
        QTest::newRow("remark with a quote") << "本月业务" << 4 << "O'Neil" << QStringList{"收款员乙"};
        // The percent sign matches the 'Neil between O and 备 in the remark O'Neil备用.
        QTest::newRow("percent sign stays a wildcard")
            << "全部业务" << 4 << "O%备" << QStringList{"收款员乙"};
        QTest::newRow("by issue number") << "全部业务" << 0 << "nothing-like-it" << QStringList{};
    }

    void searchIssues()
    {
        QFETCH(QString, scope);
        QFETCH(int, field);
        QFETCH(QString, keyword);
        auto w = openWindow<TForm_SS_Receipt_Query1>();
        // The second book is issued once, by whichever data row runs first. Later rows find two
        // issues and skip this, so each data row can also be run without the others.
        if (rowWithCode(w->ListView1, m_bookCode) && w->ListView1->rowCount() == 1)
            issueThroughList(*w, "5", "0101", "0105", "收款员乙", "O'Neil备用");
        w->ComboBox2->setCurrentText(scope);
        w->ComboBox1->setCurrentIndex(field);
        w->Edit1->setText(keyword);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QStringList collectors;
        for (int i = 0; i < w->ListView1->rowCount(); ++i)
            collectors << cellOf(w->ListView1, i, "skrname");
        QTEST(collectors, "collectors");
        // The total can be compared with the visible rows because two issues at most fit on one
        // page of twenty.
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：%1").arg(collectors.size()));
        QCOMPARE(m_messages->count(), 0);
    }

    void restrictedOperatorCountsOnlyHisIssues()
    {
        as(m_restricted, QStringLiteral("收款员乙"));
        auto w = openWindow<TForm_SS_Receipt_Query1>();
        // Two issues are stored at this point, so the single row shows that the list itself is
        // limited to his own.
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(cellOf(w->ListView1, 0, "skrname"), QStringLiteral("收款员乙"));
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
        QCOMPARE(w->panelText(1), QStringLiteral("总页数：1"));
        // Without their rights 领用, 删除 and the two exports refuse.
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
        w->Excel1->trigger();
        w->Excel2->trigger();
        const QString refused = QStringLiteral(
            "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
            "票据管理中添加【%1】权限！");
        // One refusal for each of the four actions, in the order they were tried. Both exports ask
        // for the same right, so 导出 comes twice.
        QCOMPARE(m_messages->texts(), (QStringList{refused.arg("新增"), refused.arg("删除"),
                                                   refused.arg("导出"), refused.arg("导出")}));
        QCOMPARE(w->ListView1->rowCount(), 1);
        // The following slots open the list without logging in themselves and rely on the
        // administrator being back.
        asAdministrator();
    }

    void deleteUsedAndUnusedBooks()
    {
        auto w = openWindow<TForm_SS_Receipt_Query1>();
        QCOMPARE(w->ListView1->rowCount(), 2);
        w->N1->trigger(); // 全选
        QCOMPARE(w->panelText(4), QStringLiteral("已勾选：2"));
        // Queued ahead of the click, as the deletion asks for confirmation before it starts.
        m_messages->answerNext(ui::Answer::Yes);
        QString failures;
        {
            FailureBox box;
            QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
            // Taken out while the box still exists; the comparison follows after the scope has
            // closed.
            failures = box.text;
        }
        QCOMPARE(failures.trimmed(), m_bookCode + QStringLiteral("：票据已使用，不能删除！"));
        // The used book stays, ticked, with its numbers; the other is gone.
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), m_bookCode);
        QCOMPARE(w->panelText(4), QStringLiteral("已勾选：1"));
        QCOMPARE(w->ListView2->rowCount(), 50);
        QCOMPARE(m_session->rows("ss_receipt", "skrname", "receiptid>0"), (QList<QStringList>{{"收款员甲"}}));
        // The numbers go with their issue: no detail row of 收款员乙 may be left to block the same
        // range later.
        QCOMPARE(m_session->rows("ss_receiptdetail", "billcode", "skrname='收款员乙'").size(), 0);
    }

    // 保存 in 领票据 while the server dies right after its commit, and the
    // dialog closed before the server is back: once the client settles the
    // issue, the open list shows it, as a save answered at once does.
    void issueSettledAfterItsDialogClosed()
    {
        auto w = openWindow<TForm_SS_Receipt_Query1>();
        const int rows = w->ListView1->rowCount();
        // The client gives up repeating the save after one second instead of twenty, which keeps
        // the wait short. The guard below restores the longer window even if a check fails and
        // leaves the slot early.
        ShareDM1->ShareConn.setResendWindowMs(1000);
        const auto resend = qScopeGuard([] { ShareDM1->ShareConn.setResendWindowMs(20000); });
        QStringList told;
        {
            QObject context;
            testsupport::whenModal<TForm_SS_Receipt_Edit1>(
                [&](TForm_SS_Receipt_Edit1* d) {
                    for (QLineEdit* e : {d->Edit2, d->Edit3})
                        e->setText(QStringLiteral("2"));
                    for (QLineEdit* e : {d->Edit15, d->Edit4})
                        e->setText(QStringLiteral("0901"));
                    for (QLineEdit* e : {d->Edit7, d->Edit5})
                        e->setText(QStringLiteral("0902"));
                    d->BoxSKR1->setEditText(QStringLiteral("收款员甲"));
                    d->BoxSKR2->setEditText(QStringLiteral("收款员甲"));
                    // Restarted only when the form is filled, so that the save is the write that
                    // meets the server set to die.
                    restartServer("write-after-commit");
                    d->BitBtn1->click();
                    // Kept for a check after the dialog has closed. A failed check in here would
                    // leave only the handler, with the dialog still open and the click never
                    // returning.
                    told = m_messages->texts();
                    m_messages->clear();
                    d->BitBtn2->click(); // 退出 while the issue waits
                },
                &context);
            QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        }
        QCOMPARE(told, QStringList{connection::kOutcomeUnknownText});
        // The old server has to be gone before another is started in its place.
        QTRY_VERIFY(!m_session->server().isRunning());
        restartServer(QByteArray());
        // Found by its number, since the dialog never learned the id. That it exists shows the
        // issue was committed although no answer came.
        const QString issue = m_session->value("ss_receiptdetail", "receiptid", "billcode='0901'");
        QVERIFY(!issue.isEmpty());
        const QString code = m_session->value("ss_receipt", "billcode", "receiptid=" + issue);
        QVERIFY(!code.isEmpty());
        // Nothing has reloaded the list yet, so the row awaited below can come only from the
        // settled save.
        QCOMPARE(w->ListView1->rowCount(), rows);

        QTRY_VERIFY_WITH_TIMEOUT(
            serverAnswered() && connection::UnsettledWrites::instance().waiting() == 0 &&
                w->ListView1->rowCount() == rows + 1,
            30000);
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), code);
        QCOMPARE(m_messages->texts(), QStringList{connection::SettledOutcomeText(
                                          {QStringLiteral("领用的票据"), true, QString()})});
        m_messages->clear();
    }

    void opensFromTheMainWindow()
    {
        RegisterReceiptBookWindows();
        // The second N40 brings the open list forward.
        const testsupport::CommandTabs tabs = testsupport::runMainCommands({"N40", "N41", "N40"});
        // Three commands leave two tabs: the repeated N40 makes no second list.
        QCOMPARE(tabs.captions, (QStringList{"我的票据", "票据管理"}));
        QCOMPARE(tabs.current, QStringLiteral("票据管理"));
        QCOMPARE(m_messages->count(), 0);
    }
};

QTEST_MAIN(TestReceiptBooks)
#include "tst_receipt_books.moc"
