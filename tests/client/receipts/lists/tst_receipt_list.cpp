// The receipt list "单据查询" against a real server with a thousand seeded
// receipts: the first showing, scopes and field search (quotes and LIKE
// wildcards in the keyword), paging, the batch state changes and the
// delete with a bill the server refuses, edit in both entry frames, copy
// into receipt entry, printing, export, the operation log, the advanced
// query and a restricted operator.
#include "../account_set_db.h"
#include "bill_list_fixture.h"
#include "client/common/globals.h"
#include "client/connection/server_connection.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_folder.h"
#include "client/receipts/entry/receipt_entry_commands.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/lists/advanced_query_dialog.h"
#include "client/receipts/lists/history_forms.h"
#include "client/receipts/lists/list_windows.h"
#include "client/receipts/lists/operator_log.h"
#include "client/receipts/receipt_globals.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/failure_box.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "platform/report/report.h"
#include "support/message_recorder.h"
#include "support/save_file_recorder.h"
#include "support/when_shown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <memory>

using listtest::Bill;
using widgets::TPagedListView;

using testsupport::columnOf;
using testsupport::FailureBox;
using testsupport::hidden;
using testsupport::openWindow;
using testsupport::rowWithCode;

namespace {

// Drives the receipt list window through its controls and handlers, then checks the result in the
// window and, where data changes, in the server's tables as well. initTestCase saves the receipts
// once, and the test functions share them. Qt Test runs the functions in the order they are
// declared, and several need what earlier ones left behind: searches count on every receipt still
// waiting, the delete starts from the states the batch test set, and the log tests read the events
// it caused. Operator, page size and print settings are globals, so a test that changes them
// affects the ones after it.
constexpr int kMany = 3000;

// Pads the number to five digits, so 7 gives LS00007 and 3000 gives LS03000. The fixed width makes
// partial codes countable: LS0001 is contained in LS00010 to LS00019 and in no other code, which
// is ten receipts.
QString code(int n)
{
    return QStringLiteral("LS%1").arg(n, 5, 10, QLatin1Char('0'));
}

// Adds a print style to the local print database and returns its RecID. The id is read back as the
// largest one in the table, which is right only as long as nothing else inserts a style in
// between. The type is bound twice, for the type column and for flag2.
int addStyle(const QString& name, const QString& file, int type)
{
    localdb::LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
    q.setSQL(
        QStringLiteral("insert into PrintConfig (stylename, MydefineName, PrintFile, type, flag1, flag2) "
                       "values (?, '', ?, ?, 0, ?)"),
        {name, file, type, type});
    q.ExecSQL();
    q.setSQL(QStringLiteral("select max(RecID) as id from PrintConfig"));
    q.Open();
    return q.FieldByName(QStringLiteral("id")).AsInteger();
}

} // namespace

class TestReceiptList : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // Receipt ids by bill code, for tests that address a bill on the server directly. A code that
    // was never added gives 0.
    QHash<QString, int> m_ids;

    // Sets the controls and presses Return in the keyword box, as an operator would. On a combo
    // box that cannot be edited, setCurrentText leaves the selection alone when the caption is not
    // in the list, so a mistyped caption would quietly search with the previous choice.
    void search(TForm_SS_History& w, const QString& scope, const QString& field, const QString& keyword)
    {
        w.ComboBox2->setCurrentText(scope);
        w.ComboBox1->setCurrentText(field);
        w.Edit1->setText(keyword);
        QTest::keyClick(w.Edit1, Qt::Key_Return);
    }

    int addReceipt(const Bill& b)
    {
        const int id = listtest::saveReceipt(b);
        m_ids.insert(b.code, id);
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        OperatorName = m_session->server().adminName();
        // The paging figures and the row counts of the searches are worked out from this value.
        PageSize = 20;
        QElapsedTimer clock;
        clock.start();
        // The values are spread so that results can be computed. Days run from 1 to 28, so each
        // date is valid and stays in January, leaving February to the two Q receipts. Every tenth
        // receipt costs 12.5, which makes 300 of them, and the others cost 101 upwards, so no
        // other seeded amount in this loop equals it.
        for (int n = 1; n <= kMany; ++n) {
            Bill b;
            b.code = code(n);
            b.date = QDate(2024, 1, 1 + n % 28);
            b.room = QStringLiteral("A栋%1").arg(n % 50);
            b.company = QStringLiteral("公司%1").arg(n % 20);
            b.linkman = QStringLiteral("联系人%1").arg(n % 10);
            b.total = n % 10 == 0 ? 12.5 : 100 + n;
            QVERIFY(addReceipt(b) > 0);
        }
        qInfo("%d receipts saved in %lld ms", kMany, qint64(clock.elapsed()));
        Bill q1;
        // Q0001 and Q0002 are a pair for quotes and wildcards. Q0001 holds a real quote,
        // underscore and percent sign; Q0002 has the same texts without them or with a digit
        // instead. Each keyword that uses one of these characters must find exactly one of the
        // two.
        q1.code = QStringLiteral("Q0001");
        q1.date = QDate(2024, 2, 1);
        q1.room = QStringLiteral("O'Neil公寓");
        q1.linkman = QStringLiteral("王_五");
        q1.remark = QStringLiteral("100%满意");
        QVERIFY(addReceipt(q1) > 0);
        Bill q2 = q1;
        q2.code = QStringLiteral("Q0002");
        q2.room = QStringLiteral("ONeil公寓");
        q2.linkman = QStringLiteral("王五");
        q2.remark = QStringLiteral("1005室");
        q2.collector = QStringLiteral("收款员甲"); // the restricted operator's only receipt
        QVERIFY(addReceipt(q2) > 0);
        // Today's: the first showing lists them, the commands work on them.
        for (int n = 1; n <= 3; ++n) {
            Bill t;
            t.code = QStringLiteral("JR000%1").arg(n);
            // The second receipt gets bill type 1, which later decides the frame the edit window
            // opens with. The first is a move-out, which shows as useflag -1 and a red row.
            t.billType = n == 2 ? 1 : 0;
            t.moveOut = n == 1;
            t.remark = QStringLiteral("今日%1").arg(n);
            QVERIFY(addReceipt(t) > 0);
        }
    }

    // Runs before every test function and every data row. It replaces the base class's slot, so
    // that one is called by hand. The operator name is set again because some tests switch to
    // another operator and do not switch the name back.
    void init()
    {
        SessionTest::init();
        OperatorName = m_session->server().adminName();
    }

    void opensOnTodaysReceipts()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        QCOMPARE(w->windowTitle(), QStringLiteral("单据查询"));
        QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("今日业务"));
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("按单据编号查询"));
        // The first showing uses the bare scope text, without the " 1=1 and" in front that a
        // search with an empty keyword gets.
        QCOMPARE(w->ListCondition,
                 QStringLiteral("convert(nvarchar,a.billdate,23)=convert(nvarchar,getdate(),23)"));
        QCOMPARE(w->ListView1->rowCount(), 3);
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("JR0003")); // newest first
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：3"));
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：1"));
        // Three rows fit on one page of twenty, so there is nothing to page to and nothing more to
        // show.
        QVERIFY(!w->List->SpBtNext->isEnabled());
        QVERIFY(!w->List->SpBtAll->isEnabled());
        // Hidden fields by name, the layout's columns shown, state colours.
        QTreeWidgetItem* moveOut = rowWithCode(w->ListView1, "JR0001");
        QCOMPARE(hidden(moveOut, "useflag"), QStringLiteral("-1"));
        QCOMPARE(hidden(moveOut, "billstate"), QStringLiteral("0"));
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0002"), "billtype"), QStringLiteral("1"));
        // A waiting bill has state image 0. Its red text comes from the move-out, not from the
        // state; audited and voided bills are checked for magenta and blue further on.
        QCOMPARE(hidden(moveOut, "stateimage"), QStringLiteral("0"));
        QCOMPARE(w->ListView1->rowTextColour(w->ListView1->rowIndex(moveOut)), QColor(Qt::red));
        QVERIFY(columnOf(w->ListView1, "billcode") >= 0);
        QCOMPARE(columnOf(w->ListView1, "cnamt"), -1); // hidden by the layout
        QCOMPARE(recorder.count(), 0);
        // The message commands wait for the messaging windows.
        QVERIFY(!w->N5->isEnabled());
        QVERIFY(!w->N13->isEnabled());
    }

    // The totals assume that all 3005 receipts exist and none has been audited or voided, so these
    // rows have to run before the batch test.
    void search_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("first");

        QTest::newRow("code") << "全部业务"
                              << "按单据编号查询"
                              << "LS0001" << 10 << "LS00019";
        QTest::newRow("quote in the keyword") << "全部业务"
                                              << "按房间地址查询"
                                              << "O'Neil" << 1 << "Q0001";
        // The underscore has to stand for exactly one character: it matches the quote in O'Neil,
        // while ONeil has nothing at that place. An escaped underscore would find no receipt at
        // all.
        QTest::newRow("underscore stands for any character") << "全部业务"
                                                             << "按房间地址查询"
                                                             << "O_Neil" << 1 << "Q0001";
        // Finds 1005室 because the percent sign stands for the 5. The remark 100%满意 contains the
        // sign itself but no 室, so it stays out.
        QTest::newRow("percent stands for any characters") << "全部业务"
                                                           << "按备注查询"
                                                           << "100%室" << 1 << "Q0002";
        QTest::newRow("payer by linkman") << "全部业务"
                                          << "按交款人查询"
                                          << "王_五" << 1 << "Q0001";
        // The remainder 19 occurs once in every twenty numbers, which makes 150 receipts, the last
        // of them LS02999. It comes first although its date is only 4 January: rows are ordered by
        // when they were saved, latest first, not by bill date.
        QTest::newRow("payer by company") << "全部业务"
                                          << "按交款人查询"
                                          << "公司19" << kMany / 20 << code(kMany - 1);
        QTest::newRow("total") << "全部业务"
                               << "按总金额查询"
                               << "12.5" << kMany / 10 << code(kMany);
        QTest::newRow("total with a full-width blank after it") << "全部业务"
                                                                << "按总金额查询"
                                                                << "12.5\u3000" << kMany / 10 << code(kMany);
        // Both Q receipts share 1 February; Q0002 was saved later and leads.
        QTest::newRow("date as text") << "全部业务"
                                      << "按开单日期查询"
                                      << "2024-02" << 2 << "Q0002";
        // 3000 numbered receipts, the two Q ones and the three of today make kMany + 5.
        QTest::newRow("empty keyword, waiting for audit") << "待审核业务"
                                                          << "按备注查询"
                                                          << "" << kMany + 5 << "JR0003";
        QTest::newRow("nothing audited yet") << "已审核业务"
                                             << "按单据编号查询"
                                             << "" << 0 << "";
        QTest::newRow("today's room") << "今日业务"
                                      << "按房间地址查询"
                                      << "一号楼" << 3 << "JR0003";
    }

    // The slot shares its name with the helper above; the arguments tell the two apart.
    void search()
    {
        QFETCH(QString, scope);
        QFETCH(QString, field);
        QFETCH(QString, keyword);
        QFETCH(int, total);
        QFETCH(QString, first);
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, scope, field, keyword);
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：%1").arg(total));
        // The total in the panel covers the whole result, while the list holds one page at most:
        // 300 matches show 300 in the panel and 20 rows.
        QCOMPARE(w->ListView1->rowCount(), qMin(total, PageSize));
        if (total > 0)
            QCOMPARE(hidden(w->ListView1->row(0), "billcode"), first);
        else
            QCOMPARE(w->panelText(3), QStringLiteral("当前行：0"));
    }

    // The refusal has to come before anything is loaded: the stored condition is the one from
    // before, and today's three receipts are still listed.
    void totalMustBeANumber()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        const QString before = w->ListCondition;
        search(*w, "全部业务", "按总金额查询", "十二");
        QCOMPARE(recorder.texts(), QStringList{"总金额应为数字，请重新输入！"});
        QCOMPARE(w->ListCondition, before);
        QCOMPARE(w->ListView1->rowCount(), 3);
    }

    void scopeChangeDropsTheSearch()
    {
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按房间地址查询", "O'Neil");
        QCOMPARE(w->ListView1->rowCount(), 1);
        w->ComboBox2->setCurrentText("待审核业务");
        // Setting the combo box from code does not emit its activated signal, so the handler for a
        // changed scope is called directly.
        w->ComboBox2Change();
        QCOMPARE(w->ListCondition, QStringLiteral("billstate=0"));
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：%1").arg(kMany + 5));
        QCOMPARE(w->Edit1->text(), QStringLiteral("O'Neil")); // the keyword stays, unused
    }

    void paging()
    {
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "显示全部", "");
        const int total = kMany + 5;
        // Rounds up: 3005 receipts at 20 a page give (3005 + 19) / 20 = 151 pages, and the last
        // one holds 3005 - 150 * 20 = 5 rows.
        const int pages = (total + PageSize - 1) / PageSize;
        QCOMPARE(w->panelText(1), QStringLiteral("总页数：%1").arg(pages));
        QVERIFY(w->List->SpBtNext->isEnabled());
        QVERIFY(!w->List->SpBtPrior->isEnabled());
        w->List->SpBtNext->click();
        QCOMPARE(w->panelText(2), QStringLiteral("当前页：2"));
        // The current row counts through the whole result, not from the top of the page, so page 2
        // starts at row 21.
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：%1").arg(PageSize + 1));
        QVERIFY(w->List->SpBtFirst->isEnabled());
        w->List->SpBtLast->click();
        QCOMPARE(w->ListView1->rowCount(), total - (pages - 1) * PageSize);
        QCOMPARE(hidden(w->ListView1->row(w->ListView1->rowCount() - 1), "billcode"), code(1)); // the oldest
        QVERIFY(!w->List->SpBtNext->isEnabled());
        // With everything on one page there is nowhere to go, so the page buttons are off.
        w->List->SpBtAll->click();
        QCOMPARE(w->ListView1->rowCount(), total);
        QVERIFY(!w->List->SpBtFirst->isEnabled());
        QVERIFY(!w->List->SpBtLast->isEnabled());
        // A search goes back to the first page of the paged list.
        search(*w, "全部业务", "按单据编号查询", "LS");
        QCOMPARE(w->ListView1->rowCount(), PageSize);
        QCOMPARE(w->List->curPage(), 1);
    }

    // LS0002 finds LS00020 to LS00029. LS00020 is one of the 12.5 receipts and the others cost 121
    // to 129, so the highest amount and the highest code are the same receipt, LS00029.
    void sortFirstClick()
    {
        auto w = openWindow<TForm_SS_History>();
        const int total = columnOf(w->ListView1, "totalamt");
        // Despite its name, this is the column of the bill code.
        const int room = columnOf(w->ListView1, "billcode");
        QVERIFY(total > 0 && room >= 0);
        search(*w, "全部业务", "按单据编号查询", "LS0002");
        w->ListView1->columnClicked(total); // amounts: the largest first
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("LS00029"));
        // Clicking a different column starts descending again rather than carrying on the
        // direction of the previous one; only a repeated click on the same column turns it round.
        w->ListView1->columnClicked(room); // second click: text descending
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("LS00029"));
        w->ListView1->columnClicked(room); // third: ascending
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("LS00020"));
    }

    // Audits, voids and restores today's receipts as a batch. One refused bill must not hold up
    // the others, and the refusal has to name its bill. It ends with JR0001 and JR0002 audited and
    // JR0003 waiting, which the delete test and the edit test build on.
    void batchStateChanges()
    {
        // JR0003 is voided by someone else first: the audit refuses it.
        QCOMPARE(listtest::billOp(1, 1, m_ids.value("JR0003")), QString());
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        w->ListView1->checkAll();

        // The answer has to be queued before the command runs, because the question is asked and
        // answered inside the call.
        recorder.answerNext(ui::Answer::Yes);
        {
            FailureBox box;
            w->N16Click();
            QCOMPARE(box.text, QStringLiteral("JR0003：单据已作废，不能审核！"));
        }
        // Only the confirmation reaches the recorder; refusals are shown in the failure box and
        // collected separately.
        QCOMPARE(recorder.texts(), QStringList{"是否确定审核？"});
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0001"), "billstate"), QStringLiteral("1"));
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0002"), "billstate"), QStringLiteral("1"));
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0003"), "billstate"), QStringLiteral("2"));
        QCOMPARE(w->ListView1->rowTextColour(w->ListView1->rowIndex(rowWithCode(w->ListView1, "JR0003"))),
                 QColor(Qt::blue));
        QCOMPARE(w->ListView1->rowTextColour(w->ListView1->rowIndex(rowWithCode(w->ListView1, "JR0001"))),
                 QColor(Qt::magenta));
        QCOMPARE(w->ListView1->checkedCount(), 3); // ticks stay for the next command

        recorder.answerNext(ui::Answer::Yes);
        {
            FailureBox box;
            // All three rows are still ticked. JR0001 and JR0002 are voided from the audited
            // state, while JR0003 was voided already and is refused again.
            w->N18Click();
            QCOMPARE(box.text, QStringLiteral("JR0003：单据已作废！"));
        }
        QCOMPARE(m_session->value("ss_sale", "billstate", "billcode='JR0002'"), QStringLiteral("2"));
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0002"), "stateimage"), QStringLiteral("3"));

        recorder.answerNext(ui::Answer::Yes);
        {
            FailureBox box;
            w->N19Click(); // unvoid: audited bills go back to audited, JR0003 to waiting
            QCOMPARE(box.text, QString());
        }
        // The earlier audit survives the voiding: JR0002 returns to 1, and JR0003, which was never
        // audited, returns to 0.
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0002"), "billstate"), QStringLiteral("1"));
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0003"), "billstate"), QStringLiteral("0"));

        // No tick: the selected row alone; a No sends nothing.
        w->ListView1->clearChecks();
        w->ListView1->selectRow(rowWithCode(w->ListView1, "JR0003"));
        recorder.answerNext(ui::Answer::No);
        // Withdraws an audit. The first call is answered No and leaves the row as it was; the
        // second gets through to the server, which refuses because JR0003 is only waiting.
        w->N17Click();
        QCOMPARE(hidden(rowWithCode(w->ListView1, "JR0003"), "billstate"), QStringLiteral("0"));
        recorder.answerNext(ui::Answer::Yes);
        {
            FailureBox box;
            w->N17Click();
            QCOMPARE(box.text, QStringLiteral("JR0003：单据未审核！"));
        }
        // JR0001 is audited and could have been withdrawn, but it is neither ticked nor selected,
        // so it must be untouched.
        QCOMPARE(m_session->value("ss_sale", "billstate", "billcode='JR0001'"), QStringLiteral("1"));
        QCOMPARE(recorder.unexpectedQuestions(), 0);
    }

    void deleteWithARefusal()
    {
        // After the state changes: JR0001 audited, JR0003 waiting.
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        // The ticks are set on a bill that must be refused and on one that can go, so one command
        // shows both results.
        TPagedListView::setChecked(rowWithCode(w->ListView1, "JR0001"), true);
        TPagedListView::setChecked(rowWithCode(w->ListView1, "JR0003"), true);
        recorder.answerNext(ui::Answer::Yes);
        {
            FailureBox box;
            w->BitBtn3Click();
            QCOMPARE(box.text, QStringLiteral("JR0001：单据已审核，不能删除！"));
        }
        QCOMPARE(recorder.texts(), QStringList{"是否确定删除？"});
        QVERIFY(!rowWithCode(w->ListView1, "JR0003"));
        QVERIFY(rowWithCode(w->ListView1, "JR0001"));
        QCOMPARE(w->ListView1->rowCount(), 2);
        QCOMPARE(w->ListView1->checkedCount(), 1); // the refused row keeps its tick
        QCOMPARE(w->panelText(4), QStringLiteral("已勾选：1"));
        // An empty value means that the row is gone from the table, not just from the list.
        QCOMPARE(m_session->value("ss_sale", "saleid", "billcode='JR0003'"), QString());
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：1"));
    }

    // The bill type saved with the receipt picks the frame: the numbered receipts open with the
    // detail grid, JR0002 with type 1 opens with the frame that hides it.
    void editOpensTheFrameOfTheLayout_data()
    {
        QTest::addColumn<QString>("billCode");
        QTest::addColumn<bool>("allFees");
        QTest::newRow("part grid") << "LS00005" << false;
        QTest::newRow("all fees") << "JR0002" << true;
    }

    void editOpensTheFrameOfTheLayout()
    {
        QFETCH(QString, billCode);
        QFETCH(bool, allFees);
        // JR0002 was audited above: the server allows edits in state 0 only.
        if (allFees)
            QCOMPARE(listtest::billOp(2, 0, m_ids.value(billCode)), QString());
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", billCode);
        QCOMPARE(w->ListView1->rowCount(), 1);
        bool rightFrame = false;
        const QString remark = QStringLiteral("改过的备注") + billCode;
        // The callback must be arranged before N6Click, which does not return until the modal edit
        // window closes. The frame check only sets a flag, because a failed QVERIFY inside the
        // callback would merely leave the callback.
        testsupport::whenModal<TForm_SS_Sale_Edit1>(
            [&](TForm_SS_Sale_Edit1* edit) {
                rightFrame =
                    allFees ? qobject_cast<TFrame_SS_Sale_HideDetail1*>(edit->ShowDetailFrame) != nullptr
                            : qobject_cast<TFrame_SS_Sale_ShowDetail1*>(edit->ShowDetailFrame) != nullptr;
                edit->ShowDetailFrame->BoxRemark1->setCurrentText(remark);
                edit->ShowDetailFrame->BitBtn1Click();
                // If the save did not close the window, it is closed here; otherwise N6Click would
                // go on waiting.
                if (edit->isVisible())
                    edit->close();
            },
            this, 10000);
        w->N6Click();
        QVERIFY(rightFrame);
        QVERIFY2(recorder.count() == 0, qPrintable(recorder.texts().join('|')));
        QCOMPARE(m_session->value("ss_sale", "remark", "billcode='" + billCode + "'"), remark);
        // The row was read again from the server.
        QCOMPARE(w->ListView1->row(0)->text(columnOf(w->ListView1, "remark")), remark);
    }

    void printedBillAsksBeforeEdit()
    {
        PrintPreview = true;
        printing::BillOutput out;
        out.preview = [](report::Report&) { return true; }; // printed from the preview
        printing::setBillOutput(out);
        QVERIFY(printing::PreparePrintFolder(AppDir));
        // Prints the receipt once so that it counts as printed. The preview callback answers true,
        // which stands for an operator printing from the preview, so no real printer is involved.
        QVERIFY(printing::PrintBill(0, m_ids.value(code(7)), QString(), 1, 1));
        printing::setBillOutput(printing::BillOutput());
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", code(7));
        recorder.answerNext(ui::Answer::No);
        w->N6Click(); // answered No: no edit window (a modal one would block here)
        QCOMPARE(recorder.texts(), QStringList{"单据已被打印，是否确定再次修改？"});
    }

    void restrictedEditOfOthersBills()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", code(8));
        // The list is read as administrator first and the operator is swapped afterwards, so the
        // row is visible and the refusal comes from the edit command, not from an empty list.
        OperatorRights = QStringLiteral("0100704,0101304");
        OperatorRole = QStringLiteral("收款人");
        OperatorName = QStringLiteral("别人");
        w->N6Click();
        // Role and rights are put back before the comparison, because a failed QCOMPARE leaves the
        // function at once and later tests would run with the restricted operator.
        OperatorRole = QStringLiteral("管理员");
        OperatorRights.clear();
        QCOMPARE(
            recorder.texts(),
            QStringList{"操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                        "只允许修改自己的单中取消【修改】权限！"});
    }

    // A receipt deleted since the list was read: 修改单据 says so, opens no
    // edit window and drops its row.
    void editOfADeletedReceiptDropsItsRow()
    {
        // The receipt is listed first and then deleted directly on the server, which leaves a row
        // in the window for a bill that no longer exists.
        Bill b;
        b.code = QStringLiteral("GONE0001");
        const int id = addReceipt(b);
        QVERIFY(id > 0);
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", b.code);
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(listtest::billOp(0, 0, id), QString());
        w->N6Click();
        QCOMPARE(recorder.texts(), QStringList{"单据不存在或已被删除！"});
        QCOMPARE(w->ListView1->rowCount(), 0);
    }

    void copyIntoReceiptEntry()
    {
        testsupport::MessageRecorder recorder;
        RegisterReceiptEntryWindows();
        auto main = std::make_unique<TForm_main>();
        main->show();
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按房间地址查询", "O'Neil");
        w->BitBtn2Click();
        // The id of the source receipt reaches the entry window through this global.
        QCOMPARE(CopyBillId, m_ids.value("Q0001"));
        TForm_SS_Sale* entry = nullptr;
        for (QMdiSubWindow* child : main->childWindows())
            if (auto* form = qobject_cast<TForm_SS_Sale*>(child->widget()))
                entry = form;
        QVERIFY(entry);
        QCOMPARE(entry->shownFrame()->BoxAdr->currentText(), QStringLiteral("O'Neil公寓"));
        // Only the contents are copied. An id taken over from Q0001 would make a save change that
        // receipt instead of adding one.
        QCOMPARE(entry->shownFrame()->BillId, 0); // a new, unsaved receipt
        // The main window goes first, then the registration of its N19 command is taken back, so
        // main windows in later tests start without it.
        main.reset();
        mainwindow::UnregisterCommandWindow(QStringLiteral("N19"));
    }

    // Prints three ticked receipts twice, first as one job into a PDF file and then bill by bill
    // through the preview. Afterwards each must have been counted exactly twice.
    void printTickedBillsAsOneJob()
    {
        QVERIFY(printing::PreparePrintFolder(AppDir));
        const int style = addStyle(QStringLiteral("列表测试"), QStringLiteral("ss_sale1.fr3"), 0);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath("batch.pdf");
        printer.setOutputFileName(pdf);
        printing::BillOutput out;
        out.printer = &printer;
        int previews = 0;
        out.preview = [&](report::Report&) {
            ++previews;
            return true; // printed from the preview
        };
        printing::setBillOutput(out);
        PrintPreview = false;
        PrintFixed = true;
        SmsSendType = 0;
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", "LS0003");
        w->fillPrintMenu();
        QVERIFY(w->PM_Print->findChild<QAction*>(QStringLiteral("MyItemName%1").arg(style)));
        // The list holds LS00039 down to LS00030, so rows 0, 2 and 4 are LS00039, LS00037 and
        // LS00035. The gaps show that ticked rows are printed and not a run of neighbours.
        for (int i : {0, 2, 4})
            TPagedListView::setChecked(w->ListView1->row(i), true);
        w->PrintBillsWithStyle(style);
        QVERIFY2(recorder.count() == 0, qPrintable(recorder.texts().join('|')));
        // QFileInfo reports size 0 for a missing file too, so this covers both a file that was not
        // written and an empty one.
        QVERIFY(QFileInfo(pdf).size() > 0);
        // The page count is checked only where the pdfinfo tool is installed. Three pages in one
        // file mean that all three bills went into the same job.
        if (!QStandardPaths::findExecutable("pdfinfo").isEmpty()) {
            QProcess p;
            p.start("pdfinfo", {pdf});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY(
                QString::fromUtf8(p.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+3\\b")));
        }
        // One job per bill when the setting is off.
        PrintFixed = false;
        PrintPreview = true;
        w->PrintBillsWithStyle(style);
        // Three in total also means that the first run, with the preview switched off, showed
        // none.
        QCOMPARE(previews, 3);
        // The output refers to the printer and the counter of this function, so it has to be
        // replaced before they go out of scope.
        printing::setBillOutput(printing::BillOutput());
        // The server counted every print, and the list shows the counts
        // without a 刷新.
        QCOMPARE(m_session->value("ss_sale", "printqty", "billcode='" + code(39) + "'"), QStringLiteral("2"));
        const int countColumn = columnOf(w->ListView1, "printqty");
        QVERIFY(countColumn >= 0);
        for (QTreeWidgetItem* row : w->ListView1->checkedItems()) {
            const QString stored = m_session->value("ss_sale", "printqty",
                                                    "saleid=" + TPagedListView::hiddenValue(row, "saleid"));
            QCOMPARE(stored, QStringLiteral("2"));
            // The comparison is retried while events are processed, since the row may be refreshed
            // only after the print call has returned.
            QTRY_COMPARE(row->text(countColumn), stored);
        }
    }

    // Bill after bill against a server that stops answering once the first
    // bill is out: its count is kept and settles later, the run stops there
    // (the other bills would each wait for the server as long again) and
    // the operator is told what was printed, what is checked and what not.
    void hungServerStopsTheRunAtTheUnansweredCount()
    {
        QVERIFY(printing::PreparePrintFolder(AppDir));
        const int style = addStyle(QStringLiteral("逐张测试"), QStringLiteral("ss_sale1.fr3"), 0);
        connection::ServerConnection& conn = ShareDM1->ShareConn;
        const int window = conn.resendWindowMs();
        const int readTimeout = conn.readTimeoutMs();
        // The short window keeps the test from waiting long for an answer that cannot come.
        conn.setResendWindowMs(1000);
        const qint64 server = m_session->server().processId();
        bool stopped = false;
        // Runs on each way out, including a failed check. It wakes the server if it is still
        // stopped, because every later test needs it, and puts the connection's times and the
        // print output back.
        const auto restore = qScopeGuard([&] {
            if (stopped)
                ::kill(pid_t(server), SIGCONT);
            conn.setResendWindowMs(window);
            conn.setReadTimeoutMs(readTimeout);
            printing::setBillOutput(printing::BillOutput());
        });
        printing::BillOutput out;
        int previews = 0;
        out.preview = [&](report::Report&) {
            // Printed from the preview; then the server stops answering.
            if (++previews == 1) {
                // The timeout is shortened only now, so the requests that load the list and the
                // bill still run with the normal one.
                conn.setReadTimeoutMs(2000);
                // SIGSTOP freezes the process but leaves its connections open. The client
                // therefore waits for an answer instead of seeing a broken connection, which is
                // the uncertain case this test is about: the bill is out, but its count is
                // unconfirmed.
                stopped = ::kill(pid_t(server), SIGSTOP) == 0;
            }
            return true;
        };
        printing::setBillOutput(out);
        PrintPreview = true;
        PrintFixed = false;
        SmsSendType = 0;
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", "LS0005");
        QStringList codes;
        QStringList where;
        // LS0005 finds LS00059 down to LS00050, so the run is meant to print LS00059, LS00058 and
        // LS00057 in that order.
        for (int i : {0, 1, 2}) {
            QTreeWidgetItem* row = w->ListView1->row(i);
            QVERIFY(row);
            TPagedListView::setChecked(row, true);
            codes << TPagedListView::hiddenValue(row, "billcode");
            where << "saleid=" + TPagedListView::hiddenValue(row, "saleid");
        }
        const QString rowsWhere = where.join(" or ");
        // The counts before the run, ordered by id so that they can be compared row by row with
        // those afterwards.
        const QList<QStringList> before =
            m_session->rows("ss_sale", "saleid,printqty", rowsWhere, "saleid asc");
        w->PrintBillsWithStyle(style);
        QVERIFY(stopped);
        QCOMPARE(previews, 1);
        // One message tells both things: LS00059 is still being checked, and LS00058 and LS00057
        // were not printed.
        QCOMPARE(recorder.texts(), QStringList{printing::kPrintCountCheckingText.arg(codes.at(0)) +
                                               printing::kPrintRunStoppedText.arg(codes.mid(1).join("、"))});
        QCOMPARE(connection::UnsettledWrites::instance().waiting(), 1);

        // The server answers again: the first bill's kept count settles, once.
        QCOMPARE(::kill(pid_t(server), SIGCONT), 0);
        // Cleared so that the scope guard does not wake the server a second time.
        stopped = false;
        conn.setReadTimeoutMs(readTimeout);
        const QString told =
            QStringLiteral("服务器已核对此前未能确认结果的操作：单据 %1 的打印计数已经完成。")
                .arg(codes.at(0));
        // The comma expression calls serverAnswered() at each poll and discards its result; only
        // the recorded texts decide. The wait ends when the operator has been told that the count
        // went through.
        QTRY_VERIFY_WITH_TIMEOUT((serverAnswered(), recorder.texts().contains(told)), 30000);
        QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
        const QString first = TPagedListView::hiddenValue(w->ListView1->row(0), "saleid");
        // The expected counts are the old ones plus one for the first bill alone. A count sent
        // twice would give two more, and a count for an unprinted bill would change another row.
        QList<QStringList> after = before;
        for (QStringList& row : after)
            if (row.at(0) == first)
                row[1] = QString::number(row.at(1).toInt() + 1);
        QCOMPARE(m_session->rows("ss_sale", "saleid,printqty", rowsWhere, "saleid asc"), after);
    }

    void wholeBillNumberBesideItsStateIcon()
    {
        Bill b;
        b.code = QStringLiteral("SJ-20261219-0000099");
        QVERIFY(addReceipt(b) > 0);
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", b.code);
        QTreeWidgetItem* row = rowWithCode(w->ListView1, b.code);
        QVERIFY(row);
        QCOMPARE(row->text(0), b.code);
        QVERIFY(!row->icon(0).isNull());
        const int iconAndText =
            w->ListView1->iconSize().width() + w->ListView1->fontMetrics().horizontalAdvance(b.code);
        // The column must be strictly wider than icon and text together, since the view also needs
        // some space around them; a narrower one would cut off the end of the number.
        QVERIFY2(w->ListView1->columnWidth(0) > iconAndText,
                 qPrintable(QStringLiteral("%1 <= %2").arg(w->ListView1->columnWidth(0)).arg(iconAndText)));
    }

    void exportTheList()
    {
        testsupport::MessageRecorder recorder;
        testsupport::SaveFileRecorder saveAs; // where the operator chose to save
        auto w = openWindow<TForm_SS_History>();
        w->Excel1Click();
        QCOMPARE(recorder.count(), 0);
        QCOMPARE(saveAs.count(), 1);
        // A missing file has size 0 as well, so this shows that the export was really written to
        // the chosen place.
        QVERIFY(QFileInfo(saveAs.answers().first()).size() > 0);
    }

    // Reads the log of JR0001, which the batch test audited, voided and restored. The receipt is
    // still there because its deletion was refused.
    void operationLog()
    {
        auto w = openWindow<TForm_SS_History>();
        w->ListView1->selectRow(rowWithCode(w->ListView1, "JR0001"));
        QStringList events;
        // Starts at a value no log uses, so a dialog that never opened fails the check below.
        int logFlagRows = -1;
        testsupport::whenModal<TForm_AA_OperatorLog>(
            [&](TForm_AA_OperatorLog* log) {
                for (int i = 0; i < log->ListView1->rowCount(); ++i)
                    events << log->ListView1->row(i)->text(2);
                logFlagRows = log->LogFlag;
                log->reject();
            },
            this, 10000);
        w->N7Click();
        QCOMPARE(logFlagRows, 1);
        QVERIFY2(events.size() >= 3, qPrintable(events.join('|')));
        QCOMPARE(events.first(), QStringLiteral("新增单据"));
        QVERIFY(events.contains(QStringLiteral("审核单据")));
        QVERIFY(events.contains(QStringLiteral("作废单据")));
        // The same id under the service-bill flag has no rows.
        TForm_AA_OperatorLog other;
        // The log is found by id and flag together. Receipts use 1 and service bills 3, so an
        // equal id in the other kind must not bring up these events.
        other.BillId = m_ids.value("JR0001");
        other.LogFlag = 3;
        other.LoadOperatorLog();
        QCOMPARE(other.ListView1->rowCount(), 0);
    }

    void advancedQuery()
    {
        auto w = openWindow<TForm_SS_History>();
        testsupport::whenModal<TForm_SS_GroupCondition>(
            [](TForm_SS_GroupCondition* d) {
                // Unticking the first box removes the period, which would hide Q0001 from February
                // 2024. The bill state stays ticked and supplies the a.saleid>0 at the end of the
                // condition.
                d->CheckBox1->setChecked(false);
                d->CheckBox8->setChecked(true);
                d->Edit5->setText(QStringLiteral("王_五"));
                // Clicking the button ends the modal dialog, so SpeedButton4Click returns and the
                // new condition can be checked.
                d->BitBtn2->click();
            },
            this, 10000);
        w->SpeedButton4Click();
        QCOMPARE(w->ListCondition, QStringLiteral(" 1=1  and (a.companyname like '%王_五%' or a.linkman like "
                                                  "'%王_五%') and a.saleid>0"));
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
        // Cancelled: nothing changes.
        testsupport::whenModal<TForm_SS_GroupCondition>(
            [](TForm_SS_GroupCondition* d) { d->BitBtn3->click(); }, this, 10000);
        w->SpeedButton4Click();
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
    }

    void advancedQueryDefaults()
    {
        // Unchanged, the dialog asks for the current month up to today and all bill states. The
        // deposit box is set to 包含押金 and adds no condition.
        TForm_SS_GroupCondition d;
        d.show();
        const QDate today = QDate::currentDate();
        const QString from = QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd");
        // The name lists are read at their first drop-down, not before.
        QCOMPARE(d.BoxKDR->count(), 0);
        d.BoxKDR->fillOnce();
        QVERIFY(d.BoxKDR->findText(m_session->server().adminName()) >= 0);
        QCOMPARE(d.BoxYJ->currentText(), QStringLiteral("包含押金"));
        d.BitBtn2Click();
        QCOMPARE(d.ConditionText, QStringLiteral(" 1=1  and convert(nvarchar,a.billdate,23)>='") + from +
                                      QStringLiteral("' and convert(nvarchar,a.billdate,23)<='") +
                                      today.toString("yyyy-MM-dd") + QStringLiteral("' and a.saleid>0"));
    }

    // Name boxes whose names cannot be read are told once for the dialog,
    // not once a box; what was typed stays, and the list is read again at
    // the next drop-down.
    void unreadNameBoxesAreToldOnce()
    {
        TForm_SS_GroupCondition d;
        d.show();
        d.BoxKDR->setEditText(QStringLiteral("管"));
        {
            // Takes the staff table away for the length of this block. It is back when the block
            // ends, which the later drop-down relies on.
            testsupport::TableAside aside(*m_session, QStringLiteral("aa_staff"));
            QVERIFY2(aside.isAside(), qPrintable(aside.error()));
            // Three boxes and then the first one once more: neither another box nor a second try
            // at the same one may bring up the message again.
            for (billlists::TNameCombo* box : {d.BoxKDR, d.BoxSHR, d.BoxSKR, d.BoxKDR}) {
                box->showPopup();
                box->hidePopup();
                QCOMPARE(box->count(), 0);
            }
        }
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
        QCOMPARE(d.BoxKDR->currentText(), QStringLiteral("管"));
        // The failed reading must not count as done, so this drop-down fills the list, and filling
        // it must not replace the text typed before.
        d.BoxKDR->showPopup();
        d.BoxKDR->hidePopup();
        QVERIFY(d.BoxKDR->findText(m_session->server().adminName()) >= 0);
        QCOMPARE(d.BoxKDR->currentText(), QStringLiteral("管"));
        QCOMPARE(m_messages->count(), 1);
    }

    // Uses the events of JR0002 from the batch test: added, audited and voided at the least. They
    // are listed in the order they happened until a column is clicked.
    void operatorLogSortsDescendingFirst()
    {
        TForm_AA_OperatorLog log;
        log.BillId = m_ids.value("JR0002");
        log.LogFlag = 1;
        log.show();
        QVERIFY(log.ListView1->rowCount() >= 3);
        QCOMPARE(log.ListView1->row(0)->text(2), QStringLiteral("新增单据")); // oldest first
        // The first click sorts descending, so no event text may be greater than the one above it.
        // Equal texts are allowed.
        log.ListView1->columnClicked(2);
        for (int i = 1; i < log.ListView1->rowCount(); ++i)
            QVERIFY(log.ListView1->row(i - 1)->text(2) >= log.ListView1->row(i)->text(2));
    }

    void opensFromTheMainWindow()
    {
        testsupport::MessageRecorder recorder;
        // The list commands have to be registered before the main window runs them.
        RegisterBillListWindows();
        // The second N20 brings the open list forward.
        const testsupport::CommandTabs tabs = testsupport::runMainCommands({"N20", "N46", "N20"});
        QCOMPARE(tabs.captions, (QStringList{"单据查询", "服务查询"}));
        QCOMPARE(tabs.current, QStringLiteral("单据查询"));
        QCOMPARE(recorder.count(), 0);
    }

    // Adds a collector with the right 0101202, logs in as him and expects to see one receipt among
    // thousands. Q0002 is the only one that names him as collector.
    void restrictedOperatorSeesOnlyHisBills()
    {
        // A collector who may browse only his own bills.
        const connection::JsonArray reply = ServerProxy->AA_MutliTB(
            connection::JsonArray{"0", "0", "1", "1"}, connection::JsonArray{"0", "3", FormatInt(OperatorId)},
            connection::JsonArray{"aa_staff", "tablecode,name,type", "'C01','收款员甲','收款人'",
                                  "tablecode='C01'", "编号", "staffid", "0"},
            connection::JsonArray(), connection::JsonArray{"xt_authoritydetail"}, connection::JsonArray{"2"},
            connection::JsonArray{"tablecode", "'0100702'", "authoritydetailid=0", "", "authoritydetailid",
                                  "tablecode", "'0101202'", "authoritydetailid=0", "", "authoritydetailid"},
            connection::JsonArray(), connection::JsonArray(), connection::JsonArray(),
            connection::JsonArray());
        // The first value of the reply is the error text, empty on success; the second is the id
        // of the new staff member, used for the login.
        QCOMPARE(reply.text(0), QString());
        const int staff = reply.toInt(1);
        QVERIFY(m_session->login(staff, QString()));
        OperatorName = QStringLiteral("收款员甲");
        QCOMPARE(OperatorRights.split(',').contains("0101202"), true);
        auto w = openWindow<TForm_SS_History>();
        search(*w, "全部业务", "按单据编号查询", "");
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("Q0002"));
        // A condition that tries to reach around the restriction: the server
        // applies it to the rows and the counts all the same.
        w->loadFirstPage(QStringLiteral(" 1=1 or saleid>0"));
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
        // Logs the administrator in again and resets the role and rights, so the session does not
        // end as the restricted collector.
        QVERIFY(m_session->loginAsAdministrator());
        OperatorRole = QStringLiteral("管理员");
        OperatorRights.clear();
    }
};

// Real windows are shown, so a full widget application is needed, unlike for the tests of the
// condition texts.
QTEST_MAIN(TestReceiptList)
#include "tst_receipt_list.moc"
