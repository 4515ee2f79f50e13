// The four report windows against a real server holding a year of receipts
// and service bills: the summaries and line reports match the stored rows
// to the cent (per room, fee item, collector, month, summary type), the
// fee-item and line conditions, a restricted operator's reports, the room
// picker, sorting by an amount, the total row, export, and the main
// window's commands.
#include "../account_set_db.h"
#include "client/basedata/rooms/room_picker.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/lists/advanced_query_dialog.h"
#include "client/receipts/reports/report_windows.h"
#include "client/widgets/paged_list.h"
#include "client_support/hinted_messages.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "platform/spreadsheet/workbook_reader.h"
#include "report_fixture.h"
#include "support/message_recorder.h"
#include "support/save_file_recorder.h"
#include "support/when_shown.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <functional>
#include <memory>

using reporttest::cents;
using testsupport::columnOf;
using testsupport::openWindow;
using widgets::TPagedListView;

namespace {

// Seeds one server with receipts and service bills, then opens report windows, works their
// controls and compares the cells with figures recomputed from the stored rows. The seeding runs
// once and the later slots share its data, the server and the operator globals, so a slot that
// changes the login, the layout table or the server puts it back before it ends. Expected sums are
// kept in whole cents, and the helpers below find rows by their hidden key and cells by column
// name. The modulo patterns in the seeding decide which groups each test can expect.
const QStringList kRooms{"一号楼101", "一号楼102", "二号楼201"};
// One name in two places: the staff record the restricted test logs in with and the collector on
// some receipts. The restriction compares names, so the two must stay equal.
const QString kRestricted = QStringLiteral("收款员甲");

// The data rows by their key, and the total row's cells, by colname.
QHash<QString, QTreeWidgetItem*> rowsByKey(const TReportWindow& w)
{
    QHash<QString, QTreeWidgetItem*> rows;
    for (int i = 0; i < w.ListView1->rowCount(); ++i) {
        QTreeWidgetItem* row = w.ListView1->row(i);
        // The total row is told apart by its pointer. Rows with equal keys would collapse into one
        // entry here, so tests also check the number of rows or the sum over the list.
        if (row != w.totalRow())
            rows.insert(TPagedListView::hiddenValue(row, w.keyField()), row);
    }
    return rows;
}

QString cell(const TReportWindow& w, const QTreeWidgetItem* row, const char* colname)
{
    // A null row or unknown column gives a text that equals no expected cell. Passed through
    // cents() it turns into 0, so it only shows up where the expected amount is not zero.
    const int c = columnOf(w.ListView1, QString::fromLatin1(colname));
    return row && c >= 0 ? row->text(c) : QStringLiteral("<none>");
}

QDate monthStart(int monthsBack)
{
    // Counting from the first of the month keeps addMonths from clipping a day such as the 31st to
    // a shorter month.
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).addMonths(-monthsBack);
}

// The range from the first of `fromBack` months ago to the end of `toBack`
// months ago (today for the current month).
void setIssueRange(TReportWindow& w, int fromBack, int toBack)
{
    w.CheckBox1->setChecked(true);
    w.DateTimePicker1->setDate(monthStart(fromBack));
    // The end is the day before the following month starts, which suits months of any length. In
    // mid-March a toBack of 4 gives monthStart(3), 1 December, less one day: 30 November.
    w.DateTimePicker2->setDate(toBack == 0 ? QDate::currentDate() : monthStart(toBack - 1).addDays(-1));
}

void query(TReportWindow& w)
{
    // A real click takes the path a user takes. The list is filled by the time it returns, so
    // callers read LastCall and the rows directly afterwards.
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
}

// One ss_sale row as read back, amounts in cents. It is filled by position in storedSales, so the
// order of the fields here is part of that code.
struct StoredSale
{
    QString code;
    QDate date;
    QString room;
    QString collector;
    int state = 0;
    bool moveOut = false;
    qint64 deposit = 0, rent = 0, total = 0;
};

} // namespace

class TestReportWindows : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // The id the server gave the restricted collector at seeding; he logs in by it.
    int m_restrictedStaff = 0;

    QList<StoredSale> storedSales()
    {
        QList<StoredSale> out;
        // Reads the server afresh at each call, so expectations follow what was stored. The
        // indexes below follow this column list: a column added in the middle shifts all that come
        // after it.
        for (const QStringList& r : m_session->rows(
                 "ss_sale", "billcode,billdate,adrname,skrname,billstate,useflag,yj_amt,fz_amt,totalamt",
                 "saleid>0")) {
            // Only the first ten characters of the date are parsed, which drops any time part that
            // would make the format fail.
            out << StoredSale{r[0],         QDate::fromString(r[1].left(10), "yyyy-MM-dd"),
                              r[2],         r[3],
                              r[4].toInt(), r[5] != "0",
                              cents(r[6]),  cents(r[7]),
                              cents(r[8])};
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        // saveReceipt writes this global as the issuer of each receipt, so it has to be set before
        // the first one is saved.
        OperatorName = m_session->server().adminName();
        for (int i = 0; i < kRooms.size(); ++i)
            QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,remark",
                                               QStringLiteral("'R%1','%2',''").arg(i + 1).arg(kRooms[i])),
                     QString());

        // A year of receipts: rent with odd cents, a management fee, now
        // and then a deposit, and a zero cleaning fee that no line report
        // lists; some voided, some move-outs, one waiting for audit.
        for (int i = 0; i < 48; ++i) {
            reporttest::Receipt r;
            r.code = QStringLiteral("SK%1").arg(i, 4, 10, QChar('0'));
            // Four receipts fall in each month. As 12 is a multiple of 3, the month also fixes the
            // room: four months back holds i = 4, 16, 28 and 40, all in the second room.
            const int back = i % 12;
            // This month's receipts stay on the first, since a later day could lie in the future
            // and drop out of a range ending today. Elsewhere the day is at most the 25th, which
            // every month has.
            r.date = monthStart(back).addDays(back == 0 ? 0 : i % 25);
            r.room = kRooms[i % 3];
            // The restricted collector gets i = 5, 17, 29 and 41. Of these 29 is voided, and his
            // test relies on having both audited and voided receipts.
            r.collector =
                i % 12 == 5 ? kRestricted : (i % 2 ? QStringLiteral("王五") : QStringLiteral("李四"));
            r.moveOut = i % 8 == 3;
            r.lines << reporttest::Line{"房租费", 1000 + i * 0.37} << reporttest::Line{"管理费", 50.05};
            if (i % 4 == 0)
                r.lines << reporttest::Line{"押金", 500};
            r.lines << reporttest::Line{"卫生费", 0};
            // Four receipts end up voided (9, 19, 29, 39), one waits and 43 are audited. Deposits
            // sit on multiples of 4, none of which is voided or waiting, so all 12 deposit lines
            // count as audited.
            r.state = i == 47 ? 0 : (i % 10 == 9 ? 2 : 1);
            QVERIFY2(reporttest::saveReceipt(r) > 0, qPrintable(r.code));
        }

        // Service bills: one or two lines, three service persons (one blank).
        const QStringList persons{"吴师傅", "陈师傅", ""};
        for (int i = 0; i < 12; ++i) {
            listtest::Bill b;
            b.code = QStringLiteral("FW%1").arg(i, 4, 10, QChar('0'));
            b.date = monthStart(i % 6);
            b.room = kRooms[i % 3];
            // The blank person falls on bills 2, 5 and 8, all audited, which gives the summary by
            // person a group without a name.
            b.servicePerson = persons[i % 3];
            b.lineNames = i % 2 ? QStringList{"洗衣机维修", "上门费"} : QStringList{"换锁"};
            // A different total for each bill, so that a bill put in the wrong group changes that
            // group's sum.
            b.total = 80 + i * 1.11;
            const int id = listtest::saveServiceBill(b);
            QVERIFY(id > 0);
            // Bill 11 stays unaudited and bill 10 is voided after its audit, which leaves bills 0
            // to 9 for the reports. Voiding follows auditing, as in saveReceipt.
            if (i != 11)
                QCOMPARE(listtest::billOp(1, 2, id), QString());
            if (i == 10)
                QCOMPARE(listtest::billOp(1, 3, id), QString());
        }

        // A collector who may open the receipt summary and see only his bills.
        const connection::JsonArray reply = ServerProxy->AA_MutliTB(
            connection::JsonArray{"0", "0", "1", "1"}, connection::JsonArray{"0", "3", FormatInt(OperatorId)},
            connection::JsonArray{"aa_staff", "tablecode,name,type", "'C01','" + kRestricted + "','收款人'",
                                  "tablecode='C01'", "编号", "staffid", "0"},
            connection::JsonArray(), connection::JsonArray{"xt_authoritydetail"}, connection::JsonArray{"2"},
            connection::JsonArray{"tablecode", "'0100802'", "authoritydetailid=0", "", "authoritydetailid",
                                  "tablecode", "'0101202'", "authoritydetailid=0", "", "authoritydetailid"},
            connection::JsonArray(), connection::JsonArray(), connection::JsonArray(),
            connection::JsonArray());
        QCOMPARE(reply.text(0), QString());
        // An empty first field means the save went through; the field after it is the new staff
        // id.
        m_restrictedStaff = reply.toInt(1);
    }

    void receiptSummaryMatchesTheReceipts_data()
    {
        // A negative fromBack leaves the panel untouched and checks the fill the window makes on
        // opening. Otherwise both numbers count months back, so 4 and 4 is one whole month.
        QTest::addColumn<int>("fromBack");
        QTest::addColumn<int>("toBack");
        QTest::addColumn<QString>("collector");
        QTest::addColumn<bool>("voided");

        QTest::newRow("this month, as the window opens") << -1 << 0 << QString() << false;
        QTest::newRow("the year") << 11 << 0 << QString() << false;
        QTest::newRow("one month of the past") << 4 << 4 << QString() << false;
        QTest::newRow("one collector over the year") << 11 << 0 << QStringLiteral("王五") << false;
        QTest::newRow("voided receipts of the year") << 11 << 0 << QString() << true;
    }

    void receiptSummaryMatchesTheReceipts()
    {
        QFETCH(int, fromBack);
        QFETCH(int, toBack);
        QFETCH(QString, collector);
        QFETCH(bool, voided);
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_Total1>();
        // These defaults describe the range the window opens with; they are replaced once the test
        // sets a range of its own.
        QDate from = monthStart(0), to = QDate::currentDate();
        if (fromBack >= 0) {
            setIssueRange(*w, fromBack, toBack);
            // Read back from the pickers, so that the expected sums use the very dates the window
            // queries with.
            from = w->DateTimePicker1->date();
            to = w->DateTimePicker2->date();
            w->CheckBox12->setChecked(!collector.isEmpty());
            w->BoxSKR->setEditText(collector);
            w->CheckBox_ZF->setChecked(voided);
            query(*w);
        }
        QCOMPARE(w->LastCall.number, 1);
        QCOMPARE(recorder.count(), 0);

        struct Sum
        {
            int bills = 0;
            qint64 deposit = 0, rent = 0, total = 0;
        };
        // A room gets an entry only when one of its receipts matches. Comparing the sizes later
        // thus also proves that this report leaves out rooms without receipts.
        QHash<QString, Sum> expected;
        Sum all;
        for (const StoredSale& s : storedSales()) {
            // Both dates are inclusive, like the condition text, and a voided query lists voided
            // receipts instead of audited ones, not in addition to them.
            if (s.date < from || s.date > to || s.state != (voided ? 2 : 1))
                continue;
            // A part of the name is enough, as with the like '%...%' that the window sends.
            if (!collector.isEmpty() && !s.collector.contains(collector))
                continue;
            // Adds the receipt to its room and to the grand total in one pass. The address taken
            // from the hash stays valid because nothing is inserted until the next receipt.
            for (Sum* sum : {&expected[s.room], &all}) {
                ++sum->bills;
                sum->deposit += s.deposit;
                sum->rent += s.rent;
                sum->total += s.total;
            }
        }
        // Without this, an empty report would match an empty expectation and the test would prove
        // nothing.
        QVERIFY(all.bills > 0);
        const auto rows = rowsByKey(*w);
        QCOMPARE(rows.size(), expected.size());
        // The record count includes the total row. For four months back that is one room plus the
        // total, so 2.
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：%1").arg(expected.size() + 1));
        QCOMPARE(w->panelText(1), QStringLiteral("当前行：1"));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QTreeWidgetItem* row = rows.value(it.key());
            QVERIFY2(row, qPrintable(it.key()));
            QCOMPARE(cell(*w, row, "adrname"), it.key());
            QCOMPARE(cell(*w, row, "billqty").toInt(), it->bills);
            QCOMPARE(cents(cell(*w, row, "fz_amt")), it->rent);
            QCOMPARE(cents(cell(*w, row, "yj_amt")), it->deposit);
            QCOMPARE(cents(cell(*w, row, "totalamt")), it->total);
        }
        QTreeWidgetItem* total = w->totalRow();
        QVERIFY(total);
        QCOMPARE(w->ListView1->row(w->ListView1->rowCount() - 1), total);
        QCOMPARE(cell(*w, total, "adrname"), QStringLiteral("-"));
        QCOMPARE(cell(*w, total, "billqty").toInt(), all.bills);
        // Compared as text, which checks the format too. Four months back the rents are 4000 + 88
        // x 0.37, and the cell must read 4032.56.
        QCOMPARE(cell(*w, total, "fz_amt"), reporttest::centsText(all.rent));
        QCOMPARE(cell(*w, total, "yj_amt"), reporttest::centsText(all.deposit));
        QCOMPARE(cell(*w, total, "totalamt"), reporttest::centsText(all.total));
        // The total row stands out even when selected.
        w->ListView1->selectRow(total);
        QCOMPARE(w->ListView1->rowBackground(w->ListView1->rowIndex(total)), QColor(192, 220, 192));
    }

    void feeLineDetail_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("deposit");
        QTest::addColumn<QString>("defaultName"); // the lines expected, "" for all but deposit filter

        // The seeded data gives 98 lines here: 43 audited receipts with rent and management fee,
        // plus 12 deposits. Rent alone leaves 43 and deposits alone 12.
        QTest::newRow("every item") << QStringList() << 0 << QString();
        QTest::newRow("rent alone") << QStringList{"房租费"} << 0 << QStringLiteral("房租费");
        QTest::newRow("deposit lines only") << QStringList() << 2 << QStringLiteral("押金");
        // The two filters contradict each other. The "-" is no item's name, so the count below
        // comes to zero and the branch for an empty report runs.
        QTest::newRow("deposit ticked, deposit left out: nothing")
            << QStringList{"押金"} << 1 << QStringLiteral("-");
    }

    void feeLineDetail()
    {
        QFETCH(QStringList, items);
        QFETCH(int, deposit);
        QFETCH(QString, defaultName);
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_Detail1>();
        QCOMPARE(w->CheckBox2->isEnabled(), false);
        setIssueRange(*w, 11, 0);
        w->BoxYJ->setCurrentIndex(deposit);
        if (!items.isEmpty()) {
            QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
            // Items are found by their text, so the test does not depend on the order of the list.
            for (int i = 0; i < w->CheckListBox1->count(); ++i)
                if (items.contains(w->CheckListBox1->item(i)->text()))
                    w->CheckListBox1->item(i)->setCheckState(Qt::Checked);
        }
        query(*w);
        QCOMPARE(w->LastCall.number, 20);
        QCOMPARE(recorder.count(), 0);

        // The stored lines of audited receipts of the year, without zero lines.
        QHash<QString, StoredSale> sales;
        for (const StoredSale& s : storedSales())
            sales.insert(s.code, s);
        // Detail rows know their receipt only by saleid, while the stored sales are keyed by code,
        // so each line is traced from id to code to sale.
        QHash<QString, QString> codeOf;
        for (const QStringList& r : m_session->rows("ss_sale", "saleid,billcode", "saleid>0"))
            codeOf.insert(r[0], r[1]);
        int lines = 0;
        qint64 amount = 0;
        for (const QStringList& r :
             m_session->rows("ss_saledetail", "saleid,defaultname,amt", "saledetailid>0")) {
            // An unknown id yields a default sale with state 0, which the next check skips.
            const StoredSale s = sales.value(codeOf.value(r[0]));
            if (s.state != 1 || s.date < monthStart(11) || cents(r[2]) == 0)
                continue;
            if (!defaultName.isEmpty() && r[1] != defaultName)
                continue;
            ++lines;
            amount += cents(r[2]);
        }
        // The total row exists only when there are lines: 12 lines make 13 rows, while no lines
        // make 0 rows and not a lone total.
        QCOMPARE(w->rowCount(), lines == 0 ? 0 : lines + 1);
        if (lines == 0) {
            QCOMPARE(w->panelText(0), QStringLiteral("总记录：0"));
            QCOMPARE(w->panelText(1), QStringLiteral("当前行：0"));
            return;
        }
        QTreeWidgetItem* total = w->totalRow();
        QCOMPARE(cell(*w, total, "amt"), reporttest::centsText(amount));
        QCOMPARE(cell(*w, total, "price"), QStringLiteral("-")); // right-aligned, not summed
        QCOMPARE(cell(*w, total, "billcode"), QStringLiteral("-"));
        // Every row carries its receipt.
        QVERIFY(!TPagedListView::hiddenValue(w->ListView1->row(0), "saleid").isEmpty());
    }

    void serviceSummaryByType_data()
    {
        // The type is an index into the window's radio buttons, and the report number must follow
        // from it. The last row ticks the rooms box without choosing any, which must add no room
        // condition.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("rooms");
        QTest::addColumn<int>("report");
        QTest::newRow("by room") << 0 << false << 40;
        QTest::newRow("by item") << 1 << false << 41;
        QTest::newRow("by service person, rooms ticked on all rooms") << 2 << true << 32;
    }

    void serviceSummaryByType()
    {
        QFETCH(int, type);
        QFETCH(bool, rooms);
        QFETCH(int, report);
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_Total2>();
        QCOMPARE(w->LastCall.number, 40); // opens on 地址汇总
        setIssueRange(*w, 11, 0);
        w->RadioButtons[type]->setChecked(true);
        w->CheckBox2->setChecked(rooms);
        query(*w);
        QCOMPARE(w->LastCall.number, report);
        QCOMPARE(w->LastCall.rooms, QString());
        // The column that groups the rows is also the first one shown, whichever type is chosen.
        QCOMPARE(w->ListView1->columnCfgs().value(0).colname, w->keyField());
        QCOMPARE(recorder.count(), 0);

        // Audited bills, grouped as the type says.
        QHash<QString, qint64> expected;
        QSet<QString> audited;
        for (const QStringList& r :
             m_session->rows("ss_service", "serviceid,adrname,fwrname,totalamt,billstate", "serviceid>0")) {
            if (r[4] != "1")
                continue;
            // Every audited id is collected even when the sums come from the bill itself, because
            // the grouping by item has to look its detail lines up against this set.
            audited << r[0];
            if (type == 0)
                expected[r[1]] += cents(r[3]);
            else if (type == 2)
                expected[r[2]] += cents(r[3]);
        }
        // A bill can hold two items, so its total cannot be assigned to one of them. Line amounts
        // are summed by item code instead, leaving out lines of bills that are not audited.
        if (type == 1)
            for (const QStringList& r :
                 m_session->rows("ss_servicedetail", "serviceid,tablecode,amt", "serviceid>0"))
                if (audited.contains(r[0]))
                    expected[r[1]] += cents(r[2]);
        const char* amountColumn = type == 1 ? "amt" : "totalamt";
        const auto rows = rowsByKey(*w);
        qint64 all = 0;
        QCOMPARE(rows.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            all += it.value();
            QCOMPARE(cents(cell(*w, rows.value(it.key()), amountColumn)), it.value());
        }
        // The group without a service person is drawn like the total row.
        int green = 0;
        for (int i = 0; i < w->rowCount(); ++i)
            green += w->ListView1->rowBackground(i) == QColor(192, 220, 192) ? 1 : 0;
        // The total row accounts for one. Grouped by person there is a second, the bills whose
        // service person is blank.
        QCOMPARE(green, type == 2 ? 2 : 1);
        qint64 listed = 0;
        for (int i = 0; i < w->rowCount() - 1; ++i)
            listed += cents(w->ListView1->row(i)->text(columnOf(w->ListView1, amountColumn)));
        // Adds up the rows as listed, without the key map. A group listed twice would be hidden by
        // the map but shows up here as too large a sum.
        QCOMPARE(listed, all);
        QCOMPARE(cents(w->ListView1->row(w->rowCount() - 1)->text(columnOf(w->ListView1, amountColumn))),
                 all);
    }

    void serviceLinesOfBillsWithAnItem()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_Detail2>();
        setIssueRange(*w, 11, 0);
        w->CheckBox6->setChecked(true);
        // Only part of the item's name, since the condition looks for the text anywhere in it.
        w->Edit3->setText("洗衣机");
        query(*w);
        QCOMPARE(w->LastCall.number, 50);
        QVERIFY(w->LastCall.where.contains("exists(select 1 from ss_servicedetail y"));
        QSet<QString> bills;
        QStringList names;
        // Stops before the last row, which is the total and belongs to no bill.
        for (int i = 0; i < w->rowCount() - 1; ++i) {
            bills << TPagedListView::hiddenValue(w->ListView1->row(i), "serviceid");
            names << cell(*w, w->ListView1->row(i), "name");
        }
        // The audited bills with a 洗衣机维修 line (i odd, not 11), each with all its lines.
        QCOMPARE(bills.size(), 5);
        // The visiting fee does not match the text typed, yet all five of its lines are listed:
        // the filter picks bills, and a picked bill keeps all its lines.
        QCOMPARE(names.count("上门费"), 5);
        QCOMPARE(names.count("洗衣机维修"), 5);
        QCOMPARE(recorder.count(), 0);
    }

    void restrictedOperatorSeesOnlyHisReceipts()
    {
        QVERIFY(m_session->login(m_restrictedStaff, QString()));
        OperatorName = kRestricted;
        struct BackToAdministrator
        {
            testsupport::ClientSession* session;
            // A failed check returns from the slot at once, so the way back to the administrator
            // sits in a destructor. The guard is declared before the window and therefore runs
            // after the window is gone.
            ~BackToAdministrator() { session->loginAsAdministrator(); }
        } back{m_session.get()};
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_Total1>();
        setIssueRange(*w, 11, 0);
        query(*w);
        qint64 his = 0, hisInAnyState = 0;
        for (const StoredSale& s : storedSales()) {
            if (s.collector != kRestricted)
                continue;
            hisInAnyState += s.total;
            if (s.state == 1)
                his += s.total;
        }
        // The checks below tell the two sums apart, so they must differ. As entered, his audited
        // receipts come to 3173.46, and the voided one of 1060.78 raises that to 4234.24.
        QVERIFY(his > 0 && hisInAnyState > his);
        QCOMPARE(cell(*w, w->totalRow(), "totalamt"), reporttest::centsText(his));
        QVERIFY(w->LastCall.where.contains("(a.opname='收款员甲' or a.skrname='收款员甲')"));
        // A condition that reaches around the state and the restriction: the
        // server still keeps the report to his own receipts.
        w->WhereText = QStringLiteral(" and 1=1 or a.saleid>0");
        // Refreshing uses WhereText as it stands. A click on the query button would build it from
        // the panel again and lose the text just set.
        w->Refresh1Click();
        // The "or" lifts the state condition, so his voided receipt now counts as well, while
        // other collectors' receipts still do not.
        QCOMPARE(cell(*w, w->totalRow(), "totalamt"), reporttest::centsText(hisInAnyState));
        // No export right, no layout command.
        w->SpeedButton2Click();
        w->N5Click();
        // One message for each refused command, in the order of the calls.
        QCOMPARE(recorder.count(), 2);
        QCOMPARE(recorder.messages().at(0).text,
                 QStringLiteral(
                     "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                     "单据汇总中添加【导出】权限！"));
        QCOMPARE(recorder.messages().at(1).text,
                 QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->"
                                "员工资料中增加管理员权限！"));
    }

    void sortByAnAmount()
    {
        auto w = openWindow<TForm_SS_Total1>();
        setIssueRange(*w, 11, 0);
        query(*w);
        const int c = columnOf(w->ListView1, "totalamt");
        QVERIFY(c > 0);
        QHeaderView* header = w->ListView1->header();
        auto clickHeader = [&] {
            // The section's position is relative to the viewport and shifts as the header scrolls,
            // so the click goes to the viewport and is worked out afresh each time.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
        };
        // Takes in the total row on purpose. It is the sum of positive amounts and so the largest
        // value, which must come last going up and first going down.
        auto amounts = [&] {
            QList<double> v;
            for (int i = 0; i < w->rowCount(); ++i)
                v << w->ListView1->row(i)->text(c).toDouble();
            return v;
        };
        clickHeader(); // small to large, the total row last
        QList<double> v = amounts();
        // Checked as numbers, because sorting by the text would put 10000 before 9000.
        QVERIFY(std::is_sorted(v.begin(), v.end()));
        QCOMPARE(w->ListView1->row(w->rowCount() - 1), w->totalRow());
        clickHeader(); // and back
        v = amounts();
        QVERIFY(std::is_sorted(v.rbegin(), v.rend()));
        QCOMPARE(w->ListView1->row(0), w->totalRow());
    }

    void roomPickerNarrowsTheSummary()
    {
        testsupport::MessageRecorder recorder;
        auto w = openWindow<TForm_SS_Total1>();
        setIssueRange(*w, 11, 0);
        query(*w);
        w->BoxSelAdr->setFocus();
        {
            // The wheel or an arrow key passing 部分房间 opens no picker.
            QObject watch;
            // Counts pickers that should not appear. One that did would be closed at once, so that
            // its modal loop could not hold up the test.
            int opened = 0;
            for (int i = 0; i < 2; ++i) // each way could open one
                testsupport::whenModal<TForm_AA_Adr_Select1>(
                    [&opened](TForm_AA_Adr_Select1* picker) {
                        ++opened;
                        picker->reject();
                    },
                    &watch, 10000);
            QTest::keyClick(w->BoxSelAdr, Qt::Key_Down);
            QCOMPARE(w->BoxSelAdr->currentIndex(), 1);
            QTest::keyClick(w->BoxSelAdr, Qt::Key_Up);
            // One notch down, the same step as the arrow key, and it must likewise reach 部分房间
            // without opening anything.
            QWheelEvent wheel(QPointF(5, 5), w->BoxSelAdr->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w->BoxSelAdr, &wheel);
            QCOMPARE(w->BoxSelAdr->currentIndex(), 1);
            // Lets queued events run first, so that a picker opened with a delay would still be
            // counted.
            QCoreApplication::processEvents();
            QCOMPARE(opened, 0);
            // Back to the first entry, so that picking 部分房间 below is a real change.
            w->BoxSelAdr->setCurrentIndex(0);
        }
        // Set up before the list is opened: the picker is modal, so nothing after the key press
        // that opens it runs until this handler has closed it.
        testsupport::whenModal<TForm_AA_Adr_Select1>(
            [](TForm_AA_Adr_Select1* picker) {
                for (int i = 0; i < picker->ListView1->rowCount(); ++i)
                    if (picker->ListView1->row(i)->text(1) == kRooms[1])
                        TPagedListView::setChecked(picker->ListView1->row(i), true);
                picker->ToolButton1Click();
            },
            this, 10000);
        // 部分房间 picked from the dropped list opens it.
        w->BoxSelAdr->showPopup();
        QTRY_VERIFY(w->BoxSelAdr->view()->isVisible());
        // The keys go to the dropped list and not to the box. Down moves to the second entry and
        // Return chooses it, which is what sets this path apart from the keys above.
        QTest::keyClick(w->BoxSelAdr->view(), Qt::Key_Down);
        QTest::keyClick(w->BoxSelAdr->view(), Qt::Key_Return);
        QVERIFY(w->CheckBox2->isChecked());
        // No query was clicked: accepting the picker ticks the rooms box and fills the report by
        // itself. With that box ticked the window asks for report 0 instead of 1.
        QCOMPARE(w->LastCall.number, 0);
        QCOMPARE(w->LastCall.rooms, QStringLiteral(" and (name='一号楼102')"));
        QCOMPARE(rowsByKey(*w).keys(), QStringList{kRooms[1]});
        // Back on 全部房间: every room, rooms without receipts listed with zeros.
        w->BoxSelAdr->setCurrentIndex(0);
        query(*w);
        // Still report 0, as the box stays ticked; only the room condition is gone.
        QCOMPARE(w->LastCall.number, 0);
        QCOMPARE(w->LastCall.rooms, QString());
        QCOMPARE(w->RoomFilter, QString());
        // Three rows whether or not a room has receipts, since report 0 starts from the rooms.
        QCOMPARE(rowsByKey(*w).size(), kRooms.size());
        // 全清 clears the room box too: report 1 with no dates.
        QTest::mouseClick(w->SpeedButton27, Qt::LeftButton);
        query(*w);
        QCOMPARE(w->LastCall.number, 1);
        QVERIFY(!w->LastCall.where.contains("billdate"));
        QCOMPARE(recorder.count(), 0);
    }

    void exportHoldsTheFigures()
    {
        testsupport::MessageRecorder recorder;
        testsupport::SaveFileRecorder saveAs;
        auto w = openWindow<TForm_SS_Total1>();
        setIssueRange(*w, 11, 0);
        query(*w);
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(saveAs.count(), 1);
        spreadsheet::WorkbookData book;
        QString error;
        QVERIFY2(spreadsheet::readWorkbook(saveAs.answers().first(), &book, &error), qPrintable(error));
        const spreadsheet::SheetData& sheet = book.sheets.first();
        // One more than the list: the sheet begins with the captions, and the total row is
        // exported with the rest. List row i is therefore sheet row i + 1.
        QCOMPARE(sheet.rows.size(), w->rowCount() + 1);
        const int c = columnOf(w->ListView1, "totalamt");
        QCOMPARE(sheet.cell(0, c).toString(), w->ListView1->headerItem()->text(c));
        for (int i = 0; i < w->rowCount(); ++i) {
            QCOMPARE(sheet.cell(i + 1, 0).toString(), w->ListView1->row(i)->text(0));
            // The sheet cell is read as a number and rounded to cents, so a difference in how the
            // two are written does not matter.
            QCOMPARE(qRound64(sheet.cell(i + 1, c).toDouble() * 100), cents(w->ListView1->row(i)->text(c)));
        }
    }

    // A right-aligned column is summed; one whose value is no number stops
    // the report at the row that holds it. That row is not listed and no
    // part of it reaches the total row, whose figures then stand for the
    // rows shown.
    void summedFieldThatFailsKeepsItsRowOut()
    {
        const QString fields = QStringLiteral(
            "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno");
        // The fifth value is the alignment. The payer column is given 1, as the amount is, which
        // makes the report try to sum a name.
        const QStringList columns{QStringLiteral("'单据明细','billcode','单据编号',100,0,1,'单据编号',100,1"),
                                  QStringLiteral("'单据明细','amt','金额',80,1,2,'金额',80,2"),
                                  QStringLiteral("'单据明细','companyname','交款单位',100,1,3,'交款单位',100,3")};
        for (const QString& values : columns)
            QCOMPARE(ServerProxy
                         ->AA_Insert1(connection::JsonArray(
                             {"xt_lvcfg", fields, values, "lvcfgid<0", "", "lvcfgid"}))
                         .text(0),
                     QString());
        // Opened after the layout rows are in place, so that the window reads them.
        auto w = openWindow<TForm_SS_Detail1>();
        setIssueRange(*w, 11, 0);
        testsupport::MessageRecorder recorder;
        query(*w);
        // Results are copied, the window closed and the layout rows deleted before anything is
        // checked. A check that failed earlier would return and leave this layout to the slots
        // that follow.
        const QStringList told = recorder.texts();
        const int rows = w->rowCount();
        const QString total = w->totalRow() ? cell(*w, w->totalRow(), "amt") : QString();
        w.reset();
        QCOMPARE(ServerProxy->AA_Delete1(connection::JsonArray{"xt_lvcfg", "gridname='单据明细'"}).text(0),
                 QString());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("查询失败！")), qPrintable(told.first()));
        // Every seeded receipt has a payer that is no number, so the first row already fails and
        // none may be listed.
        QVERIFY2(rows == 0, qPrintable(QStringLiteral("%1 rows listed, total %2").arg(rows).arg(total)));
    }

    // A report the server cannot answer says so in a box the busy hint does
    // not cover, so that the window does not look hung behind it.
    void failedQueryIsToldOverTheHint()
    {
        auto w = openWindow<TForm_SS_Detail2>();
        // Held by pointer so that it can be taken down before the server starts again; its
        // findings are copied out first.
        auto told = std::make_unique<testsupport::HintedMessages>();
        m_session->server().stop();
        query(*w);
        const QStringList texts = told->texts;
        const QList<bool> hintShownAt = told->hintShownAt;
        const bool hintLeft = told->hintShown();
        told.reset();
        // The server and the login are restored ahead of the checks, so that a failure here does
        // not take the later slots with it.
        QVERIFY(m_session->server().start());
        QVERIFY(m_session->loginAsAdministrator());
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(QStringLiteral("查询失败！")), qPrintable(texts.first()));
        // Exactly one message, and the hint was already hidden when it appeared.
        QCOMPARE(hintShownAt, QList<bool>{false});
        QVERIFY(!hintLeft);
        QCOMPARE(w->ListView1->rowCount(), 0);
    }

    void layoutReadAgainAtTheNextFill_data()
    {
        QTest::addColumn<QString>("window");
        // The names pick the window class in the slot below, so they must match its comparisons;
        // any other name falls through to the service summary.
        for (const char* window : {"单据明细", "服务明细", "单据汇总", "服务汇总"})
            QTest::newRow(window) << QString::fromUtf8(window);
    }

    // A report whose column layout could not be read lists no rows (blank
    // rows counted in 总记录), says so once, and reads the layout again at
    // its next fill.
    void layoutReadAgainAtTheNextFill()
    {
        QFETCH(QString, window);
        // Declared outside the block because the window has to outlive the missing table: it opens
        // without its layout and recovers once the table is back.
        std::unique_ptr<TReportWindow> w;
        {
            testsupport::TableAside aside(*m_session, QStringLiteral("xt_lvcfg"));
            QVERIFY2(aside.isAside(), qPrintable(aside.error()));
            if (window == QStringLiteral("单据明细"))
                w = openWindow<TForm_SS_Detail1>();
            else if (window == QStringLiteral("服务明细"))
                w = openWindow<TForm_SS_Detail2>();
            else if (window == QStringLiteral("单据汇总"))
                w = openWindow<TForm_SS_Total1>();
            else
                w = openWindow<TForm_SS_Total2>();
            // The session's own recorder is used and emptied after each step, so each comparison
            // shows that the notice came once for that fill.
            QCOMPARE(m_messages->texts(), QStringList{widgets::kLayoutUnreadText});
            m_messages->clear();
            QCOMPARE(w->rowCount(), 0);
            QVERIFY(!w->totalRow());
            QCOMPARE(w->panelText(0), QStringLiteral("总记录：0"));
            QCOMPARE(w->panelText(1), QStringLiteral("当前行：0"));
            // 查询 reads it again, and tells again when it fails again.
            setIssueRange(*w, 11, 0);
            query(*w);
            QCOMPARE(m_messages->texts(), QStringList{widgets::kLayoutUnreadText});
            m_messages->clear();
            QCOMPARE(w->rowCount(), 0);
        }
        // 刷新 reads it again, and then the rows.
        w->Refresh1->trigger();
        QCOMPARE(m_messages->texts(), QStringList());
        QVERIFY(!w->ListView1->columnCfgs().isEmpty());
        QVERIFY(w->totalRow());
        QCOMPARE(w->panelText(0), QStringLiteral("总记录：%1").arg(w->rowCount()));
        // More than the total row alone.
        QVERIFY(w->rowCount() > 1);
    }

    void opensFromTheMainWindow()
    {
        testsupport::MessageRecorder recorder;
        RegisterReportWindows();
        // The windows must be registered first for these commands to find them. The first command
        // comes again at the end and must bring its tab to the front: four captions for five
        // commands.
        const testsupport::CommandTabs tabs =
            testsupport::runMainCommands({"N23", "N50", "N22", "N49", "N23"});
        QCOMPARE(tabs.captions, (QStringList{"单据明细", "单据汇总", "服务明细", "服务汇总"}));
        QCOMPARE(tabs.current, QStringLiteral("单据明细"));
        QCOMPARE(recorder.count(), 0);
    }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestReportWindows)
#include "tst_report_windows.moc"
