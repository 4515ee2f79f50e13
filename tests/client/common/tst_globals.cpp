// The project globals before anything sets them.

#include "client/common/globals.h"

#include <QTest>

// Pins down the values the globals hold at process start and the wording of the billing cycle
// names. startEmpty holds only while nothing earlier in the process writes those globals; the
// other slots just read BillingCycleNames.
class TestGlobals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startEmpty();
    void billingCycleNames_data();
    void billingCycleNames();
};

void TestGlobals::startEmpty()
{
    QVERIFY(AppDir.isEmpty());
    QVERIFY(SessionId.isEmpty());
    QVERIFY(OperatorRole.isEmpty());
    QVERIFY(OperatorRights.isEmpty());
    QVERIFY(SaleAmountFormula.isEmpty());
    QCOMPARE(OperatorId, 0);
    QCOMPARE(AccountSetId, 0);
    QCOMPARE(PageSize, 0);
    QCOMPARE(AmtPoint, 0);
    QVERIFY(!LoggedIn);
    QVERIFY(!ShareDf);
    for (const QString& templet : SmsTemplets)
        QVERIFY(templet.isEmpty());
}

void TestGlobals::billingCycleNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("kind 0 fixed days") << 0 << "固定天数";
    QTest::newRow("kind 1 every month") << 1 << "固定每月日期";
    QTest::newRow("kind 11") << 11 << "固定十一月日期";
    QTest::newRow("kind 12 every year") << 12 << "固定一年日期";
    // From here on the kind is no longer the number of months: 13 means eighteen months, 15 three
    // years.
    QTest::newRow("kind 13 eighteen months") << 13 << "固定一年半日期";
    QTest::newRow("kind 15 three years") << 15 << "固定三年日期";
}

void TestGlobals::billingCycleNames()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    // Checked before indexing, since a failed comparison leaves the function; valid kinds are 0 to
    // 15.
    QCOMPARE(BillingCycleNames.size(), std::size_t(16));
    QCOMPARE(BillingCycleNames[kind], name);
}

QTEST_GUILESS_MAIN(TestGlobals)
#include "tst_globals.moc"
