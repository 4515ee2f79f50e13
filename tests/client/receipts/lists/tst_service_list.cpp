// The service-bill list "服务查询" against a real server: the lines of the
// selected bill beside the list, the service person search, the batch
// audit and delete with a refused bill, the lines of the bill selected
// after a delete, the edit command (disabled until a
// service-bill editor is handed in), the advanced query over the lines and
// the operation log of a service bill.
#include "bill_list_fixture.h"
#include "client/common/globals.h"
#include "client/receipts/lists/advanced_query_dialog.h"
#include "client/receipts/lists/history_forms.h"
#include "client/receipts/lists/operator_log.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/failure_box.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"
#include "support/when_shown.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

using listtest::Bill;
using widgets::TPagedListView;

using testsupport::FailureBox;
using testsupport::hidden;
using testsupport::openWindow;
using testsupport::rowWithCode;

namespace {

// Gives the names of the lines shown beside the bill list, top to bottom. The column is looked up
// by its colname, so the checks hold wherever the layout puts it. With no rows the result is
// empty, whatever the columns are.
QStringList lineNames(TForm_SS_History2& w)
{
    int column = -1;
    const auto& cols = w.ListView2->columnCfgs();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].colname == QStringLiteral("name"))
            column = i;
    QStringList names;
    for (int i = 0; i < w.ListView2->rowCount(); ++i)
        names << w.ListView2->row(i)->text(column);
    return names;
}

} // namespace

// The slots run in the order they are declared, against one server session, and the later ones
// build on what the earlier ones left. FJ0002 is audited in one slot and unaudited and deleted in
// the next, and FJ0001 must be gone before the advanced query can expect a single match. Moving,
// adding or running a slot alone can therefore change the counts in others.
class TestServiceList : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // Server id of each bill saved in initTestCase, by bill code. Entries stay after a bill is
    // deleted, so the id can still be used to look for leftover rows. An unknown code yields 0,
    // which is why the setup insists on ids above 0.
    QHash<QString, int> m_ids;

private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
        OperatorName = m_session->server().adminName();
        // The 60 bills below fill more than one page of this size, so totals over all pages are
        // read from the status panel and not from the row count.
        PageSize = 20;
        for (int n = 1; n <= 60; ++n) {
            Bill b;
            b.code = QStringLiteral("FW%1").arg(n, 4, 10, QLatin1Char('0'));
            // n % 28 runs from 0 to 27, so the day stays within 1 to 28 and the date is valid for
            // each n: n = 27 gives 28 March, n = 28 gives 1 March.
            b.date = QDate(2024, 3, 1 + n % 28);
            // Every third bill goes to 吴师傅, 20 of the 60. The expected counts of the search slot
            // rest on this split.
            b.servicePerson = n % 3 == 0 ? QStringLiteral("吴师傅") : QStringLiteral("陈师傅");
            // Totals run from 51 to 110 without repeats, so a search for one amount can find one
            // bill: 60 belongs to FW0010.
            b.total = 50 + n;
            m_ids.insert(b.code, listtest::saveServiceBill(b));
            QVERIFY(m_ids.value(b.code) > 0);
        }
        Bill t1;
        t1.code = QStringLiteral("FJ0001");
        // Three lines with different names, so that both their number and their order can be
        // checked.
        t1.lineNames = {QStringLiteral("洗衣机维修"), QStringLiteral("更换水管"), QStringLiteral("上门费")};
        Bill t2;
        t2.code = QStringLiteral("FJ0002");
        t2.lineNames = {QStringLiteral("疏通下水道")};
        // The apostrophe shows whether a name containing a quote survives saving and searching.
        t2.servicePerson = QStringLiteral("O'Brien");
        for (const Bill& b : {t1, t2}) {
            m_ids.insert(b.code, listtest::saveServiceBill(b));
            QVERIFY(m_ids.value(b.code) > 0);
        }
    }

    void cleanupTestCase()
    {
        // The editor is process-wide and the slots install lambdas that refer to their locals. A
        // failed check leaves a slot at once and skips a reset at its end, so it is cleared here
        // as well.
        SetServiceBillEditor({});
        SessionTest::cleanupTestCase();
    }

    void opensWithTheLinesOfTheFirstBill()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History2>();
        QCOMPARE(w->windowTitle(), QStringLiteral("服务查询"));
        // 62 bills are saved but the list opens with two. The FW bills of March 2024 come into
        // view only when ComboBox2 is set to 全部业务, as later slots do.
        QCOMPARE(w->ListView1->rowCount(), 2);
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("FJ0002"));
        QCOMPARE(lineNames(*w), QStringList{"疏通下水道"});
        // Each line carries the id of its bill as well as its own, which ties the lines shown to
        // the selected bill and not just to matching text.
        QCOMPARE(hidden(w->ListView2->row(0), "serviceid"), QString::number(m_ids.value("FJ0002")));
        QVERIFY(hidden(w->ListView2->row(0), "servicedetailid").toInt() > 0);
        // Selecting another bill shows its lines, in their order, the first selected.
        w->ListView1->selectRow(rowWithCode(w->ListView1, "FJ0001"));
        QCOMPARE(lineNames(*w), (QStringList{"洗衣机维修", "更换水管", "上门费"}));
        QCOMPARE(w->ListView2->selectedRow(), w->ListView2->row(0));
        QVERIFY(!w->BitBtn2);         // no 复制单据
        QVERIFY(!w->N5->isVisible()); // no message commands
        QVERIFY(!w->N6->isEnabled()); // no service-bill editor handed in
        QCOMPARE(recorder.count(), 0);
    }

    // The lines' column layout unread when the window is made is read again
    // at the first load of lines; unread at a load, the lines list nothing
    // (blank rows without their columns) and the operator is told once.
    void linesLayoutReadAgainAtTheNextLoad()
    {
        // The copy keeps the proxy so that it can be put back. While the global is empty the
        // constructor cannot read the layout; it is restored before show(), which triggers the
        // first load.
        auto proxy = ServerProxy;
        ServerProxy.reset();
        auto w = std::make_unique<TForm_SS_History2>();
        ServerProxy = proxy;
        // The unique_ptr owns the window, so Qt must not delete it on close too.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w->ListView2->columnCfgs().isEmpty());
        w->show();
        QCOMPARE(m_messages->texts(), QStringList());
        QVERIFY(!w->ListView2->columnCfgs().isEmpty());
        QCOMPARE(lineNames(*w), QStringList{"疏通下水道"});

        // Reading the columns and then the lines, both without a server, must give one message in
        // total, not one for each call.
        ServerProxy.reset();
        w->InitDetailColumns();
        w->LoadDetailLines();
        ServerProxy = proxy;
        QCOMPARE(m_messages->texts(), QStringList{widgets::kLayoutUnreadText});
        // Cleared so that the check after the next load sees only messages of that load.
        m_messages->clear();
        QCOMPARE(w->ListView2->rowCount(), 0);
        // InitDetailColumns is not called again here: the load itself has to fetch the missing
        // columns.
        w->LoadDetailLines();
        QCOMPARE(m_messages->texts(), QStringList());
        QCOMPARE(lineNames(*w), QStringList{"疏通下水道"});
    }

    void servicePersonSearch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("total");

        // 20 FW bills belong to 吴师傅, and FJ0001, saved with the fixture's default person, makes
        // 21. That is one more than a page holds.
        QTest::newRow("service person") << "按服务人查询"
                                        << "吴" << 21;
        QTest::newRow("quote in a name") << "按服务人查询"
                                         << "O'Brien" << 1;
        QTest::newRow("total one position lower") << "按总金额查询"
                                                  << "60" << 1;
        QTest::newRow("nothing found leaves no lines") << "按备注查询"
                                                       << "没有" << 0;
    }

    void servicePersonSearch()
    {
        QFETCH(QString, field);
        QFETCH(QString, keyword);
        QFETCH(int, total);
        auto w = openWindow<TForm_SS_History2>();
        // Widened first, since the FW bills are outside the range the list opens with.
        w->ComboBox2->setCurrentText("全部业务");
        w->ComboBox1->setCurrentText(field);
        w->Edit1->setText(keyword);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：%1").arg(total));
        QCOMPARE(w->ListView2->rowCount() > 0, total > 0);
    }

    void auditAndDeleteWithARefusal()
    {
        // An empty string from billOp means success. In this file operation 1 audits, 2 unaudits
        // and 0 deletes.
        QCOMPARE(listtest::billOp(1, 2, m_ids.value("FJ0002")), QString()); // audited elsewhere
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History2>();
        w->ListView1->checkAll();
        // The answer is queued before the click because the question blocks the command until it
        // is answered.
        recorder.answerNext(ui::Answer::Yes);
        {
            // Has to exist before the command runs in order to catch its failure box; the scope
            // ends its watch before the next step.
            FailureBox box;
            w->N16Click();
            QCOMPARE(box.text, QStringLiteral("FJ0002：单据已审核！"));
        }
        // The refusal of FJ0002 does not stop the batch: FJ0001 is audited all the same, with the
        // current operator recorded on it.
        QCOMPARE(hidden(rowWithCode(w->ListView1, "FJ0001"), "billstate"), QStringLiteral("1"));
        QCOMPARE(m_session->value("ss_service", "empname", "billcode='FJ0001'"),
                 m_session->server().adminName());
        // Unaudit FJ0001 again; delete both: the audited FJ0002 is refused.
        TPagedListView::setChecked(rowWithCode(w->ListView1, "FJ0002"), false);
        // Only FJ0001 is still checked, so the unaudit meets no refusal and needs no FailureBox.
        recorder.answerNext(ui::Answer::Yes);
        w->N17Click();
        QCOMPARE(hidden(rowWithCode(w->ListView1, "FJ0001"), "billstate"), QStringLiteral("0"));
        w->ListView1->checkAll();
        recorder.answerNext(ui::Answer::Yes);
        {
            FailureBox box;
            w->BitBtn3Click();
            QCOMPARE(box.text, QStringLiteral("FJ0002：单据已审核，不能删除！"));
        }
        QCOMPARE(w->ListView1->rowCount(), 1);
        // An empty value means no such row. Both the bill and its lines must be gone from the
        // server.
        QCOMPARE(m_session->value("ss_service", "serviceid", "billcode='FJ0001'"), QString());
        QCOMPARE(m_session->value("ss_servicedetail", "serviceid",
                                  QStringLiteral("serviceid=%1").arg(m_ids.value("FJ0001"))),
                 QString());
        // The remaining bill is selected with its lines.
        QCOMPARE(lineNames(*w), QStringList{"疏通下水道"});
        QCOMPARE(recorder.unexpectedQuestions(), 0);
    }

    void deletingTheLastBillEmptiesTheLines()
    {
        // The previous slot left FJ0002 audited, and an audited bill cannot be deleted.
        QCOMPARE(listtest::billOp(2, 2, m_ids.value("FJ0002")), QString());
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History2>();
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(w->ListView2->rowCount(), 1);
        // Nothing is checked here, so the delete acts on the selected row.
        recorder.answerNext(ui::Answer::Yes);
        w->BitBtn3Click();
        QCOMPARE(w->ListView1->rowCount(), 0);
        QCOMPARE(w->ListView2->rowCount(), 0);
        QCOMPARE(w->panelText(3), QStringLiteral("当前行：0"));
    }

    void deletingTheSelectedBillShowsTheNextOnesLines()
    {
        Bill first;
        first.code = QStringLiteral("FK0001");
        first.lineNames = {QStringLiteral("换锁"), QStringLiteral("配钥匙")};
        Bill second;
        second.code = QStringLiteral("FK0002");
        second.lineNames = {QStringLiteral("修空调")};
        // FK0002 is saved last and is listed first, so it is the selected bill that gets deleted.
        // FK0001 stays on the server for the following slots.
        for (const Bill& b : {first, second})
            QVERIFY(listtest::saveServiceBill(b) > 0);
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History2>();
        QCOMPARE(hidden(w->ListView1->selectedRow(), "billcode"), QStringLiteral("FK0002"));
        QCOMPARE(lineNames(*w), QStringList{"修空调"});
        recorder.answerNext(ui::Answer::Yes);
        w->BitBtn3Click();
        QCOMPARE(w->ListView1->rowCount(), 1);
        QCOMPARE(hidden(w->ListView1->selectedRow(), "billcode"), QStringLiteral("FK0001"));
        QCOMPARE(lineNames(*w), (QStringList{"换锁", "配钥匙"}));
        QCOMPARE(recorder.unexpectedQuestions(), 0);
    }

    void editThroughTheServiceEditor()
    {
        int edited = 0;
        // The editor stands in for the service-bill window: the bill changes
        // on the server while it is open, and the list must show the change.
        SetServiceBillEditor([&](QWidget*, int billId) {
            edited = billId;
            // Returns true only if the audit succeeded, which tells the list that the bill was
            // changed.
            return listtest::billOp(1, 2, billId).isEmpty();
        });
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History2>();
        w->ComboBox2->setCurrentText("全部业务");
        w->ComboBox2Change();
        QVERIFY(w->N6->isEnabled());
        QTreeWidgetItem* row = w->ListView1->row(3);
        // Leaves the chosen row as the only one selected, since opening the list had already
        // selected another.
        w->ListView1->clearSelection();
        w->ListView1->selectRow(row);
        w->N6Click();
        // The row pointer is used after the command, so the list has to update this item in place;
        // rebuilding the rows would leave it dangling.
        QCOMPARE(edited, hidden(row, "serviceid").toInt());
        QCOMPARE(hidden(row, "billstate"), QStringLiteral("1"));
        QCOMPARE(w->ListView1->rowTextColour(w->ListView1->rowIndex(row)), QColor());
        QCOMPARE(recorder.count(), 0);
        SetServiceBillEditor({});
    }

    // A bill deleted since the list was read: 修改单据 says so, opens no
    // edit window and drops its row.
    void editOfADeletedBillDropsItsRow()
    {
        Bill b;
        b.code = QStringLiteral("FG0001");
        const int id = listtest::saveServiceBill(b);
        QVERIFY(id > 0);
        bool opened = false;
        SetServiceBillEditor([&](QWidget*, int) {
            opened = true;
            return false;
        });
        // Runs on every way out, including a failed check, and before the captured flag goes out
        // of scope.
        const auto noEditor = qScopeGuard([] { SetServiceBillEditor({}); });
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_History2>();
        w->ComboBox2->setCurrentText("全部业务");
        w->ComboBox2Change();
        QTreeWidgetItem* row = rowWithCode(w->ListView1, b.code);
        QVERIFY(row);
        const int rows = w->ListView1->rowCount();
        w->ListView1->clearSelection();
        w->ListView1->selectRow(row);
        // Deleted only after the list was read, so the row on screen is out of date when the edit
        // command runs.
        QCOMPARE(listtest::billOp(0, 2, id), QString());
        w->N6Click();
        QVERIFY(!opened);
        QCOMPARE(recorder.texts(), QStringList{"单据不存在或已被删除！"});
        QCOMPARE(w->ListView1->rowCount(), rows - 1);
        QVERIFY(!rowWithCode(w->ListView1, b.code));
    }

    void advancedQueryOverTheLines()
    {
        Bill b;
        b.code = QStringLiteral("FJ0003");
        b.lineNames = {QStringLiteral("洗衣机维修"), QStringLiteral("上门费")};
        QVERIFY(listtest::saveServiceBill(b) > 0);
        auto w = openWindow<TForm_SS_History2>();
        // Registered before the click, because the modal dialog holds up SpeedButton4Click until
        // the handler closes it.
        testsupport::whenModal<TForm_SS_GroupCondition2>(
            [](TForm_SS_GroupCondition2* d) {
                d->CheckBox1->setChecked(false);
                d->CheckBox7->setChecked(true);
                // Part of a name is enough: 洗衣机 finds the line 洗衣机维修. FJ0001 had the same line but
                // was deleted earlier, which leaves FJ0003 as the one match.
                d->Edit4->setText(QStringLiteral("洗衣机"));
                d->BitBtn2->click();
            },
            this, 10000);
        w->SpeedButton4Click();
        // The lines are tested in a subquery, so a bill counts once however many of its lines
        // match.
        QVERIFY(w->ListCondition.contains("exists(select 1 from ss_servicedetail y"));
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：1"));
        QCOMPARE(hidden(w->ListView1->row(0), "billcode"), QStringLiteral("FJ0003"));
    }

    void operationLogOfAServiceBill()
    {
        auto w = openWindow<TForm_SS_History2>();
        QVERIFY(w->ListView1->rowCount() > 0);
        int flag = 0;
        QStringList events;
        testsupport::whenModal<TForm_AA_OperatorLog>(
            [&](TForm_AA_OperatorLog* log) {
                flag = log->LogFlag;
                for (int i = 0; i < log->ListView1->rowCount(); ++i)
                    events << log->ListView1->row(i)->text(2);
                // Closes the log so that N7Click can return; the values were copied out first
                // because the checks run afterwards.
                log->reject();
            },
            this, 10000);
        w->N7Click();
        QCOMPARE(flag, 3);
        QCOMPARE(events, QStringList{"新增单据"});
    }
};

// Supplies main() with the application object that the windows need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestServiceList)
#include "tst_service_list.moc"
