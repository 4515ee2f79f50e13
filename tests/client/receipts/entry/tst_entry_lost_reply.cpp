// 保存新增 when the server dies right after storing the receipt, before its
// answer leaves: the operator is told that the outcome is unknown, and
// pressing 保存新增 again once the server is back stores nothing twice and
// shows the receipt's number. A save while the server is down says that
// nothing was saved.

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client_support/server_restart.h"
#include "client_support/session_test.h"
#include "entry_steps.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestEntryLostReply : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveAgainAfterTheServerDiedStoresOnce();
    void saveWhileTheServerIsDownStoresNothing();

private:
    // Starts the server again on its data, with the crash point `failpoint`
    // (empty: none).
    void restartServer(const QByteArray& failpoint);
    int receipts() { return int(m_session->rows("ss_sale", "saleid", "saleid>0").size()); }

    std::unique_ptr<TForm_SS_Sale> m_form;
};

void TestEntryLostReply::initTestCase()
{
    if (!startSession())
        return;
    SaleAmountFormula = QStringLiteral("实用*单价");
    AmtPoint = 2;
    BillCodeLimit = false;
    DefaultPrint = false;
    SmsSendType = 0;
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1",
                                       "tablecode,name,namecode,acreage,fz_amt,gl_amt",
                                       "'R201','B栋201','bd201',40,600,60"),
             QString());
    // The client gives up on a lost answer sooner than an office's would,
    // so that the test meets the operator's second press.
    ShareDM1->ShareConn.setResendWindowMs(1000);
}

void TestEntryLostReply::cleanupTestCase()
{
    qunsetenv("LISHU_FAILPOINT");
    m_form.reset();
    SessionTest::cleanupTestCase();
}

void TestEntryLostReply::restartServer(const QByteArray& failpoint)
{
    testsupport::restartServer(*m_session, failpoint);
}

void TestEntryLostReply::saveAgainAfterTheServerDiedStoresOnce()
{
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    const int before = receipts();
    restartServer("write-after-commit");

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    QTRY_VERIFY(!m_session->server().isRunning());
    QCOMPARE(frame->BillId, 0);
    QVERIFY(frame->BitBtn1->isEnabled());
    QCOMPARE(frame->Edit1->text(), receipts::kDefaultCodeText);
    m_messages->clear();

    restartServer(QByteArray());
    QCOMPARE(receipts(), before + 1);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(receipts(), before + 1);
    QVERIFY(frame->BillId > 0);
    const QString code =
        m_session->value("ss_sale", "billcode", QStringLiteral("saleid=%1").arg(frame->BillId));
    QVERIFY(!code.isEmpty());
    QCOMPARE(frame->Edit1->text(), code);
}

void TestEntryLostReply::saveWhileTheServerIsDownStoresNothing()
{
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    const int before = receipts();
    m_session->server().stop();
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    const QStringList told = m_messages->texts();
    restartServer(QByteArray());
    QCOMPARE(told, QStringList{
                       QStringLiteral("保存新增失败！\r\n无法连接到服务器，请确认服务器已开启且网络畅通！")});
    QCOMPARE(receipts(), before);
    QCOMPARE(frame->BillId, 0);
    m_messages->clear();

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(receipts(), before + 1);
}

QTEST_MAIN(TestEntryLostReply)
#include "tst_entry_lost_reply.moc"
