// The where texts of the paying-unit windows: the catalogue's tree and
// search, the picker's search and the reminder conditions' texts. What the
// server makes of the reminder conditions is tst_reminder_lists.

#include "client/basedata/payers/payer_conditions.h"

#include <QTest>

using namespace payers;

// Compares the builders' results with complete literal texts, so blanks, brackets and the order of
// the clauses count as much as the columns. The tree and catalogue slots take their rows from the
// matching _data slot, while the picker and reminder slots carry their cases inline. Nothing is
// sent to a server; the expected strings are the whole check.
class TestPayerConditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeConditions_data();
    void treeConditions();
    void catalogueSearch_data();
    void catalogueSearch();
    void pickerSearch();
    void reminderTexts();
    void reminderSpecs();
};

void TestPayerConditions::treeConditions_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("showAll");
    // Only this node tells the two builders apart: a click filters by companyid>0, while show all
    // gives an empty text. The useflag nodes give the same text to both.
    QTest::newRow("全部") << int(AllUnits) << "companyid>0"
                          << "";
    QTest::newRow("未退房") << int(NotMovedOut) << "useflag=0"
                            << "useflag=0";
    QTest::newRow("已退房") << int(MovedOut) << "useflag=1"
                            << "useflag=1";
    QTest::newRow("no node") << int(NoNode) << ""
                             << "";
}

void TestPayerConditions::treeConditions()
{
    QFETCH(int, node);
    QFETCH(QString, click);
    QFETCH(QString, showAll);
    QCOMPARE(TreeCondition(node), click);
    QCOMPARE(ShowAllCondition(node), showAll);
}

void TestPayerConditions::catalogueSearch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("node");
    QTest::addColumn<bool>("searches");
    QTest::addColumn<QString>("condition");
    // An empty keyword ignores the mode and yields 1=1, a base to which the node's useflag test
    // can be joined with "and". The blank in front is part of the expected text.
    QTest::newRow("empty keyword under 全部") << int(ByName) << "" << int(AllUnits) << true << " 1=1";
    QTest::newRow("empty keyword under 未退房")
        << int(ShowAll) << "" << int(NotMovedOut) << true << " 1=1 and useflag=0";
    QTest::newRow("empty keyword under 已退房")
        << int(Fuzzy) << "" << int(MovedOut) << true << " 1=1 and useflag=1";
    QTest::newRow("code") << int(ByCode) << "101" << int(NotMovedOut) << true
                          << " a.tablecode like '%101%' and useflag=0";
    // The quote is doubled in both columns. The brackets around the "or" pair are needed because
    // "and" binds tighter: without them useflag=1 would restrict the namecode match alone.
    QTest::newRow("name with a quote")
        << int(ByName) << "O'Neil" << int(MovedOut) << true
        << " (a.name like '%O''Neil%' or a.namecode like '%O''Neil%') and useflag=1";
    QTest::newRow("contact") << int(ByContact) << "张" << int(NoNode) << true << " a.linkman like '%张%'";
    QTest::newRow("phone") << int(ByPhone) << "138" << int(AllUnits) << true << " (a.phone like '%138%')";
    QTest::newRow("address keeps its trailing blank")
        << int(ByAddress) << "A栋" << int(AllUnits) << true << " a.adr like '%A栋%' ";
    // Two blanks stand before the inner bracket, and the comparison is exact, so tidying the
    // builder's spacing makes this row fail.
    QTest::newRow("fuzzy") << int(Fuzzy) << "x" << int(NoNode) << true
                           << " (a.tablecode like '%x%' or  (a.name like '%x%' or a.namecode like '%x%') or"
                              " a.linkman like '%x%' or a.phone like '%x%' or a.adr like '%x%')";
    QTest::newRow("show all with a keyword does nothing")
        << int(ShowAll) << "x" << int(AllUnits) << false << "";
}

void TestPayerConditions::catalogueSearch()
{
    QFETCH(int, mode);
    QFETCH(QString, keyword);
    QFETCH(int, node);
    QFETCH(bool, searches);
    QFETCH(QString, condition);
    // A marker value shows whether the output was touched: when the builder returns false, the
    // caller's text must still read "unchanged".
    QString c = QStringLiteral("unchanged");
    QCOMPARE(CatalogueSearchCondition(mode, keyword, node, &c), searches);
    QCOMPARE(c, searches ? condition : QStringLiteral("unchanged"));
}

void TestPayerConditions::pickerSearch()
{
    // Unlike the catalogue's texts, this one uses columns without the "a." alias, starts without a
    // blank and searches remark as well.
    QCOMPARE(PickerSearchCondition(QStringLiteral("a'b"), NotMovedOut),
             QStringLiteral("1=1 and (tablecode like '%a''b%' or name like '%a''b%' or namecode like '%a''b%'"
                            " or linkman like '%a''b%' or phone like '%a''b%' or remark like '%a''b%'"
                            " or adr like '%a''b%') and useflag=0"));
    // A null keyword does not drop the column tests; each pattern becomes '%%'. Without a node
    // nothing may follow the closing bracket, hence the check of the ending.
    QVERIFY(PickerSearchCondition(QString(), NoNode).endsWith(QStringLiteral("adr like '%%')")));
}

void TestPayerConditions::reminderTexts()
{
    // The first branch takes 0 to 3 days ahead, the second everything overdue. With nextdate two
    // days back, datediff gives -2, which only the second branch accepts.
    QCOMPARE(PaymentReminderCondition(3),
             QStringLiteral(
                 "useflag=0 and nextdate is not null and (datediff(d,convert(nvarchar,getdate(),23),"
                 "nextdate) between 0 and 3 or datediff(d,convert(nvarchar,getdate(),23),nextdate)<0)"));
    // A negative look-ahead goes into the text unchanged. "between 0 and -2" can match nothing in
    // SQL, so only the overdue branch is left.
    QCOMPARE(
        MoveOutReminderCondition(-2),
        QStringLiteral("useflag=0 and outdate is not null and (datediff(d,convert(nvarchar,getdate(),23),"
                       "outdate) between 0 and -2 or datediff(d,convert(nvarchar,getdate(),23),outdate)<0)"));
    // 30 December plus 5 days ends on 4 January, so the birthday is moved into the year of either
    // end of the window. One on 4 January becomes 2026-01-04 in the first test, which misses, and
    // 2027-01-04 in the second, which matches.
    QCOMPARE(BirthdayReminderCondition(QDate(2026, 12, 30), 5),
             QStringLiteral("useflag=0 and birthday is not null and (dateadd(year,datediff(year,birthday,"
                            "'2026-12-30'),birthday) between '2026-12-30' and '2027-01-04' or dateadd(year,"
                            "datediff(year,birthday,'2027-01-04'),birthday) between '2026-12-30' and "
                            "'2027-01-04')"));
}

void TestPayerConditions::reminderSpecs()
{
    const ReminderSpec& payment = Reminder(ReminderKind::Payment);
    const ReminderSpec& moveOut = Reminder(ReminderKind::MoveOut);
    const ReminderSpec& birthday = Reminder(ReminderKind::Birthday);
    QCOMPARE(payment.gridName, QStringLiteral("交费提醒查询主表"));
    QCOMPARE(payment.sendMode, 6);
    // Payment is the kind without allFields, move-out has both flags, and birthday has no
    // transfer; the windows' tests rely on these differences.
    QVERIFY(payment.transfer && !payment.allFields);
    QCOMPARE(moveOut.order, QStringLiteral("outdate asc"));
    QCOMPARE(moveOut.sendMode, 7);
    QVERIFY(moveOut.transfer && moveOut.allFields);
    QCOMPARE(birthday.order, QStringLiteral("by_birthday asc"));
    QCOMPARE(birthday.messageCaption, QStringLiteral("生日提醒短信"));
    QVERIFY(!birthday.transfer);
}

// Starts a core application only, so the builders have to work without widgets.
QTEST_GUILESS_MAIN(TestPayerConditions)
#include "tst_payer_conditions.moc"
