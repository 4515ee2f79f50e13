// The message of a new receipt whose save is settled after its answer was
// lost is queued by the program from its start, whether or not an entry
// window was ever opened: a save kept from an earlier session and settled
// at the next login, before 单据录入 is opened, gets its message too.
//
// Its own executable: no entry frame may have been made before the case.

#include "../../printing/printing_fixture.h"
#include "client/common/globals.h"
#include "client/connection/json_array.h"
#include "client/connection/write_notice.h"
#include "client/receipts/entry/receipt_entry_commands.h"
#include "client_support/session_test.h"

#include <QJsonValue>
#include <QtTest>

class TestSettledReceiptMessage : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!startSession())
            return;
        // As the program's start registers its windows.
        RegisterReceiptEntryWindows();
    }

    void settledBeforeAnyEntryWindowIsTexted()
    {
        printtest::TestReceipt r;
        r.code = QStringLiteral("SK-KEPT-1");
        r.phone = QStringLiteral("13900002222");
        const int id = printtest::saveReceipt(r);
        QVERIFY(id > 0);
        SmsSendType = 1;
        SmsDefaultTemplet = 0;
        SmsTemplets[0] = QStringLiteral("<交款人>您好，<单据编号>已收款。");
        const QString where = QStringLiteral("referid=%1").arg(id);
        QCOMPARE(m_session->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("smsid"), where).size(), 0);

        // The client settles the kept save of that receipt, as at a login.
        connection::SettledWrite settled;
        settled.table = QStringLiteral("ss_sale");
        settled.method = QStringLiteral("AA_EditBill");
        settled.outcome = connection::WriteOutcome::Done;
        settled.reply = connection::JsonArray{QString(), QString::number(id), r.code}.toJson();
        settled.what = QStringLiteral("收据 ") + r.code;
        connection::WriteNotices::instance().raise(settled);

        QTRY_COMPARE_WITH_TIMEOUT(
            m_session->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("smsid"), where).size(), 1, 10000);
        const QList<QStringList> rows =
            m_session->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("mobile,content"), where);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0),
                 (QStringList{QStringLiteral("13900002222"), QStringLiteral("张三您好，SK-KEPT-1已收款。")}));
        QCOMPARE(m_messages->count(), 0);
    }
};

QTEST_MAIN(TestSettledReceiptMessage)
#include "tst_settled_receipt_message.moc"
