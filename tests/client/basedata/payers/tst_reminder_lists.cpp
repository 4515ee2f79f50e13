// The three reminder lists against a real server. The conditions are SQL
// texts the server evaluates, so each boundary is tried on a real unit:
// due today, on the last day of the window, one day past it, overdue, moved
// out, without a date; birthdays across the year end and on 29 February.
// The windows list exactly those rows, as many as the main window's
// counters announce, and hand a room to receipt entry only while a
// receipt-entry window is registered.

#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/payers/payer_conditions.h"
#include "client/basedata/payers/payer_windows.h"
#include "client/basedata/payers/reminder_lists.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/main_commands.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"

#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace payers;

// Stores units through the session, then asks either the server directly, with a condition text,
// or a reminder window which of them are listed. Units are recognised by their generated code,
// since a list may hold rows of other cases too. The look-ahead settings, TransferAdrName, the
// command registry and the message and layout callbacks are shared by the whole process, so tests
// set them before opening a window and clear or restore those that would affect a later case.
class TestReminderLists : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void dueConditions_data();
    void dueConditions();
    void birthdayConditions_data();
    void birthdayConditions();
    void paymentListShowsWhatTheCounterAnnounces();
    void transferNeedsTheReceiptEntryWindow();
    void moveOutListRequestsEveryField();
    void birthdayListMatchesItsCounter();
    void messageCommandNeedsTheMessageDialog();
    void mainWindowCommandsOpenTheWindows();
    void layoutCommand_data();
    void layoutCommand();

private:
    // A unit with one date column set ("NULL" for none); returns its code.
    QString addUnit(const QString& column, const QString& dateValue, bool movedOut = false);
    QStringList listedCodes(const QString& condition, const QString& order = QStringLiteral("companyid asc"));
    // Puts the quotes around the date here, because addUnit inserts its value as it stands and
    // must also accept a bare NULL.
    static QString sqlDate(const QDate& date)
    {
        return QLatin1Char('\'') + date.toString(Qt::ISODate) + '\'';
    }
    static QStringList rowCodes(const widgets::TPagedListView* list);

    // Qt Test runs all slots and data rows on one object, so this count goes on through the run
    // and no code is given out twice.
    int m_seq = 0;
};

// Derives every text field from the code, so a test can work out what to expect: code R0007 has
// the name 单位R0007 and the room 房R0007. A failed insert is only logged, and the code is returned
// either way.
QString TestReminderLists::addUnit(const QString& column, const QString& dateValue, bool movedOut)
{
    const QString code = QStringLiteral("R%1").arg(++m_seq, 4, 10, QLatin1Char('0'));
    const QString fields = QStringLiteral("tablecode,name,linkman,phone,adr,useflag,") + column;
    // The three-argument arg() replaces all places in one pass, so %1 can recur and inserted text
    // is not scanned again. The order of the values has to follow the field list above, with the
    // date column last.
    const QString values = QStringLiteral("'%1','单位%1','联系人%1','1380000%1','房%1',%2,%3")
                               .arg(code, movedOut ? QStringLiteral("1") : QStringLiteral("0"), dateValue);
    int id = 0;
    const QString message = m_session->insertNumbered(
        QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"), fields, values, &id);
    if (!message.isEmpty() || id <= 0)
        qWarning() << "unit not stored:" << message;
    return code;
}

// Runs a condition against the view and returns the codes in the requested order. A failure gives
// a marker instead of an empty list, as an empty list is also a valid answer.
QStringList TestReminderLists::listedCodes(const QString& condition, const QString& order)
{
    QStringList codes;
    // The rows arrive in the global ReplyDataSet, not in a return value, so they are copied out
    // and the set closed before anything else can query.
    if (!RunDataSetQuery(0, QStringLiteral("v_aa_company a"), QStringLiteral("tablecode"), order, 1,
                         condition) ||
        !ReplyDataSet)
        return {QStringLiteral("<query failed>")};
    for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
        codes << ReplyDataSet->FieldByName(QStringLiteral("tablecode")).AsString();
    ReplyDataSet->Close();
    return codes;
}

// Reads the code by field name from the row's hidden values, so it does not depend on which
// columns the layout shows.
QStringList TestReminderLists::rowCodes(const widgets::TPagedListView* list)
{
    QStringList codes;
    for (int i = 0; i < list->rowCount(); ++i)
        codes << list->hiddenValue(list->row(i), QStringLiteral("tablecode"));
    return codes;
}

void TestReminderLists::dueConditions_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<QString>("offset"); // days from today, or "none"
    QTest::addColumn<bool>("movedOut");
    QTest::addColumn<bool>("listed");
    // Both columns run through the same cases, as the payment and move-out conditions have to draw
    // the same boundaries.
    for (const char* column : {"nextdate", "outdate"}) {
        const QByteArray tag(column);
        const QString c = QString::fromLatin1(column);
        QTest::newRow(tag + ": due today") << c << 3 << "0" << false << true;
        QTest::newRow(tag + ": the last day") << c << 3 << "3" << false << true;
        // Day 4 with a look-ahead of 3 fails both branches: it is not between 0 and 3, and not
        // below 0.
        QTest::newRow(tag + ": one day past") << c << 3 << "4" << false << false;
        QTest::newRow(tag + ": overdue") << c << 3 << "-1" << false << true;
        // Overdue rows have no lower limit, so a unit stays listed however old its date is.
        QTest::newRow(tag + ": long overdue") << c << 3 << "-400" << false << true;
        QTest::newRow(tag + ": moved out") << c << 3 << "0" << true << false;
        QTest::newRow(tag + ": no date") << c << 3 << "none" << false << false;
        QTest::newRow(tag + ": ahead 0, today") << c << 0 << "0" << false << true;
        QTest::newRow(tag + ": ahead 0, tomorrow") << c << 0 << "1" << false << false;
        // "between 0 and -1" is an empty range, so today drops out, while the overdue row below
        // still matches the second branch.
        QTest::newRow(tag + ": negative ahead, today") << c << -1 << "0" << false << false;
        QTest::newRow(tag + ": negative ahead, overdue") << c << -1 << "-1" << false << true;
    }
}

void TestReminderLists::dueConditions()
{
    QFETCH(QString, column);
    QFETCH(int, ahead);
    QFETCH(QString, offset);
    QFETCH(bool, movedOut);
    QFETCH(bool, listed);
    // The row is dated by the client's clock and the condition counts from the server's getdate(),
    // so the offsets hold only while both are on the same day.
    const QString date = offset == QLatin1String("none")
                             ? QStringLiteral("NULL")
                             : sqlDate(QDate::currentDate().addDays(offset.toInt()));
    const QString code = addUnit(column, date, movedOut);
    const QString condition = column == QLatin1String("nextdate") ? PaymentReminderCondition(ahead)
                                                                  : MoveOutReminderCondition(ahead);
    const QStringList codes = listedCodes(condition);
    // Has to come before the comparison: the marker list does not contain the code either, so a
    // failed query would pass in every row that expects the unit to be absent.
    QVERIFY2(!codes.contains(QStringLiteral("<query failed>")), qPrintable(condition));
    QCOMPARE(codes.contains(code), listed);
}

// The birthday condition takes today as an argument, so these rows use fixed dates and can reach
// the year end and leap days on whatever day the test runs.
void TestReminderLists::birthdayConditions_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<QDate>("birthday");
    QTest::addColumn<bool>("movedOut");
    QTest::addColumn<bool>("listed");
    const QDate june(2026, 6, 15);
    QTest::newRow("today") << june << 0 << QDate(1980, 6, 15) << false << true;
    QTest::newRow("the last day") << june << 5 << QDate(1980, 6, 20) << false << true;
    QTest::newRow("one day past") << june << 5 << QDate(1980, 6, 21) << false << false;
    // Birthdays have no overdue branch: 14 June 1980 moves to 14 June 2026, one day before the
    // window, and is not listed.
    QTest::newRow("yesterday") << june << 5 << QDate(1980, 6, 14) << false << false;
    QTest::newRow("moved out") << june << 5 << QDate(1980, 6, 16) << true << false;
    // The window would run from 15 June back to 14 June, an empty range, so even a birthday today
    // is left out.
    QTest::newRow("negative ahead lists nothing") << june << -1 << QDate(1980, 6, 15) << false << false;
    const QDate dec30(2026, 12, 30);
    QTest::newRow("year end: 30 December") << dec30 << 5 << QDate(1990, 12, 30) << false << true;
    // Moved by the year of the window's end this becomes 2027-01-04, the last day; moved by the
    // year of its start it would be 2026-01-04 and missed.
    QTest::newRow("year end: 4 January") << dec30 << 5 << QDate(1985, 1, 4) << false << true;
    QTest::newRow("year end: 5 January") << dec30 << 5 << QDate(1985, 1, 5) << false << false;
    QTest::newRow("year end: 29 December") << dec30 << 5 << QDate(1990, 12, 29) << false << false;
    // SQL Server's dateadd falls back to the last day of the month when the day does not exist, so
    // 29 February 2000 plus 27 years is 28 February 2027.
    QTest::newRow("29 February on 28 February of a common year")
        << QDate(2027, 2, 28) << 0 << QDate(2000, 2, 29) << false << true;
    QTest::newRow("29 February not on 1 March of a common year")
        << QDate(2027, 3, 1) << 0 << QDate(2000, 2, 29) << false << false;
    QTest::newRow("29 February on 29 February of a leap year")
        << QDate(2028, 2, 29) << 0 << QDate(2000, 2, 29) << false << true;
    // In a leap year nothing is shortened: plus 28 years gives 2028-02-29, one day after this
    // one-day window.
    QTest::newRow("29 February not on 28 February of a leap year")
        << QDate(2028, 2, 28) << 0 << QDate(2000, 2, 29) << false << false;
    // 61 days from 30 December 2027 end on 29 February 2028. The start year gives 2027-02-28,
    // outside the window; the end year gives 2028-02-29, exactly its last day.
    QTest::newRow("29 February reached from the old year")
        << QDate(2027, 12, 30) << 61 << QDate(2000, 2, 29) << false << true;
}

void TestReminderLists::birthdayConditions()
{
    QFETCH(QDate, today);
    QFETCH(int, ahead);
    QFETCH(QDate, birthday);
    QFETCH(bool, movedOut);
    QFETCH(bool, listed);
    const QString code = addUnit(QStringLiteral("birthday"), sqlDate(birthday), movedOut);
    const QString condition = BirthdayReminderCondition(today, ahead);
    const QStringList codes = listedCodes(condition);
    QVERIFY2(!codes.contains(QStringLiteral("<query failed>")), qPrintable(condition));
    QCOMPARE(codes.contains(code), listed);
}

void TestReminderLists::paymentListShowsWhatTheCounterAnnounces()
{
    // XT_Warndata is called without a look-ahead, so the client's value is read from the stored
    // setting instead of being chosen here; with different values the list and the counter could
    // not be expected to agree.
    JfAhead = m_session
                  ->value(QStringLiteral("xt_accountset"), QStringLiteral("cfgvalues"),
                          QStringLiteral("cfgkey='jfahead'"))
                  .toInt();
    const QDate today = QDate::currentDate();
    // The three units surround the window's edge: two days overdue, exactly on the last day, and
    // one day beyond it. They are stored before the window opens, as it is not refreshed before
    // the check.
    const QString overdue = addUnit(QStringLiteral("nextdate"), sqlDate(today.addDays(-2)));
    const QString due = addUnit(QStringLiteral("nextdate"), sqlDate(today.addDays(JfAhead)));
    const QString late = addUnit(QStringLiteral("nextdate"), sqlDate(today.addDays(JfAhead + 1)));

    TForm_AA_Company_Edit2 window;
    window.show();
    const QStringList codes = rowCodes(window.ListView1);
    QVERIFY(codes.contains(overdue));
    QVERIFY(codes.contains(due));
    QVERIFY(!codes.contains(late));
    QVERIFY2(codes.indexOf(overdue) < codes.indexOf(due), "ordered by the next payment date");
    // Compares whole lists, so a surplus row, a missing one or another order fails, whatever units
    // are there besides these three.
    QCOMPARE(codes, listedCodes(PaymentReminderCondition(JfAhead), QStringLiteral("nextdate asc")));

    // Counter 0 is the one for payments; the birthday test reads counter 3 of the same reply.
    const connection::JsonArray counters = RequireServerProxy().XT_Warndata();
    QCOMPARE(window.panelText(0), QStringLiteral("总记录：") + counters.text(0));
    QCOMPARE(window.panelText(1), QStringLiteral("当前行：1"));
    QCOMPARE(window.panelText(2), QStringLiteral("已勾选：0"));
    QCOMPARE(window.windowTitle(), QStringLiteral("交费提醒"));
    QCOMPARE(window.ListView1->columnCount(), 10); // the factory layout's columns

    // Ticks and the current row follow in the panels; 刷新 clears the ticks.
    window.ListView1->checkAll();
    QCOMPARE(window.panelText(2), QStringLiteral("已勾选：") + counters.text(0));
    // Row indexes start at 0 and the panel counts from 1, so index 1 shows as 2. The overdue and
    // the due unit guarantee that a second row exists.
    window.ListView1->selectRow(window.ListView1->row(1));
    QCOMPARE(window.panelText(1), QStringLiteral("当前行：2"));
    window.MenuItem1->trigger();
    QCOMPARE(window.panelText(2), QStringLiteral("已勾选：0"));
    QCOMPARE(window.panelText(1), QStringLiteral("当前行：1"));
}

// Goes through both states: without a window registered for N19 the button is visible but disabled
// and a double click changes nothing; with one, the room's name is handed over and the list
// closes.
void TestReminderLists::transferNeedsTheReceiptEntryWindow()
{
    const QString code = addUnit(QStringLiteral("nextdate"), sqlDate(QDate::currentDate()));
    {
        TForm_AA_Company_Edit2 window;
        window.show();
        QVERIFY(window.SpeedButton3->isVisible());
        QVERIFY(!window.SpeedButton3->isEnabled());
        // Emptied first, so that a name left over from elsewhere cannot be mistaken for a
        // transfer. The signal is then emitted directly, which reaches the double-click handling
        // without passing the disabled button.
        TransferAdrName.clear();
        emit window.ListView1->itemDoubleClicked(window.ListView1->row(0), 0);
        QVERIFY(window.isVisible());
        QVERIFY(TransferAdrName.isEmpty());
    }

    // A plain QWidget is enough, since it is the registration that enables the command. It has to
    // precede the second window, whose button is expected to be enabled as soon as it shows.
    mainwindow::RegisterCommandWindow(QStringLiteral("N19"), [](QWidget*) { return new QWidget; });
    TForm_AA_Company_Edit2 window;
    window.show();
    QVERIFY(window.SpeedButton3->isEnabled());
    const QStringList codes = rowCodes(window.ListView1);
    // Looks the row up by code, because units from other cases can come before it in the list.
    window.ListView1->selectRow(window.ListView1->row(codes.indexOf(code)));
    window.SpeedButton3->click();
    QCOMPARE(TransferAdrName, QStringLiteral("房") + code);
    QVERIFY(!window.isVisible());
    // The registry outlives the window, so the entry is taken out again for tests that expect the
    // command to be disabled.
    mainwindow::UnregisterCommandWindow(QStringLiteral("N19"));
    TransferAdrName.clear();
}

void TestReminderLists::moveOutListRequestsEveryField()
{
    // Set by hand, as no counter is compared here. A look-ahead of 7 puts the unit moving out in 7
    // days on the last listed day.
    FzAhead = 7;
    const QString code = addUnit(QStringLiteral("outdate"), sqlDate(QDate::currentDate().addDays(7)));
    TForm_AA_Company_Edit3 window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("退房提醒"));
    QCOMPARE(window.SpeedButton1->text(), QStringLiteral("退房提醒短信"));
    const QStringList codes = rowCodes(window.ListView1);
    const int row = codes.indexOf(code);
    QVERIFY(row >= 0);
    // Every field arrives, yet only the configured columns show, by name.
    QCOMPARE(window.ListView1->columnCount(), 9);
    QCOMPARE(window.ListView1->headerItem()->text(0), QStringLiteral("名称"));
    QCOMPARE(window.ListView1->row(row)->text(0), QStringLiteral("单位") + code);
    // The address and useflag are read as hidden values, which shows that the query delivered them
    // without the test relying on a visible column.
    QCOMPARE(window.ListView1->hiddenValue(window.ListView1->row(row), QStringLiteral("adr")),
             QStringLiteral("房") + code);
    QCOMPARE(window.ListView1->hiddenValue(window.ListView1->row(row), QStringLiteral("useflag")),
             QStringLiteral("0"));
}

void TestReminderLists::birthdayListMatchesItsCounter()
{
    SrAhead = m_session
                  ->value(QStringLiteral("xt_accountset"), QStringLiteral("cfgvalues"),
                          QStringLiteral("cfgkey='srahead'"))
                  .toInt();
    const QDate today = QDate::currentDate();
    // Born 30 years before the last day of the window, so the coming birthday is SrAhead days
    // away; the next unit has its birthday today.
    const QString soon = addUnit(QStringLiteral("birthday"), sqlDate(today.addDays(SrAhead).addYears(-30)));
    const QString now = addUnit(QStringLiteral("birthday"), sqlDate(today.addYears(-20)));
    TForm_AA_Company_Edit4 window;
    window.show();
    QVERIFY(!window.SpeedButton3->isVisible());
    const QStringList codes = rowCodes(window.ListView1);
    QVERIFY(codes.contains(soon));
    QVERIFY(codes.contains(now));
    // The years of birth run the other way: the unit due today is about ten years younger, so
    // sorting by the stored date would put it last.
    QVERIFY2(codes.indexOf(now) < codes.indexOf(soon), "ordered by the coming birthday");
    const connection::JsonArray counters = RequireServerProxy().XT_Warndata();
    QCOMPARE(window.panelText(0), QStringLiteral("总记录：") + counters.text(3));

    // A double click in the birthday list does nothing.
    TransferAdrName.clear();
    emit window.ListView1->itemDoubleClicked(window.ListView1->row(0), 0);
    QVERIFY(window.isVisible());
    QVERIFY(TransferAdrName.isEmpty());
}

void TestReminderLists::messageCommandNeedsTheMessageDialog()
{
    // Gives the list at least one row, which the click on the selected row and the tick on row 0
    // both need.
    addUnit(QStringLiteral("outdate"), sqlDate(QDate::currentDate()));
    {
        TForm_AA_Company_Edit3 window;
        window.show();
        // Checked before an opener is set; the window is gone by the time one is, and a new window
        // then shows the enabled state.
        QVERIFY(!window.SpeedButton1->isEnabled());
    }
    int calls = 0, checked = -1, mode = -1;
    widgets::TPagedListView* list = nullptr;
    // The opener stands in for the dialog and only records its arguments. It captures locals by
    // reference, so it has to be removed before this function ends.
    SetBatchMessageOpener([&](QWidget*, widgets::TPagedListView* l, int c, int m) {
        ++calls;
        list = l;
        checked = c;
        mode = m;
    });
    TForm_AA_Company_Edit3 window;
    window.show();
    QVERIFY(window.SpeedButton1->isEnabled());
    window.SpeedButton1->click(); // the selected row alone
    QCOMPARE(calls, 1);
    QCOMPARE(list, window.ListView1);
    // A count of 0 ticks tells the opener to work with the selected row; once a row is ticked, the
    // next click passes 1.
    QCOMPARE(checked, 0);
    // The same number as sendMode in the move-out ReminderSpec.
    QCOMPARE(mode, 7);
    widgets::TPagedListView::setChecked(window.ListView1->row(0), true);
    window.SpeedButton1->click();
    QCOMPARE(checked, 1);
    SetBatchMessageOpener({});
}

void TestReminderLists::mainWindowCommandsOpenTheWindows()
{
    // 交款单位 and the three counters of the toolbar.
    RegisterPayerWindows();
    const struct
    {
        const char* item;
        const char* caption;
    } commands[] = {{"N31", "交款单位"},
                    {"ToolButton14", "交费提醒"},
                    {"ToolButton15", "退房提醒"},
                    {"ToolButton6", "生日提醒"}};
    for (const auto& c : commands) {
        // Takes the factory by command name, as it was registered, so a wrong or missing name
        // fails before a window is built.
        const mainwindow::WindowFactory factory =
            mainwindow::CommandWindowFactory(QString::fromLatin1(c.item));
        QVERIFY2(factory, c.item);
        // Created without a parent, so the test owns the window and deletes it at the end of each
        // turn.
        std::unique_ptr<QWidget> window(factory(nullptr));
        QCOMPARE(window->windowTitle(), QString::fromUtf8(c.caption));
        mainwindow::UnregisterCommandWindow(QString::fromLatin1(c.item));
    }
}

void TestReminderLists::layoutCommand_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("title");
    QTest::newRow("payment") << int(ReminderKind::Payment) << QStringLiteral("交费提醒查询主表")
                             << QStringLiteral("交费提醒");
    QTest::newRow("move-out") << int(ReminderKind::MoveOut) << QStringLiteral("退房提醒查询主表")
                              << QStringLiteral("退房提醒");
    QTest::newRow("birthday") << int(ReminderKind::Birthday) << QStringLiteral("生日提醒查询主表")
                              << QStringLiteral("生日提醒");
}

void TestReminderLists::layoutCommand()
{
    // 表格列配置 opens the layout dialog the program hands the lists, for an
    // administrator, and reads columns and rows again after a change.
    QFETCH(int, kind);
    QFETCH(QString, grid);
    QFETCH(QString, title);
    testsupport::MessageRecorder recorder;
    // The runner is shared by all lists, so the current one is kept and put back after the last
    // trigger.
    const widgets::GridConfigRunner saved = widgets::CurrentGridConfigRunner();
    QStringList calls;
    widgets::SetGridConfigRunner([&](QWidget* parent, const QString& gridName, const QString& gridTitle) {
        // A missing parent adds a suffix to the recorded call, so the comparison below also proves
        // that the dialog gets an owner.
        calls << gridName + QLatin1Char('/') + gridTitle +
                     (parent ? QString() : QStringLiteral(" (no owner)"));
        // True reports a changed layout, which is what makes the list read its columns and rows
        // again.
        return true;
    });
    // Builds the common list class from the kind alone, so one body covers all three reminders.
    TCompanyReminderList window(static_cast<ReminderKind>(kind), nullptr);
    window.show();
    const int rows = window.ListView1->rowCount();
    // Ticks make the second reading visible: the row count stays the same, but the ticks are gone
    // afterwards.
    window.ListView1->checkAll();
    window.N4->trigger();
    QCOMPARE(calls, QStringList{grid + QLatin1Char('/') + title});
    QCOMPARE(window.ListView1->rowCount(), rows);
    QCOMPARE(window.ListView1->checkedCount(), 0); // the rows were read again
    QCOMPARE(recorder.count(), 0);

    // Anyone else is refused before the dialog.
    const QString role = OperatorRole;
    OperatorRole = QStringLiteral("收款人");
    window.N4->trigger();
    // Role and runner are restored before the checks, because a failed QCOMPARE returns at once
    // and would leave them changed for the next row.
    OperatorRole = role;
    widgets::SetGridConfigRunner(saved);
    // Still the single call made as administrator; the refused attempt shows up as one recorded
    // message instead.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(recorder.count(), 1);
}

// The windows are real widgets, so a full application object is needed here.
QTEST_MAIN(TestReminderLists)
#include "tst_reminder_lists.moc"
