// The issue dialog "领票据" against a real server: the numbers a range makes,
// the refusals of the range typed twice (nothing is sent), the saves with
// what the server stores, the count rule of the two count boxes, the Enter
// chain with and without the rights it depends on, 新单 after a save, a
// range the server refuses whole because it overlaps numbers issued before,
// and an issue whose answer was lost, settled with the request it sent.

#include "../account_set_db.h"
#include "book_fixture.h"
#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/receipts/books/receipt_issue.h"
#include "client/receipts/books/receipt_issue_dialog.h"
#include "client_support/read_only_look.h"
#include "client_support/session_test.h"
#include "client_support/settled_told.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

namespace {

// One row of the dialog, in the order typeRange's callers write it: {"2", "0300", "0301",
// collector}. The figures are kept as text so that blanks and leading zeros arrive as typed.
struct Range
{
    QString count, start, end, collector;
};

} // namespace

// One server and one database serve all slots, and a number can be issued once. Each saving test
// therefore uses a range of its own, and a new one needs a range that is still free. Numbers are
// told apart as text: saves issues both 0100 and 100. overlappingRangeRefusedWhole needs the
// issues that saves made before it.
class TestReceiptIssue : public testsupport::SessionTest
{
    Q_OBJECT

private:
    std::unique_ptr<TForm_SS_Receipt_Edit1> m_dialog;

    // Each call replaces the previous dialog, so a pointer from an earlier call is no longer
    // valid. The wait matters for the tests that follow the focus, because a window that is not
    // active gives its boxes no keyboard focus. Running out of time is only a warning, as the
    // other tests can do without it.
    TForm_SS_Receipt_Edit1* openDialog()
    {
        m_dialog = std::make_unique<TForm_SS_Receipt_Edit1>();
        m_dialog->show();
        m_dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(m_dialog.get()))
            qWarning("the dialog did not become active");
        return m_dialog.get();
    }

    // Both rows typed alike.
    static void typeRange(TForm_SS_Receipt_Edit1* d, const Range& r)
    {
        // setText moves no focus, so the rule that mends a count when its box is left does not run
        // on these values. They reach the save exactly as given.
        d->Edit2->setText(r.count);
        d->Edit3->setText(r.count);
        d->Edit15->setText(r.start);
        d->Edit4->setText(r.start);
        d->Edit7->setText(r.end);
        d->Edit5->setText(r.end);
        d->BoxSKR1->setEditText(r.collector);
        d->BoxSKR2->setEditText(r.collector);
    }

    // Both counters are read before and after a save, to show whether it stored something. The
    // condition matches every row, as the ids start above 0.
    int issueCount() { return int(m_session->rows("ss_receipt", "receiptid", "receiptid>0").size()); }
    int numberCount()
    {
        return int(m_session->rows("ss_receiptdetail", "receiptdetailid", "receiptdetailid>0").size());
    }

    // Gives each number with its collector, such as "0001|收款员甲", in the order the rows were
    // stored, so that the sequence is checked along with the contents.
    QStringList numbersOf(int receiptId)
    {
        QStringList out;
        for (const QStringList& row :
             m_session->rows("ss_receiptdetail", "billcode,skrname",
                             QStringLiteral("receiptid=%1").arg(receiptId), "receiptdetailid asc"))
            out << row.join(u'|');
        return out;
    }

    // To be called before openDialog: which boxes are open is settled by the time the dialog
    // shows.
    void useRights(const QString& role, const QString& rights)
    {
        OperatorRole = role;
        OperatorRights = rights;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
        OperatorName = m_session->server().adminName();
        // The dialog offers this department when it opens, and a save stores it; saves and
        // enterChain expect it by name.
        OperatorDept = QStringLiteral("财务部");
        // Two collectors the lists offer, and a staff member who is none.
        QVERIFY(booktest::addStaff("C01", "收款员甲", "收款人", {"0100603"}) > 0);
        // Two cases in one person: a type that names 收款人 beside another type, which must still put
        // him on the list, and an apostrophe in the name, which has to survive the way into the
        // database.
        QVERIFY(booktest::addStaff("C02", "O'Brien", "服务人/收款人", {"0100603"}) > 0);
        QVERIFY(booktest::addStaff("C03", "维修工", "服务人", {"0100603"}) > 0);
    }

    void init()
    {
        SessionTest::init();
        // Puts full rights back before every test, so that the narrow rights one test sets do not
        // reach the next.
        useRights(QStringLiteral("管理员"), QString());
    }

    void cleanupTestCase()
    {
        // The last dialog is destroyed while the session is still up, before the base class takes
        // it down.
        m_dialog.reset();
        SessionTest::cleanupTestCase();
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("numbers");
        // The start is four wide and so is each number made from it: 98 + 2 = 100 is written 0100.
        QTest::newRow("padded to the start's width")
            << "0098" << qint64(3) << QStringList{"0098", "0099", "0100"};
        // Width is a minimum. From 98, two wide, the third number is 100 and keeps all three
        // digits.
        QTest::newRow("longer than the start, not cut")
            << "98" << qint64(3) << QStringList{"98", "99", "100"};
        QTest::newRow("one digit") << "7" << qint64(3) << QStringList{"7", "8", "9"};
        // Crosses 2147483647, the largest signed 32-bit value, in the middle of the range.
        QTest::newRow("beyond 32 bits")
            << "2147483646" << qint64(3) << QStringList{"2147483646", "2147483647", "2147483648"};
        // The second number is the largest signed 64-bit value. It must still be made, without the
        // counting stepping past it.
        QTest::newRow("last 64-bit number") << "9223372036854775806" << qint64(2)
                                            << QStringList{"9223372036854775806", "9223372036854775807"};
        QTest::newRow("no count, no numbers") << "0001" << qint64(0) << QStringList{};
    }

    void numbers()
    {
        QFETCH(QString, start);
        QFETCH(qint64, count);
        QTEST(books::ReceiptNumbers(start, count), "numbers");
    }

    // The count goes into the issue row bare as the operator typed it, the
    // texts as literals, an empty department left out.
    void issueMaster_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("values");
        // Follows the field list piece by piece: 0 is billtype, then come billdate, opname and 1
        // for billstate. The count is put in between head and range.
        const QString head = QStringLiteral("0,'2026-12-01','管理员',1,");
        // The apostrophe is doubled, as a quote inside an SQL text literal has to be.
        const QString range = QStringLiteral(",'0001','0010','O''Brien'");
        QTest::newRow("with a department") << "10"
                                           << "财务部" << head + "10" + range + ",'财务部'";
        QTest::newRow("leading zero kept") << "010" << QString() << head + "010" + range;
        // The blank goes through unchanged. In SQL it is only space before a number, so the stored
        // count is still 10, as countWithBlanksSaves sees for 2.
        QTest::newRow("blank kept") << " 10" << QString() << head + " 10" + range;
        QTest::newRow("sign kept") << "+10" << QString() << head + "+10" + range;
    }

    void issueMaster()
    {
        QFETCH(QString, count);
        QFETCH(QString, department);
        books::IssueEntry e;
        e.billDate = QDate(2026, 12, 1);
        // Both rows get the same values. Their comparison belongs to the save in the dialog; here
        // only the building of the row is tested, without a server.
        e.count = e.countAgain = count;
        e.start = e.startAgain = QStringLiteral("0001");
        e.end = e.endAgain = QStringLiteral("0010");
        e.collector = e.collectorAgain = QStringLiteral("O'Brien");
        e.department = department;
        const books::IssueMaster master = books::BuildIssueMaster(e, QStringLiteral("管理员"));
        // The department has to leave the field list and the values together, otherwise the two
        // would no longer match in number.
        QCOMPARE(master.fieldList,
                 QStringLiteral("billtype,billdate,opname,billstate,totalqty,startno,endno,skrname") +
                     (department.isEmpty() ? QString() : QStringLiteral(",departmentname")));
        QTEST(master.values, "values");
    }

    // A collector's name of common length shows whole in both 领用人 boxes
    // of the dialog as it opens, not cut off by a box sized to its empty
    // contents.
    void collectorBoxesShowAWholeName()
    {
        TForm_SS_Receipt_Edit1* d = openDialog();
        // 开单人 only shows who issues, and looks so.
        QCOMPARE(testsupport::ReadOnlyLookFault(d->EditOP), QString());
        const QString name = QStringLiteral("收款员张三丰先生");
        for (QComboBox* box : {d->BoxSKR1, d->BoxSKR2}) {
            box->setEditText(name);
            QLineEdit* edit = box->lineEdit();
            // The inner edit is measured, not the whole combo box, whose arrow and frame take part
            // of the width. The name is measured in the edit's own font, so the check holds for
            // whatever font the machine uses.
            QVERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(name),
                     qPrintable(QStringLiteral("%1: %2 px for %3 px")
                                    .arg(box->objectName())
                                    .arg(edit->width())
                                    .arg(edit->fontMetrics().horizontalAdvance(name))));
        }
    }

    // A name list the server cannot read is told once as the dialog opens,
    // however many of its lists fail; the lists read stay filled.
    void unreadNameListsAreToldOnce_data()
    {
        QTest::addColumn<QStringList>("aside");
        QTest::addColumn<QStringList>("emptyBoxes");
        // One table fills both collector boxes, so both are empty when it cannot be read.
        QTest::newRow("collectors") << QStringList{"aa_staff"} << QStringList{"BoxSKR1", "BoxSKR2"};
        QTest::newRow("departments") << QStringList{"aa_department"} << QStringList{"BoxDepartment"};
        // Three tables fail and four boxes stay empty, yet a single message is expected.
        QTest::newRow("all three") << QStringList{"aa_staff", "aa_department", "aa_remark"}
                                   << QStringList{"BoxSKR1", "BoxSKR2", "BoxDepartment", "BoxRemark1"};
    }

    void unreadNameListsAreToldOnce()
    {
        QFETCH(QStringList, aside);
        QFETCH(QStringList, emptyBoxes);
        {
            // Holds the tables aside for as long as the block lasts. The dialog reads its lists
            // within it, and the tables are back before the checks and the next data row.
            std::vector<std::unique_ptr<testsupport::TableAside>> asides;
            for (const QString& table : aside) {
                asides.push_back(std::make_unique<testsupport::TableAside>(*m_session, table));
                QVERIFY2(asides.back()->isAside(), qPrintable(asides.back()->error()));
            }
            openDialog();
        }
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
        for (const QString& name : emptyBoxes)
            QCOMPARE(m_dialog->findChild<QComboBox*>(name)->count(), 0);
        // Where the staff table could be read, its list must be filled even though another one
        // failed.
        if (!emptyBoxes.contains(QStringLiteral("BoxSKR1")))
            QVERIFY(m_dialog->BoxSKR1->findText(QStringLiteral("收款员甲")) >= 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("first");  // count, start, end, collector
        QTest::addColumn<QStringList>("second"); // the row "重复一次"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A range that would be accepted: 0010 - 0001 + 1 = 10. Each row made from it differs in
        // one value, so the message can be traced to that value alone.
        const QStringList good{"10", "0001", "0010", "收款员甲"};
        // Copies the good row and changes the value at one position: 0 count, 1 start, 2 end, 3
        // collector.
        auto with = [&](int at, const QString& v) {
            QStringList r = good;
            r[at] = v;
            return r;
        };
        QTest::newRow("counts differ") << good << with(0, "12") << "票据份数不符！"
                                       << "Edit2";
        // The rows are compared as they stand: a blank is a slip the
        // second row is there to catch.
        QTest::newRow("count with a blank before it the second time")
            << good << with(0, " 10") << "票据份数不符！"
            << "Edit2";
        QTest::newRow("count with a blank after it the first time")
            << with(0, "10 ") << good << "票据份数不符！"
            << "Edit2";
        QTest::newRow("count with a leading zero the second time")
            << good << with(0, "010") << "票据份数不符！"
            << "Edit2";
        // Empty in both rows, so that they agree and the check for an empty start is the one that
        // answers. The rows for an empty end and an empty collector work the same way.
        QTest::newRow("no start") << with(1, "") << with(1, "") << "起始编号不能为空！"
                                  << "Edit15";
        QTest::newRow("start with a blank the second time") << good << with(1, "0001 ") << "起始编号不符！"
                                                            << "Edit15";
        QTest::newRow("no end") << with(2, "") << with(2, "") << "截止编号不能为空！"
                                << "Edit7";
        QTest::newRow("ends differ") << good << with(2, "0011") << "截止编号不符！"
                                     << "Edit7";
        // 001 and 0010 are three and four digits wide. Ten numbers from 001 would end at 010, so
        // the values agree and only the width is off.
        QTest::newRow("start and end of other lengths")
            << with(1, "001") << with(1, "001") << "起始编号和截止编号长度(位数)不符！"
            << "Edit7";
        // Numbers grow longer but never shorter, and the end is the last
        // number as the start's width writes it.
        const QStringList longerStart{"10", "0098", "107", "收款员甲"};
        // 98 to 107 are ten numbers, but four wide they end at 0107, not 107.
        QTest::newRow("start longer than the end")
            << longerStart << longerStart << "起始编号和截止编号长度(位数)不符！"
            << "Edit7";
        const QStringList paddedEnd{"10", "98", "0107", "收款员甲"};
        // The reverse case: from 98 the tenth number is written 107, and 0107 claims a width the
        // numbers do not have.
        QTest::newRow("end padded beyond the numbers")
            << paddedEnd << paddedEnd << "起始编号和截止编号长度(位数)不符！"
            << "Edit7";
        QTest::newRow("no collector") << with(3, "") << with(3, "") << "领用人不能为空！"
                                      << "BoxSKR1";
        QTest::newRow("collectors differ") << good << with(3, "收款员乙") << "领用人不符！"
                                           << "BoxSKR1";
        // The second character is the letter O, not a zero.
        QTest::newRow("count that is no number")
            << with(0, "1O") << with(0, "1O") << books::kCountNotWhole << "Edit2";
        QTest::newRow("count beyond 32 bits")
            << with(0, "3000000000") << with(0, "3000000000") << books::kCountNotWhole << "Edit2";
        // A consistent range beyond what one issue holds is refused before
        // its numbers are made, naming the count.
        const QStringList overBound{"10001", "1", "10001", "收款员甲"};
        // Range and count agree, 10001 - 1 + 1, so nothing but the bound can refuse them.
        QTest::newRow("one number over the bound")
            << overBound << overBound << books::kCountTooLarge << "Edit2";
        const QStringList billions{"2000000000", "1", "2000000000", "收款员甲"};
        QTest::newRow("two billion numbers") << billions << billions << books::kCountTooLarge << "Edit2";
        const QStringList letters{"10", "A001", "A010", "收款员甲"};
        QTest::newRow("start that is no number") << letters << letters << books::kStartNotWhole << "Edit15";
        const QStringList huge{"10", "9223372036854775800", "9223372036854775809", "收款员甲"};
        // The start itself still fits. The tenth number would be 9223372036854775809, two beyond
        // the largest signed 64-bit value, so the answer is about the range and the focus goes to
        // the start.
        QTest::newRow("last number beyond 64 bits") << huge << huge << books::kRangeTooLarge << "Edit15";
        const QStringList endLetters{"10", "0001", "00I0", "收款员甲"};
        // The third character is the letter I. The end keeps the width of the start, so the
        // lengths give no cause for refusal.
        QTest::newRow("end that is no number") << endLetters << endLetters << books::kEndNotWhole << "Edit7";
        // A sign is no digit: it would be written into every number, or
        // stored as the book's start beside numbers without it.
        const QStringList minus{"5", "-005", "-001", "收款员甲"};
        // As plain numbers these would agree, -1 - (-5) + 1 = 5, and the widths are equal too;
        // only the sign is left to refuse. The two rows with a plus are built in the same way.
        QTest::newRow("start and end with a minus") << minus << minus << books::kStartNotWhole << "Edit15";
        const QStringList plus{"10", "+01", "010", "收款员甲"};
        QTest::newRow("start with a plus") << plus << plus << books::kStartNotWhole << "Edit15";
        const QStringList plusEnd{"10", "001", "+10", "收款员甲"};
        QTest::newRow("end with a plus") << plusEnd << plusEnd << books::kEndNotWhole << "Edit7";
        // The book shows its range and the numbers are the count's: they
        // must agree before anything is stored.
        const QStringList rows = {"10|0000121|0000125", "3|0011|0099", "3|0100|0001", "3|98|99",
                                  "0|0001|0001",        "-1|0005|0004"};
        // Runs parallel to the rows above, one name for each by position; a row added there needs
        // a name here.
        const char* const names[] = {"count above the range",
                                     "count below the range",
                                     "end below the start",
                                     "numbers growing longer",
                                     "no numbers",
                                     "negative count"};
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList f = rows[i].split(u'|');
            const QStringList typed{f[0], f[1], f[2], "收款员甲"};
            // Count and range are worked against each other: 10 numbers from 0000121 end at
            // 0000130, not 0000125, and 3 numbers from 98 end at 100, not 99. With 0 the range
            // 0001 to 0001 still holds one number. The message is about the count in all six.
            QTest::newRow(names[i]) << typed << typed << books::kCountOutOfRange << "Edit2";
        }
    }

    void refusals()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        TForm_SS_Receipt_Edit1* d = openDialog();
        const int before = issueCount();
        // As the accelerator Alt+S does: the focus stays in the range, away
        // from the count boxes, whose rule would otherwise mend the count.
        d->Edit5->setFocus();
        d->Edit2->setText(first[0]);
        d->Edit15->setText(first[1]);
        d->Edit7->setText(first[2]);
        d->BoxSKR1->setEditText(first[3]);
        d->Edit3->setText(second[0]);
        d->Edit4->setText(second[1]);
        d->Edit5->setText(second[2]);
        d->BoxSKR2->setEditText(second[3]);
        d->BitBtn1->click();
        // One message only: the save stops at the first rule that is broken and does not list the
        // others.
        QCOMPARE(m_messages->count(), 1);
        QTEST(m_messages->lastText(), "message");
        // Checked first because the next line reads the name of the focused widget, which must not
        // be null.
        QVERIFY(d->focusWidget());
        QTEST(d->focusWidget()->objectName(), "focus");
        QCOMPARE(issueCount(), before);
        QCOMPARE(d->Saved, 0);
        // A refusal leaves the dialog usable, so the operator can correct the box that has the
        // focus and press 保存 again.
        QVERIFY(d->BitBtn1->isEnabled());
    }

    void saves_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("collector");
        QTest::addColumn<QStringList>("numbers");
        // The numbers expected in the database, in order. Their amount equals the count of the
        // same row, such as 0013 - 0011 + 1 = 3.
        QTest::newRow("ten numbers") << "10"
                                     << "0001"
                                     << "0010"
                                     << "收款员甲" << QStringList{"0001", "0002", "0003", "0004", "0005",
                                                                  "0006", "0007", "0008", "0009", "0010"};
        QTest::newRow("three numbers") << "3"
                                       << "0011"
                                       << "0013"
                                       << "收款员甲" << QStringList{"0011", "0012", "0013"};
        QTest::newRow("one number") << "1"
                                    << "0100"
                                    << "0100"
                                    << "收款员甲" << QStringList{"0100"};
        // A book numbered 98 to 107 is issued as printed.
        QTest::newRow("numbers growing longer")
            << "10"
            << "98"
            << "107"
            << "收款员甲" << QStringList{"98", "99", "100", "101", "102", "103", "104", "105", "106", "107"};
        // The name goes both into the issue and into each number row, so the apostrophe is tried
        // in both tables.
        QTest::newRow("collector with an apostrophe") << "2"
                                                      << "7"
                                                      << "8"
                                                      << "O'Brien" << QStringList{"7", "8"};
    }

    void saves()
    {
        QFETCH(QString, count);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, collector);
        QFETCH(QStringList, numbers);
        TForm_SS_Receipt_Edit1* d = openDialog();
        typeRange(d, {count, start, end, collector});
        // Emptied explicitly, so that the stored remark checked below is known to come from an
        // empty box.
        d->BoxRemark1->setEditText(QString());
        d->BitBtn1->click();
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(u'|')));
        QVERIFY(d->BillId > 0);
        QCOMPARE(d->Saved, 1);
        // Disabled after the save, so the same issue cannot be stored a second time from this
        // dialog; 新单 enables it again.
        QVERIFY(!d->BitBtn1->isEnabled());
        // The server numbered the issue and the dialog shows its number.
        QVERIFY(!d->BillCode.isEmpty());
        QCOMPARE(d->Edit1->text(), d->BillCode);
        const QString where = QStringLiteral("receiptid=%1").arg(d->BillId);
        // The values come back as text and are compared with what was typed, which also shows that
        // start and end kept their leading zeros.
        QCOMPARE(m_session->rows("ss_receipt",
                                 "billcode,totalqty,startno,endno,skrname,departmentname,opname", where),
                 (QList<QStringList>{
                     {d->BillCode, count, start, end, collector, QStringLiteral("财务部"), OperatorName}}));
        QCOMPARE(m_session->value("ss_receipt", "remark", where), QString());
        QStringList expected;
        for (const QString& n : numbers)
            expected << n + u'|' + collector;
        QCOMPARE(numbersOf(d->BillId), expected);
    }

    // A count the boxes take is one the save takes: typed with a blank in
    // both rows and saved with the focus elsewhere (Alt+S), before the
    // boxes' rule ran; the server takes the count as typed.
    void countWithBlanksSaves()
    {
        TForm_SS_Receipt_Edit1* d = openDialog();
        // Focus is moved off the count box before the text is set. Otherwise leaving that box
        // would trim the blank and the save would never see it.
        d->Edit5->setFocus();
        typeRange(d, {QStringLiteral(" 2"), QStringLiteral("0551"), QStringLiteral("0552"),
                      QStringLiteral("收款员甲")});
        d->BitBtn1->click();
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(u'|')));
        QCOMPARE(d->Saved, 1);
        QCOMPARE(numbersOf(d->BillId),
                 (QStringList{QStringLiteral("0551|收款员甲"), QStringLiteral("0552|收款员甲")}));
        // The blank is gone in the table because the column holds a number: " 2" was sent and 2 is
        // read back.
        QCOMPARE(m_session->value("ss_receipt", "totalqty", QStringLiteral("receiptid=%1").arg(d->BillId)),
                 QStringLiteral("2"));
    }

    void overlappingRangeRefusedWhole()
    {
        // 0008..0012 meets 0008..0010 and 0011..0012 issued above.
        TForm_SS_Receipt_Edit1* d = openDialog();
        const int before = issueCount();
        const int numbersBefore = numberCount();
        typeRange(d, {"5", "0008", "0012", "收款员甲"});
        d->BitBtn1->click();
        // Every number of this range is taken; the message names the first of them.
        QCOMPARE(m_messages->texts(), QStringList{"票据号已领用：0008"});
        QCOMPARE(d->focusWidget(), d->Edit2);
        QCOMPARE(d->Saved, 0);
        QCOMPARE(d->BillId, 0);
        QVERIFY(d->BitBtn1->isEnabled());
        QCOMPARE(d->Edit1->text(), QStringLiteral("系统默认编号"));
        // Neither the issue nor a single number may remain: the refusal undoes the whole save, so
        // no issue is left without its numbers.
        QCOMPARE(issueCount(), before);
        QCOMPARE(numberCount(), numbersBefore);
        // Corrected to numbers nobody holds, the same dialog saves.
        typeRange(d, {"5", "0200", "0204", "收款员甲"});
        d->BitBtn1->click();
        // The one message is the earlier refusal, which is still in the list; the second save
        // added none.
        QVERIFY2(m_messages->count() == 1, qPrintable(m_messages->texts().join(u'|')));
        QCOMPARE(numbersOf(d->BillId).size(), 5);
    }

    void countRule_data()
    {
        // The dialog opens with a count of 10. A text that is no whole number above 0 goes back to
        // it, and an accepted number is kept without the blanks around it.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("zero") << "0"
                              << "10";
        QTest::newRow("negative") << "-3"
                                  << "10";
        QTest::newRow("empty") << ""
                               << "10";
        QTest::newRow("letters") << "abc"
                                 << "10";
        QTest::newRow("fraction") << "2.5"
                                  << "10";
        QTest::newRow("whole number above 0") << "25"
                                              << "25";
        QTest::newRow("blanks around the number") << " 25 "
                                                  << "25";
    }

    void countRule()
    {
        QFETCH(QString, typed);
        TForm_SS_Receipt_Edit1* d = openDialog();
        // Typed with real keys and left by Tab, because the rule runs when a box loses the focus
        // and setText would not set it off.
        for (QLineEdit* box : {d->Edit2, d->Edit3}) {
            box->setFocus();
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Tab);
            // Makes sure Tab did move on. A box that kept the focus would show its raw text and
            // the next check would mislead.
            QVERIFY(!box->hasFocus());
            QTEST(box->text(), "kept");
        }
        QCOMPARE(m_messages->count(), 0);
    }

    void enterChain_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("departmentOpen");
        QTest::addColumn<bool>("numberOpen");
        QTest::newRow("administrator") << QString() << true << true;
        // Without the two rights the department box is disabled and the number read-only. The
        // chain then has one stop fewer, as a disabled box cannot take the focus.
        QTest::newRow("without the two rights") << "0100603" << false << false;
        QTest::newRow("with both rights") << "0100603,0101604,0101804" << true << true;
    }

    void enterChain()
    {
        QFETCH(QString, rights);
        QFETCH(bool, departmentOpen);
        QFETCH(bool, numberOpen);
        // Empty rights stand for the administrator that init has already set, so nothing needs
        // changing.
        if (!rights.isEmpty())
            useRights(QStringLiteral("收款人"), rights);
        TForm_SS_Receipt_Edit1* d = openDialog();
        QCOMPARE(d->BoxDepartment->isEnabled(), departmentOpen);
        // The operator's department is filled in even where he may not change it.
        QCOMPARE(d->BoxDepartment->currentText(), QStringLiteral("财务部"));
        QCOMPARE(d->Edit1->isReadOnly(), !numberOpen);
        QCOMPARE(d->Edit1->text(), QStringLiteral("系统默认编号"));
        if (!numberOpen) // a number the operator may not type looks so
            QCOMPARE(testsupport::ReadOnlyLookFault(d->Edit1), QString());
        // The collectors are the staff whose type names 收款人.
        QStringList offered;
        for (int i = 0; i < d->BoxSKR1->count(); ++i)
            offered << d->BoxSKR1->itemText(i);
        QVERIFY2(offered.contains("收款员甲") && offered.contains("O'Brien") && !offered.contains("维修工"),
                 qPrintable(offered.join(u',')));
        QCOMPARE(d->BoxSKR2->count(), d->BoxSKR1->count());

        QCOMPARE(d->focusWidget(), d->Edit2);
        // Down the first row, then down the row that repeats it. The number box Edit1 is not a
        // stop, even for an operator who may type in it.
        QList<QWidget*> expected{d->Edit15, d->Edit7, d->BoxSKR1, d->Edit3, d->Edit4, d->Edit5, d->BoxSKR2};
        if (departmentOpen)
            expected << d->BoxDepartment;
        expected << d->BoxRemark1 << d->BitBtn1;
        QList<QWidget*> visited;
        for (int i = 0; i < expected.size(); ++i) {
            // Each Return goes to whatever has the focus now. The loop ends on arriving at 保存, so
            // the button is reached but not pressed and no message can come from a save.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            visited << d->focusWidget();
        }
        // The whole route is compared at once, so a failure shows every stop and not only the
        // first wrong one.
        QCOMPARE(visited, expected);
        QCOMPARE(m_messages->count(), 0);
    }

    void newIssueAfterSave()
    {
        TForm_SS_Receipt_Edit1* d = openDialog();
        // Remembered to show later that 新单 clears the chosen collector but keeps the list to
        // choose from.
        const int collectors = d->BoxSKR1->count();
        typeRange(d, {"2", "0300", "0301", "收款员甲"});
        d->BitBtn1->click();
        QCOMPARE(m_messages->count(), 0);
        // After the save Enter in 备注 reaches 退出, 保存 being disabled.
        d->BoxRemark1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->BitBtn2);

        QTest::mouseClick(d->BitBtn4, Qt::LeftButton);
        // The second press meets a dialog that is already blank and must leave it so.
        QTest::mouseClick(d->BitBtn4, Qt::LeftButton);
        QVERIFY(d->BitBtn1->isEnabled());
        QCOMPARE(d->BillId, 0);
        QCOMPARE(d->BillCode, QString());
        // Stays set when the issue is cleared: it records that this dialog has saved something,
        // while BillId and BillCode describe only the issue now on screen.
        QCOMPARE(d->Saved, 1);
        QCOMPARE(d->Edit1->text(), QStringLiteral("系统默认编号"));
        QCOMPARE(d->Edit2->text(), QStringLiteral("10"));
        QCOMPARE(d->Edit3->text(), QStringLiteral("10"));
        for (QLineEdit* e : {d->Edit15, d->Edit7, d->Edit4, d->Edit5})
            QCOMPARE(e->text(), QString());
        QCOMPARE(d->BoxSKR1->currentText(), QString());
        QCOMPARE(d->BoxSKR1->count(), collectors);
        QCOMPARE(d->DateTimePicker1->date(), QDate::currentDate());
    }

    void saveNeedsTheEntryRight()
    {
        // A right other than the one for entry. The range typed below is consistent and free, so
        // the missing right is the only cause for a refusal.
        useRights(QStringLiteral("收款人"), QStringLiteral("0101903"));
        TForm_SS_Receipt_Edit1* d = openDialog();
        const int before = issueCount();
        typeRange(d, {"2", "0400", "0401", "收款员甲"});
        d->BitBtn1->click();
        QCOMPARE(
            m_messages->texts(),
            QStringList{"操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                        "单据录入中添加【新增】权限！"});
        QCOMPARE(issueCount(), before);
    }
    // 保存 while the server dies right after its commit: the dialog is
    // locked until the outcome is known, settles with the request it sent
    // (pressed again, or once the server answers) and counts as saved, so
    // that the list reloads; one issue is stored.
    void lostAnswerStoresOneIssue_data()
    {
        QTest::addColumn<bool>("pressedAgain");
        QTest::newRow("the same press again") << true;
        QTest::newRow("settled by itself") << false;
    }

    void lostAnswerStoresOneIssue()
    {
        QFETCH(bool, pressedAgain);
        TForm_SS_Receipt_Edit1* d = openDialog();
        // Each data row takes its own two numbers, since both end with a stored issue and the
        // second would otherwise be refused as already issued.
        const QString start = pressedAgain ? QStringLiteral("0700") : QStringLiteral("0710");
        const QString end = pressedAgain ? QStringLiteral("0701") : QStringLiteral("0711");
        typeRange(d, {"2", start, end, "收款员甲"});
        const int before = issueCount();
        const int window = ShareDM1->ShareConn.resendWindowMs();
        // Cut to one second so that the save soon gives up and reports the unknown outcome. The
        // guard restores the value read before, on every way out of the test.
        ShareDM1->ShareConn.setResendWindowMs(1000);
        const auto resend = qScopeGuard([window] { ShareDM1->ShareConn.setResendWindowMs(window); });
        // After the dialog has loaded its lists and the range is typed, so the save is the first
        // write this server gets.
        restartServer("write-after-commit");
        d->BitBtn1->click();
        QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
        m_messages->clear();
        // While the outcome is open the range must not change, or a repeated press would no longer
        // stand for the request already sent. 新单 is closed for the same reason, as it would clear
        // that request's values from the screen.
        QVERIFY(!d->Edit15->isEnabled());
        QVERIFY(!d->BitBtn4->isEnabled());
        // Left enabled on purpose: pressing it again is one of the two ways to learn the outcome.
        QVERIFY(d->BitBtn1->isEnabled());
        // Not counted as saved yet, although the server has committed, because the client does not
        // know it.
        QCOMPARE(d->Saved, 0);
        QTRY_VERIFY(!m_session->server().isRunning());
        restartServer(QByteArray());
        // The row is there before the client has asked again, so everything after this point must
        // find the issue and not add one.
        QCOMPARE(issueCount(), before + 1);
        // The repeated press is answered for the stored issue. Without a press the client settles
        // it on its own once it reaches the server, which needs the longer wait.
        if (pressedAgain)
            d->BitBtn1->click();
        else
            QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && d->Saved == 1, 30000);
        // Settled by itself it is told; pressed again, the dialog shows it.
        if (pressedAgain)
            QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(u'|')));
        else
            QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join(u'|')));
        m_messages->clear();
        // Still one more than before: the request that was sent twice has made one issue.
        QCOMPARE(issueCount(), before + 1);
        QCOMPARE(d->Saved, 1);
        QVERIFY(d->BillId > 0);
        // The dialog shows the number the server gave at the lost commit, fetched with the settled
        // answer.
        QCOMPARE(d->Edit1->text(),
                 m_session->value("ss_receipt", "billcode", QStringLiteral("receiptid=%1").arg(d->BillId)));
        QVERIFY(!d->BitBtn1->isEnabled());
        QVERIFY(d->BitBtn4->isEnabled());
        // Nothing is left waiting, so no late message from this issue can turn up in a later test.
        QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    }
};

QTEST_MAIN(TestReceiptIssue)
#include "tst_receipt_issue.moc"
