// Message texts: templates filled from a receipt and from a paying unit
// and its room as the server stores them, the receipt's contact, the
// templates by index, and a receipt's message queued on the server.

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/printing/sms_template.h"
#include "client_support/error_log_text.h"
#include "client_support/session_test.h"
#include "printing_fixture.h"

#include <QFile>
#include <QtTest>
#include <memory>

using namespace printing;
using namespace printtest;

// The records are created once in initTestCase and shared by the later tests through their ids.
// The expected texts are written out by hand, so changing a value there, or a default in
// TestReceipt, means changing the matching data rows too.
class TestSmsTemplate : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this before the other tests. A check that fails here returns at once and leaves the
    // ids after it at 0.
    void initTestCase()
    {
        // The inserts below go through m_session, so nothing can be prepared when the session did
        // not start.
        if (!startSession())
            return;
        // This is the text that takes the place of the words 公司简称 in a filled template, brackets
        // or not.
        SmsCompanyName = QStringLiteral("安居物业");

        TestReceipt r;
        // The code and the remark are set here; the name, room, amounts and dates expected later
        // are the defaults of TestReceipt. The remark itself holds a placeholder and the bare
        // words 公司简称, which the <备注> row relies on.
        r.code = QStringLiteral("SK001");
        r.remark = QStringLiteral("见<单据编号>，公司简称");
        m_receipt = saveReceipt(r);
        QVERIFY(m_receipt > 0);

        // The tests pick these by position, so the order must stay: 0 is a mobile with blanks and
        // a payer holding both a quote and a comma, 1 a mobile with an extension and no payer, and
        // 2 to 4 give no contact.
        const QList<std::pair<QString, QString>> contacts{
            {QStringLiteral("139 0000 1111"), QStringLiteral("O'Neil,小王")},
            {QStringLiteral("13900001111 转 8"), QString()},
            {QStringLiteral("0571-88881234"), QStringLiteral("张三")},
            {QStringLiteral("16212345678"), QStringLiteral("张三")},
            {QStringLiteral("1390000111"), QStringLiteral("张三")},
        };
        // The loop number becomes part of the code, so the receipt at position 0 is SK10, the
        // number expected in the queued message.
        for (int i = 0; i < contacts.size(); ++i) {
            TestReceipt c;
            c.code = QStringLiteral("SK1%1").arg(i);
            c.phone = contacts.at(i).first;
            c.payer = contacts.at(i).second;
            m_contacts.append(saveReceipt(c));
            QVERIFY(m_contacts.last() > 0);
        }

        // A room whose name holds a quote, and two units: one living there,
        // one without a room.
        int room = 0;
        // The doubled quote is SQL escaping: the stored name is 三号楼'301. The unit U01 below holds
        // the same text in adr, so the two literals have to change together for the area 48.5 and
        // wifi-301 to be found.
        QCOMPARE(
            m_session->insertNumbered(QStringLiteral("aa_adr"), QStringLiteral("adrid"), QStringLiteral("1"),
                                      QStringLiteral("tablecode,name,namecode,acreage,wifi"),
                                      QStringLiteral("'R01','三号楼''301','SHL',48.5,'wifi-301'"), &room),
            QString());
        // The move-out date is not in this list, so it stays null in both units; the row for
        // <退房日期> needs that.
        const QString unitFields = QStringLiteral(
            "tablecode,name,namecode,linkman,idcard,phone,adr,birthday,indate,chargetype,cycledays,"
            "nextdate,yj_amt,useflag,remark");
        QCOMPARE(m_session->insertNumbered(
                     QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"),
                     unitFields,
                     QStringLiteral(
                         "'U01','东方贸易','DFMY','李雷','110101198507030011','13800002222','三号楼''301',"
                         "'1985-07-03','2024-01-10',1,15,'2024-04-15',500,0,'按月'"),
                     &m_unit),
                 QString());
        // Here adr is an empty string and not null. Its placeholder is therefore filled with
        // nothing, while no room row exists to supply an area or wifi text.
        QCOMPARE(
            m_session->insertNumbered(
                QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"), unitFields,
                QStringLiteral("'U02','西城商行','XCSH','韩梅','','13800003333','','1990-01-01','2024-02-01',"
                               "0,30,'2024-03-02',0,0,''"),
                &m_unitWithoutRoom),
            QString());
    }

    // Qt calls this after each test and each data row, so a message box raised by any of them
    // fails it. The count is taken before the base class does its own cleanup.
    void cleanup()
    {
        QCOMPARE(m_messages->count(), 0);
        SessionTest::cleanup();
    }

    void receiptPlaceholders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("templet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no placeholders") << 1 << QStringLiteral("您好") << QStringLiteral("您好");
        QTest::newRow("payer and room, several times")
            << 1 << QStringLiteral("<交款人>，<房间地址>（<交款人>）")
            << QStringLiteral("张三，一号楼1单元101（张三）");
        // Amounts appear without padding zeros: 120.5, not 120.50. The total is the sum of the
        // parts, 1500 + 120.5 + 84 + 42 = 1746.5; <电费1> and <总电费> both show the single 84.
        QTest::newRow("amounts as stored")
            << 1 << QStringLiteral("<房租费>|<管理费>|<电费1>|<总电费>|<水费1>|<总金额>|<押金>")
            << QStringLiteral("1500|120.5|84|84|42|1746.5|0");
        QTest::newRow("capital figures as stored")
            << 1 << QStringLiteral("<大写金额>") << QStringLiteral("壹仟柒佰肆拾陆元伍角");
        QTest::newRow("the rest of the receipt")
            << 1
            << QStringLiteral("<交款单位>|<联系电话>|<收款人>|<收款方式>|<公摊用户数>|<房间面积>|<wifi信息>|"
                              "<业务部门>|<开单日期>|<单据编号>")
            << QStringLiteral(
                   "东方贸易公司|138 1234 5678|李四|现金|4|35.5|LS-101/88888888|财务部|2024-03-15|SK001");
        QTest::newRow("company short name")
            << 1 << QStringLiteral("【公司简称】") << QStringLiteral("【安居物业】");
        // <备注> first becomes 见<单据编号>，公司简称. The number and the company name are replaced after it,
        // which gives 见SK001，安居物业. Replacing the remark last would leave the inner placeholder
        // standing.
        QTest::newRow("a value holding a later placeholder is replaced in turn")
            << 1 << QStringLiteral("<备注>") << QStringLiteral("见SK001，安居物业");
        // Placeholders match letter for letter: capital WIFI or a blank after the bracket is
        // enough to leave the text alone. <名称> belongs to the unit's set and is not touched for a
        // receipt.
        QTest::newRow("the other set and other spellings stay")
            << 1 << QStringLiteral("<名称>|<WIFI信息>|< 交款人>")
            << QStringLiteral("<名称>|<WIFI信息>|< 交款人>");
        // Kinds 4 and -3 still read the id as a receipt, while 5 to 8 in the unit tests read it as
        // a unit.
        QTest::newRow("kind 4 fills like 1") << 4 << QStringLiteral("<交款人>") << QStringLiteral("张三");
        QTest::newRow("a negative kind fills like 1")
            << -3 << QStringLiteral("<交款人>") << QStringLiteral("张三");
    }

    void receiptPlaceholders()
    {
        QFETCH(int, kind);
        QFETCH(QString, templet);
        QFETCH(QString, expected);
        QCOMPARE(FillSmsTemplate(kind, m_receipt, templet), expected);
    }

    void receiptContact_data()
    {
        QTest::addColumn<int>("receipt");
        QTest::addColumn<QString>("contact");
        // The blanks are dropped from the number. The payer follows unchanged, so the result may
        // hold more commas and only the first one separates number from name.
        QTest::newRow("blanks between digit groups, name after the comma")
            << 0 << QStringLiteral("13900001111,O'Neil,小王");
        // The first eleven digits are taken and the extension is cut off. With no payer the comma
        // is left out as well.
        QTest::newRow("longer text starting with a mobile, no payer") << 1 << QStringLiteral("13900001111");
        QTest::newRow("landline") << 2 << QString();
        QTest::newRow("number beginning 162") << 3 << QString();
        QTest::newRow("ten digits") << 4 << QString();
    }

    // Kind 0 returns the contact instead of a filled text. The template passed in must not show up
    // in the result, not even when the receipt has no usable number.
    void receiptContact()
    {
        QFETCH(int, receipt);
        QFETCH(QString, contact);
        QCOMPARE(FillSmsTemplate(0, m_contacts.at(receipt), QStringLiteral("ignored")), contact);
    }

    // An id without a record is no error for the caller: kinds 1 and 6 hand the template back with
    // its placeholders unfilled, and kind 0 with an empty template gives an empty string.
    void missingRecordGivesTheTemplateBack()
    {
        QCOMPARE(FillSmsTemplate(1, 987654, QStringLiteral("<交款人>")), QStringLiteral("<交款人>"));
        QCOMPARE(FillSmsTemplate(0, 987654, QString()), QString());
        QCOMPARE(FillSmsTemplate(6, 987654, QStringLiteral("<名称>")), QStringLiteral("<名称>"));
    }

    void unitPlaceholders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withRoom");
        QTest::addColumn<QString>("templet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unit and its room")
            << 6 << true
            << QStringLiteral("<编号>|<名称>|<联系人>|<身份证号>|<出生日期>|<联系电话>|<房间地址>|<租房日期>|"
                              "<天数/日期>|<下次交费>|<押金>|<备注>|<房间面积>|<wifi信息>|【公司简称】")
            << QStringLiteral(
                   "U01|东方贸易|李雷|110101198507030011|1985-07-03|13800002222|三号楼'301|2024-01-10|"
                   "15|2024-04-15|500|按月|48.5|wifi-301|【安居物业】");
        // A null value counts as empty text, so the placeholder goes and the brackets around it
        // remain.
        QTest::newRow("null move-out date removes its placeholder")
            << 7 << true << QStringLiteral("[<退房日期>]") << QStringLiteral("[]");
        QTest::newRow("kind 5 fills like the reminders")
            << 5 << true << QStringLiteral("<名称>") << QStringLiteral("东方贸易");
        QTest::newRow("receipt placeholders stay")
            << 8 << true << QStringLiteral("<单据编号><交款人>") << QStringLiteral("<单据编号><交款人>");
        // The two cases differ: the unit's empty address removes <房间地址>, but without a room the
        // area and wifi placeholders are not replaced at all.
        QTest::newRow("no room: area and wifi stay")
            << 6 << false << QStringLiteral("<名称>|<房间地址>|<房间面积>|<wifi信息>")
            << QStringLiteral("西城商行||<房间面积>|<wifi信息>");
    }

    // The rows carry a flag instead of an id, because the ids are handed out when the units are
    // inserted.
    void unitPlaceholders()
    {
        QFETCH(int, kind);
        QFETCH(bool, withRoom);
        QFETCH(QString, templet);
        QFETCH(QString, expected);
        QCOMPARE(FillSmsTemplate(kind, withRoom ? m_unit : m_unitWithoutRoom, templet), expected);
    }

    void serverUnreachable()
    {
        // The local pointer keeps the proxy alive while the global one is empty.
        const std::shared_ptr<TServerMethods1Client> proxy = ServerProxy;
        ServerProxy.reset();
        const QString receipt = FillSmsTemplate(1, m_receipt, QStringLiteral("<交款人>"));
        const QString contact = FillSmsTemplate(0, m_receipt, QString());
        const QString unit = FillSmsTemplate(6, m_unit, QStringLiteral("<名称>"));
        // The proxy goes back before the first comparison. A failed QCOMPARE returns from the
        // function, and the tests after it would then run without a server.
        ServerProxy = proxy;
        QCOMPARE(receipt, QStringLiteral("<交款人>"));
        QCOMPARE(contact, QString());
        QCOMPARE(unit, QStringLiteral("<名称>"));
    }

    void templatesByIndex()
    {
        // Valid indexes are 0 to 5. Both neighbours, -1 and 6, must give an empty string and not
        // read outside the array.
        for (int i = 0; i < 6; ++i)
            SmsTemplets[size_t(i)] = QStringLiteral("模板%1").arg(i);
        QCOMPARE(GetSmsTemplet(0), QStringLiteral("模板0"));
        QCOMPARE(GetSmsTemplet(3), QStringLiteral("模板3"));
        QCOMPARE(GetSmsTemplet(5), QStringLiteral("模板5"));
        QCOMPARE(GetSmsTemplet(-1), QString());
        QCOMPARE(GetSmsTemplet(6), QString());
    }

    void queueRequestLayout()
    {
        connection::JsonArray header;
        connection::JsonArray rows;
        const int operatorId = OperatorId;
        // Each message becomes four values in one flat list, so two messages give eight. Quotes
        // are doubled, a null name becomes an empty string, and the kind 4 ends up last in the
        // header.
        BuildSmsQueueRequest(4,
                             {{"12", "13900001111", "O'Neil", "a'b"}, {"13", "13900002222", QString(), "c"}},
                             &header, &rows);
        QCOMPARE(header.values(), (QStringList{"0", "0", "2", QString::number(operatorId), "1", "4"}));
        QCOMPARE(rows.values(),
                 (QStringList{"12", "13900001111", "O''Neil", "a''b", "13", "13900002222", "", "c"}));
    }

    void sendBillSmsQueuesOneMessage()
    {
        SmsSendType = 1;
        SmsDefaultTemplet = 1;
        SmsTemplets[1] = QStringLiteral("<交款人>您好，'<单据编号>'已收款<总金额>元。");
        SmsSignature = QStringLiteral("【公司简称】");
        // A leftover entry is planted in the save list so that the check for empty buffers at the
        // end has something to prove.
        InsertSqlList << QStringLiteral("left over");
        const int id = m_contacts.at(0);
        // The number and name come from the receipt's contact, the content from template 1. The
        // payer O'Neil,小王 has to survive with its quote, which the server would otherwise take as
        // the end of a string.
        SendBillSms(id);
        const QList<QStringList> rows = m_session->rows(
            QStringLiteral("v_oa_sms a"), QStringLiteral("mobile,linkman,content,refertype,referid"),
            QStringLiteral("referid=%1").arg(id));
        QCOMPARE(rows.size(), 1);
        // The signature is appended after the filling: its words stay as written.
        QCOMPARE(rows.at(0),
                 (QStringList{QStringLiteral("13900001111"), QStringLiteral("O'Neil,小王"),
                              QStringLiteral("O'Neil,小王您好，'SK10'已收款1746.5元。【公司简称】"),
                              QStringLiteral("1"), QString::number(id)}));
        // The receipt's own counter goes up by one with the message. The exact 1 holds because no
        // other test sends for the receipt at position 0.
        QCOMPARE(m_session->value(QStringLiteral("ss_sale"), QStringLiteral("smsqty"),
                                  QStringLiteral("saleid=%1").arg(id)),
                 QStringLiteral("1"));
        // The buffers are left empty, the save lists included.
        QVERIFY(InsertSqlList.isEmpty());
        for (const connection::JsonArray& slot : RequestArrays)
            QVERIFY(slot.isNull());
        QVERIFY(ReplyArray.isNull());
    }

    // The receipt column is a position in m_contacts. Template 7 is out of range and template 2 is
    // emptied by the test, so in those rows the signature alone decides whether there is anything
    // to send; blanks do not count as text.
    void sendBillSmsWithoutTemplateOrNumber_data()
    {
        QTest::addColumn<int>("receipt");
        QTest::addColumn<int>("templet");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("content");
        QTest::newRow("landline") << 2 << 0 << QStringLiteral("【物业】") << 0 << QString();
        QTest::newRow("template out of range: the signature alone")
            << 1 << 7 << QStringLiteral("【物业】") << 1 << QStringLiteral("【物业】");
        QTest::newRow("empty template: the signature alone")
            << 1 << 2 << QStringLiteral("请于月底前交费。【物业】") << 1
            << QStringLiteral("请于月底前交费。【物业】");
        QTest::newRow("no template and no signature") << 1 << 7 << QString() << 0 << QString();
        QTest::newRow("blanks only") << 1 << 2 << QStringLiteral("  ") << 0 << QString();
    }

    void sendBillSmsWithoutTemplateOrNumber()
    {
        QFETCH(int, receipt);
        QFETCH(int, templet);
        QFETCH(QString, signature);
        QFETCH(int, queued);
        QFETCH(QString, content);
        SmsSendType = 2;
        SmsDefaultTemplet = templet;
        SmsTemplets[2].clear();
        SmsSignature = signature;
        const int id = m_contacts.at(receipt);
        const QString where = QStringLiteral("referid=%1 and refertype=2").arg(id);
        // Several rows send for the same receipt and their messages stay on the server, so the
        // test counts the increase and not the total.
        const int before =
            m_session->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("smsid"), where).size();
        SendBillSms(id);
        // Sorted by smsid downwards, the message just queued comes first.
        const QList<QStringList> rows = m_session->rows(
            QStringLiteral("v_oa_sms a"), QStringLiteral("content"), where, QStringLiteral("smsid desc"));
        QCOMPARE(rows.size() - before, queued);
        if (queued)
            QCOMPARE(rows.at(0).at(0), content);
    }

    void failedQueueIsLogged()
    {
        // A message type the server does not know is refused; the operator
        // sees nothing, the log keeps it.
        SmsSendType = 0;
        // Template and number are both usable here, so the message type is the one thing that can
        // be refused.
        SmsDefaultTemplet = 0;
        SmsTemplets[0] = QStringLiteral("<交款人>");
        SmsSignature.clear();
        const QString before = testsupport::TodaysErrorLog();
        SendBillSms(m_receipt);
        // The log may already hold entries from today; cutting off the earlier length leaves just
        // the text added by this call.
        const QString added = testsupport::TodaysErrorLog().mid(before.size());
        QVERIFY2(added.contains(QStringLiteral("\t错误代码：Sms_00001\t错误信息：")), qPrintable(added));
        QVERIFY(added.endsWith(QStringLiteral("\r\n")));
        // The refused message must not have left a row behind. No other test sends for m_receipt,
        // so zero is exact.
        QCOMPARE(m_session
                     ->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("smsid"),
                            QStringLiteral("referid=%1").arg(m_receipt))
                     .size(),
                 0);
    }

private:
    int m_receipt = 0;
    // Receipt ids in the order of the contacts list in initTestCase.
    QList<int> m_contacts;
    int m_unit = 0;
    int m_unitWithoutRoom = 0;
};

// No widgets are created here, so the program runs without a GUI application object.
QTEST_GUILESS_MAIN(TestSmsTemplate)
#include "tst_sms_template.moc"
