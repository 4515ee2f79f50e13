// The toolbar's reminder counters follow this client's own changes of
// paying units at once, without a new login or 刷新: a unit added whose
// payment, move-out and birthday are due, changed, marked moved out, and
// deleted; a refused change leaves them alone. The notice counter is read
// at the first showing, which keeps receipt entry in front of the notices,
// and again by 刷新, never by the keep-alive.

#include "../receipts/account_set_db.h"
#include "client/app/command_windows.h"
#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/page_control.h"
#include "client/messaging/callboard_editor.h"
#include "client_support/keep_alive_tick.h"
#include "client_support/session_test.h"

#include <QDate>
#include <QDateTime>
#include <QToolButton>
#include <QtTest>

class TestReminderCounters : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void followPayerChanges_data();
    void followPayerChanges();
    void failedReReadKeepsTheCounters();
    void firstShowingKeepsReceiptEntryInFront();
    void noticeCountFollowsPostedNotices();

private:
    QStringList counters() const;
    // A notice posted now (by this operator; as well by any other) that
    // starts `start` seconds from now and lasts two hours.
    void postNotice(const QString& title, int start);

    int m_unitId = 0;
};

void TestReminderCounters::initTestCase()
{
    if (!startSession())
        return;
    // A notice valid when the operator logs in.
    postNotice("停气通知", -3600);
    RegisterCommandWindows();
    if (!showMainWindow())
        return;
    QCOMPARE(counters(), (QStringList{"交费提醒(0)", "退房提醒(0)", "生日提醒(0)"}));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

void TestReminderCounters::postNotice(const QString& title, int start)
{
    auto at = [](int secondsFromNow) {
        return QDateTime::currentDateTime().addSecs(secondsFromNow).toString("yyyy-MM-dd HH:mm:ss");
    };
    const connection::JsonArray reply = ServerProxy->AA_BigFld(connection::JsonArray{
        "0", "2", "title,content,opdate,opname,startdate,enddate,updatetime,updateopname",
        messaging::NoticeValueList({title, at(start), at(start + 7200), "内容"}, at(0), OperatorName), "0"});
    QVERIFY2(reply.text(0).isEmpty(), qPrintable(reply.text(0)));
}

void TestReminderCounters::firstShowingKeepsReceiptEntryInFront()
{
    QCOMPARE(m_main->toolButton("ToolButton4")->text(), QStringLiteral("公告提醒(1)"));
    QStringList tabs;
    for (int i = 0; i < m_main->PageControlEx->count(); ++i)
        tabs << m_main->PageControlEx->tabText(i);
    QCOMPARE(tabs, QStringList{"单据录入"});
    QCOMPARE(m_main->PageControlEx->tabText(m_main->PageControlEx->currentIndex()),
             QStringLiteral("单据录入"));
}

void TestReminderCounters::noticeCountFollowsPostedNotices()
{
    QCOMPARE(m_main->toolButton("ToolButton4")->text(), QStringLiteral("公告提醒(1)"));
    // Posted after the login: one current notice and one that starts tomorrow.
    postNotice("停水通知", -3600);
    postNotice("停电通知", 86400);
    // The keep-alive does not count them...
    testsupport::keepAliveTick(*m_main);
    QCOMPARE(m_main->toolButton("ToolButton4")->text(), QStringLiteral("公告提醒(1)"));
    // ...刷新 does.
    m_main->N38Click();
    QCOMPARE(m_main->toolButton("ToolButton4")->text(), QStringLiteral("公告提醒(2)"));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

QStringList TestReminderCounters::counters() const
{
    return {m_main->toolButton("ToolButton14")->text(), m_main->toolButton("ToolButton15")->text(),
            m_main->toolButton("ToolButton6")->text()};
}

void TestReminderCounters::followPayerChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    // The rows run in order on one unit.
    QTest::newRow("added, all three due")
        << "add" << QStringList{"交费提醒(1)", "退房提醒(1)", "生日提醒(1)"};
    QTest::newRow("next payment moved a year on")
        << "nextdate" << QStringList{"交费提醒(0)", "退房提醒(1)", "生日提醒(1)"};
    QTest::newRow("refused change") << "refused" << QStringList{"交费提醒(0)", "退房提醒(1)", "生日提醒(1)"};
    QTest::newRow("marked moved out")
        << "moveout" << QStringList{"交费提醒(0)", "退房提醒(0)", "生日提醒(0)"};
    QTest::newRow("marked back, then deleted")
        << "delete" << QStringList{"交费提醒(0)", "退房提醒(0)", "生日提醒(0)"};
}

void TestReminderCounters::followPayerChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString key = QStringLiteral("companyid=%1").arg(m_unitId);
    if (change == QLatin1String("add")) {
        QCOMPARE(
            m_session->insertNumbered(
                "aa_company", "companyid", "2",
                "tablecode,name,namecode,adr,birthday,nextdate,outdate,useflag",
                QStringLiteral("'U01','住户甲','ZHJ','A101','1990-%1','%2','%2',0").arg(today.mid(5), today),
                &m_unitId),
            QString());
    } else if (change == QLatin1String("nextdate")) {
        QCOMPARE(
            m_session->update(
                "aa_company",
                QStringLiteral("nextdate='%1'").arg(QDate::currentDate().addYears(1).toString("yyyy-MM-dd")),
                "companyid", m_unitId),
            QString());
    } else if (change == QLatin1String("refused")) {
        // A duplicate code: refused, the counters stay.
        QVERIFY(!m_session->insertNumbered("aa_company", "companyid", "2", "tablecode,name", "'U01','重复'")
                     .isEmpty());
    } else if (change == QLatin1String("moveout")) {
        QCOMPARE(m_session->update("aa_company", QStringLiteral("useflag=1,outdate='%1'").arg(today),
                                   "companyid", m_unitId),
                 QString());
    } else {
        QCOMPARE(m_session->update("aa_company", "useflag=0", "companyid", m_unitId), QString());
        QTRY_COMPARE(m_main->toolButton("ToolButton15")->text(), QStringLiteral("退房提醒(1)"));
        const connection::JsonArray reply =
            ServerProxy->AA_Delete1(connection::JsonArray{QStringLiteral("aa_company"), key});
        QCOMPARE(reply[0], QString());
    }
    QTRY_COMPARE(counters(), expected);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// A re-read whose reply does not convert (the server could not count:
// its reply carries the reason where the first counter stands) keeps the
// counters shown, as 刷新 does, instead of showing 0.
void TestReminderCounters::failedReReadKeepsTheCounters()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    int unitId = 0;
    QCOMPARE(m_session->insertNumbered(
                 "aa_company", "companyid", "2",
                 "tablecode,name,namecode,adr,birthday,nextdate,outdate,useflag",
                 QStringLiteral("'U02','住户乙','ZHY','A102','1990-%1','%2','%2',0").arg(today.mid(5), today),
                 &unitId),
             QString());
    const QStringList due{"交费提醒(1)", "退房提醒(1)", "生日提醒(1)"};
    QTRY_COMPARE(counters(), due);
    const QString deposits = m_main->toolButton("ToolButton16")->text();
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("ss_sale"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        m_main->RefreshReminderCounters();
        QCOMPARE(counters(), due);
        QCOMPARE(m_main->toolButton("ToolButton16")->text(), deposits);
    }
    QCOMPARE(ServerProxy->AA_Delete1(connection::JsonArray{QStringLiteral("aa_company"),
                                                           QStringLiteral("companyid=%1").arg(unitId)})[0],
             QString());
    QTRY_COMPARE(counters(), (QStringList{"交费提醒(0)", "退房提醒(0)", "生日提醒(0)"}));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

QTEST_MAIN(TestReminderCounters)
#include "tst_reminder_counters.moc"
