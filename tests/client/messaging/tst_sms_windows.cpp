// The text-message windows against a real server: the SMS settings saved
// and read back by an administrator and refused to anyone else, manual
// messages to typed numbers and to the numbers of a text file, a receipt's
// own message and the batches of the receipt list and the payment
// reminders, each checked in what the server queued (oa_sms); then the
// message log with its scope, keyword, operator restriction and delete.

#include "../receipts/account_set_db.h"
#include "client/basedata/payers/company_picker.h"
#include "client/basedata/payers/reminder_lists.h"
#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/messaging/messaging_windows.h"
#include "client/messaging/sms_config.h"
#include "client/messaging/sms_query.h"
#include "client/messaging/sms_send1.h"
#include "client/messaging/sms_send2.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client/receipts/lists/history_forms.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/progress_probe.h"
#include "client/widgets/progress_window.h"
#include "client/widgets/show_bill_info.h"
#include "client_support/failure_box.h"
#include "client_support/session_test.h"
#include "platform/spreadsheet/text_file.h"
#include "support/message_recorder.h"
#include "support/rpc_client.h"
#include "support/when_shown.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

using testsupport::FailureBox;

namespace {

// The failure box a window opens, read and closed; empty when none opened.
QTreeWidgetItem* rowWithHidden(TPagedListView* list, const QString& field, const QString& value)
{
    // The first row in list order wins when a value occurs twice, and null comes back when no row
    // carries it. The values searched for in this program are therefore kept different, such as
    // JF01 and JF02.
    for (int i = 0; i < list->rowCount(); ++i)
        if (TPagedListView::hiddenValue(list->row(i), field) == value)
            return list->row(i);
    return nullptr;
}

} // namespace

// The cases share one server and its database, and Qt Test runs them in the order they are
// declared. Later ones rely on what earlier ones left: gatewayPasswordNeverLogged looks for the
// password settingsSaveAndReload stored, and messageLog searches the messages queued before it.
// Moving or dropping a case can break another.
class TestSmsWindows : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void settingsSaveAndReload();
    void settingsRefused_data();
    void settingsRefused();
    void settingsFromAnOldReading();
    void storedChoiceOutsideTheItems_data();
    void storedChoiceOutsideTheItems();
    void gatewayPasswordNeverLogged();
    void unreadSettingsOfferNoSave();
    void unreadPhrasesAreTold();
    void manualMessages_data();
    void manualMessages();
    void fileNumbers();
    void unitsIntoRecipients_data();
    void unitsIntoRecipients();
    void receiptMessage();
    void receiptBatch();
    void paymentReminderBatch();
    void unreadRecipientsAreNamed();
    void deletedRecipientIsNamed();
    void emptyTemplate_data();
    void emptyTemplate();
    void messageLog();
    void messageLogOfAnOperator();

private:
    // A staff member without the administrator role holding `rights`.
    int addStaff(const QString& code, const QString& name, const QStringList& rights);
    // The queued messages with a number, oldest first: "mobile|linkman|content|refertype|referid".
    QStringList queued(const QString& where);
    // The highest smsid in the log, or 0 when it is empty, so that a condition "smsid>" with this
    // number takes just what is queued afterwards.
    int lastSmsId();
};

void TestSmsWindows::initTestCase()
{
    if (!startSession())
        return;
    RegisterMessagingWindows();
}

// Stores the staff row and its rights in one server call and returns the number the server gave. A
// refusal is only written as a warning here; the callers verify the login that follows.
int TestSmsWindows::addStaff(const QString& code, const QString& name, const QStringList& rights)
{
    connection::JsonArray parts;
    // Each right puts five entries into one flat list, and the number of rights goes separately in
    // the call: two rights make ten entries and the count 2. The two must stay in step.
    for (const QString& r : rights)
        parts << "tablecode"
              << "'" + r + "'"
              << "authoritydetailid=0"
              << ""
              << "authoritydetailid";
    // SqlText quotes the name, which O'收款员 in messageLogOfAnOperator needs. The code is placed
    // between quotes as it stands and so must hold no quote itself.
    const connection::JsonArray reply = ServerProxy->AA_MutliTB(
        connection::JsonArray{"0", "0", "1", "1"}, connection::JsonArray{"0", "3", FormatInt(OperatorId)},
        connection::JsonArray{"aa_staff", "tablecode,name,type",
                              "'" + code + "'," + common::SqlText(name) + ",'收款人'",
                              "tablecode='" + code + "'", "编号", "staffid", "0"},
        connection::JsonArray(), connection::JsonArray{"xt_authoritydetail"},
        connection::JsonArray{QString::number(rights.size())}, parts, connection::JsonArray(),
        connection::JsonArray(), connection::JsonArray(), connection::JsonArray());
    // Item 0 of the reply is the error text, empty on success; item 1 is the new staff number.
    if (!reply.text(0).isEmpty())
        qWarning() << "staff not stored:" << reply.text(0);
    return reply.toInt(1);
}

// Ordered by smsid, so comparing with a list checks the order of queueing too. A message without a
// contact shows two bars in a row, as in "13811110002||".
QStringList TestSmsWindows::queued(const QString& where)
{
    QStringList out;
    for (const QStringList& r : m_session->rows(QStringLiteral("v_oa_sms a"),
                                                QStringLiteral("mobile,linkman,content,refertype,referid"),
                                                where, QStringLiteral("smsid asc")))
        out << r.join(u'|');
    return out;
}

int TestSmsWindows::lastSmsId()
{
    // Sorted downwards, so the first row holds the highest number.
    const QList<QStringList> rows = m_session->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("smsid"),
                                                    QStringLiteral("smsid>0"), QStringLiteral("smsid desc"));
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

void TestSmsWindows::settingsSaveAndReload()
{
    // Collects the messages the windows show, so that a case can compare their texts and count
    // them.
    testsupport::MessageRecorder recorder;
    {
        // This window sees the settings as the database was set up, before any case has changed
        // them.
        TForm_SM_Config w;
        w.show();
        QCOMPARE(w.BoxSendType->currentText(), QStringLiteral("不发送"));
        QCOMPARE(w.BoxDefaulttemplet->currentText(), QStringLiteral("格式1"));
        QCOMPARE(w.SmsConfigId, 1);
        QCOMPARE(w.focusWidget(), w.Edit3);
        w.BoxSendType->setCurrentIndex(1);
        w.BoxDefaulttemplet->setCurrentIndex(2);
        QTest::keyClicks(w.Edit3, QStringLiteral("lishu"));
        // The quote must survive both the set text sent to the server and the reading back.
        QTest::keyClicks(w.MaskEdit2, QStringLiteral("p'w"));
        // The placeholders and the line break have to come back unchanged; the second window below
        // compares the whole text.
        w.Memo3->setPlainText(QStringLiteral("<交款人>您好，<房间地址>本次交费<总金额>元。\n公司简称"));
        w.Memo5->setPlainText(QStringLiteral("<名称>：请于<下次交费>前交费"));
        w.Edit1->setText(QStringLiteral("栗舒物业"));
        w.Edit2->setText(QStringLiteral("【栗舒】"));
        w.BitBtn4->click();
        QCOMPARE(w.Saved, 1);
        QVERIFY(!w.isVisible());
        QCOMPARE(recorder.count(), 0);
    }
    // Saving also renews the values the running client works with, without another login.
    QCOMPARE(SmsSendType, 1);
    QCOMPARE(SmsDefaultTemplet, 2);
    QCOMPARE(SmsSignature, QStringLiteral("【栗舒】"));
    QCOMPARE(m_session->value("oa_smsconfig a", "webpwd", "smsconfigid=1"), QStringLiteral("p'w"));

    // A second window reads everything from the server again, so what it shows was really stored
    // and not just kept in the first window's fields.
    TForm_SM_Config again;
    again.show();
    QCOMPARE(again.BoxSendType->currentData().toInt(), 1);
    QCOMPARE(again.BoxDefaulttemplet->currentData().toInt(), 2);
    QCOMPARE(again.Edit3->text(), QStringLiteral("lishu"));
    QCOMPARE(again.MaskEdit2->text(), QStringLiteral("p'w"));
    QCOMPARE(again.Memo3->toPlainText(),
             QStringLiteral("<交款人>您好，<房间地址>本次交费<总金额>元。\n公司简称"));
    QCOMPARE(again.Edit1->text(), QStringLiteral("栗舒物业"));
    // Enter walks from the send mode to the company name, and from the
    // signature to 保存.
    again.BoxSendType->setFocus();
    // The casts give the braced list one element type, which the loop needs since the boxes and
    // the line edits are of different classes.
    for (QWidget* next : {static_cast<QWidget*>(again.BoxDefaulttemplet), static_cast<QWidget*>(again.Edit3),
                          static_cast<QWidget*>(again.MaskEdit2), static_cast<QWidget*>(again.Edit1)}) {
        // The key goes to whatever has the focus now, so each step starts where the one before
        // ended and a wrong stop shows at once.
        QTest::keyClick(again.focusWidget(), Qt::Key_Return);
        QCOMPARE(again.focusWidget(), next);
    }
    again.Edit2->setFocus();
    QTest::keyClick(again.Edit2, Qt::Key_Return);
    QCOMPARE(again.focusWidget(), again.BitBtn4);
}

// Settings the server cannot read are told once, and the blank window
// offers no 保存 that would write its blanks over the stored ones.
void TestSmsWindows::unreadSettingsOfferNoSave()
{
    // Read before the table is put aside, to be compared with the row after the click on 保存.
    const QList<QStringList> before =
        m_session->rows("oa_smsconfig a", "sendtype,templet1,signature", "smsconfigid=1");
    QCOMPARE(before.size(), 1);
    {
        testsupport::MessageRecorder recorder;
        TForm_SM_Config w;
        {
            // The table is out of reach while this object lives and back when the block ends. The
            // window reads its settings on show(), so show() has to be inside the block.
            testsupport::TableAside aside(*m_session, QStringLiteral("oa_smsconfig"));
            QVERIFY2(aside.isAside(), qPrintable(aside.error()));
            w.show();
        }
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("查询失败！")});
        QVERIFY(!w.BitBtn4->isEnabled());
        // With a valid choice in both boxes the click cannot be stopped by the check for a missing
        // send mode; what holds it back is the disabled button.
        w.BoxSendType->setCurrentIndex(0);
        w.BoxDefaulttemplet->setCurrentIndex(0);
        QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
        QCOMPARE(w.Saved, 0);
        // Still the one message from opening: the click on the disabled button told nothing more.
        QCOMPARE(recorder.count(), 1);
    }
    QCOMPARE(m_session->rows("oa_smsconfig a", "sendtype,templet1,signature", "smsconfigid=1"), before);
}

// 常用短语 the server cannot read are told, not shown as an office without
// phrases; the message can still be typed.
void TestSmsWindows::unreadPhrasesAreTold()
{
    testsupport::MessageRecorder recorder;
    TForm_SM_Send1 w;
    {
        // Only the opening of the window meets the missing table, because the phrases are read on
        // show().
        testsupport::TableAside aside(*m_session, QStringLiteral("aa_phrase"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        w.show();
    }
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
    // What remains is one blank entry, so the box offers no phrase.
    QCOMPARE(w.BoxPhrase->count(), 1);
    QCOMPARE(w.BoxPhrase->currentText(), QString());
}

void TestSmsWindows::settingsRefused_data()
{
    // The situation steers the branches in settingsRefused, and focus is the object name of the
    // field the window must go to. An empty message means that the wording only has to mention
    // 管理员.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no send mode chosen") << "no send mode"
                                         << "请选择发送方式！"
                                         << "BoxSendType";
    QTest::newRow("a row that is not there") << "no row"
                                             << "数据不存在或已被删除！"
                                             << "Edit3";
    QTest::newRow("an operator who is no administrator") << "operator"
                                                         << ""
                                                         << "Edit3";
}

void TestSmsWindows::settingsRefused()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The stored signature and the one the client works with are both kept, since a refused save
    // must change neither.
    const QString before = m_session->value("oa_smsconfig a", "signature", "smsconfigid=1");
    const QString signature = SmsSignature;
    if (situation == QLatin1String("operator")) {
        // The case goes on as a staff member without the administrator role; the window is opened
        // after this login, so it reads what such an operator is given.
        const int staff =
            addStaff(QStringLiteral("S01"), QStringLiteral("收款员乙"), {QStringLiteral("0101002")});
        QVERIFY(m_session->login(staff, QString()));
    }
    {
        testsupport::MessageRecorder recorder;
        TForm_SM_Config w;
        w.show();
        if (situation == QLatin1String("operator")) {
            // The gateway account never reaches anyone but an administrator.
            QCOMPARE(w.Edit3->text(), QString());
            QCOMPARE(w.MaskEdit2->text(), QString());
            // The signature is still shown to an operator, unlike the account and password above.
            QCOMPARE(w.Edit2->text(), before);
        }
        // Index -1 is an empty choice. It is set after show(), which fills the box from the stored
        // settings.
        if (situation == QLatin1String("no send mode"))
            w.BoxSendType->setCurrentIndex(-1);
        // No row has the number 0, so the save finds nothing to change and the window reports the
        // settings as gone.
        if (situation == QLatin1String("no row"))
            w.SmsConfigId = 0;
        w.Edit2->setText(QStringLiteral("改过的签名"));
        w.BitBtn4->click();
        QCOMPARE(w.Saved, 0);
        // A refused save leaves the window open and, as checked below, the typed signature in
        // place, so that the operator can correct and try again.
        QVERIFY(w.isVisible());
        QCOMPARE(recorder.count(), 1);
        if (!message.isEmpty())
            QCOMPARE(recorder.lastText(), message);
        else
            QVERIFY2(recorder.lastText().contains(QStringLiteral("管理员")), qPrintable(recorder.lastText()));
        // Checked before its name is read, since focusWidget() may be null.
        QVERIFY(w.focusWidget());
        QCOMPARE(w.focusWidget()->objectName(), focus);
        QCOMPARE(w.Edit2->text(), QStringLiteral("改过的签名"));
    }
    // The window is gone by now; the cases that follow need the administrator again.
    if (situation == QLatin1String("operator"))
        QVERIFY(m_session->loginAsAdministrator());
    QCOMPARE(m_session->value("oa_smsconfig a", "signature", "smsconfigid=1"), before);
    QCOMPARE(SmsSignature, signature);
}

// Two administrators: the other saves a template after this window was
// read. Its save, which sends every field, would put the old template
// back: it is refused, told, and the window shows what is stored; saved
// again from that, it keeps the other's template.
void TestSmsWindows::settingsFromAnOldReading()
{
    // A second connection with its own login plays the other administrator, so the change does not
    // pass through the client under test.
    testsupport::RpcClient other(m_session->server());
    QCOMPARE(other.login(m_session->server().accountSetId(), m_session->server().adminStaffId(),
                         m_session->server().adminPassword()),
             QString());
    testsupport::MessageRecorder recorder;
    // Opened before the other's change, so the window holds the old template as the value it read.
    TForm_SM_Config w;
    w.show();
    // An empty first item in the reply means the change was stored. Without that check the refusal
    // below could be missing for the wrong reason.
    QCOMPARE(other
                 .callArray("AA_Update1", {"oa_smsconfig", "templet2='他的模板'", "smsconfigid=1", "smsconfigid<0",
                                           "smsconfigid=1"})
                 .at(0),
             QString());
    w.Edit2->setText(QStringLiteral("旧读数的签名"));
    w.BitBtn4->click();
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("短信参数已被其他操作员修改，请重新读取后再改！")});
    QCOMPARE(w.Saved, 0);
    QVERIFY(w.isVisible());
    QCOMPARE(m_session->value("oa_smsconfig a", "templet2", "smsconfigid=1"), QStringLiteral("他的模板"));
    // The refusal reads the settings again: the other's template appears, and the signature just
    // typed is replaced by the stored one.
    QCOMPARE(w.Memo2->toPlainText(), QStringLiteral("他的模板"));
    QCOMPARE(w.Edit2->text(), m_session->value("oa_smsconfig a", "signature", "smsconfigid=1"));

    // The same window saves now because its values read are the current ones; no second opening is
    // needed.
    w.Edit2->setText(QStringLiteral("新读数的签名"));
    w.BitBtn4->click();
    QCOMPARE(w.Saved, 1);
    QCOMPARE(m_session->value("oa_smsconfig a", "templet2", "smsconfigid=1"), QStringLiteral("他的模板"));
    QCOMPARE(m_session->value("oa_smsconfig a", "signature", "smsconfigid=1"), QStringLiteral("新读数的签名"));
}

void TestSmsWindows::storedChoiceOutsideTheItems_data()
{
    // Written as column=value, since the case both sends it as a set text and splits it:
    // "sendtype=3" gives the column sendtype and the value 3.
    QTest::addColumn<QString>("stored"); // set on the server before the window opens
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("send mode 3") << "sendtype=3"
                                 << "BoxSendType"
                                 << "请选择发送方式！";
    QTest::newRow("format 5") << "defaulttemplet=5"
                              << "BoxDefaulttemplet"
                              << "请选择默认格式！";
}

// A stored send mode or format that no item of its box carries opens with
// the box empty: 保存 names the box and goes there, and once a choice is
// made there the settings are saved.
void TestSmsWindows::storedChoiceOutsideTheItems()
{
    QFETCH(QString, stored);
    QFETCH(QString, box);
    QFETCH(QString, message);
    // The value goes straight to the server, because the window itself has no item that could
    // store it.
    QCOMPARE(m_session->update("oa_smsconfig", stored, "smsconfigid", 1), QString());
    const QString column = stored.section('=', 0, 0);
    // Whatever the case finds, the next ones start from a choice the boxes offer.
    const auto restore =
        qScopeGuard([&] { m_session->update("oa_smsconfig", column + "=0", "smsconfigid", 1); });
    testsupport::MessageRecorder recorder;
    TForm_SM_Config w;
    w.show();
    // Alt+S is a shortcut, and Qt delivers shortcuts to the active window only.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* choice = w.findChild<QComboBox*>(box);
    QVERIFY(choice);
    // No item matches the stored number, so the box must stay empty and not fall back to its first
    // item, which would hide the problem.
    QCOMPARE(choice->currentIndex(), -1);
    w.PageControl1->setCurrentIndex(1); // the disclaimer in front
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    // Waits while events are handled, as the shortcut need not have shown its message by the time
    // keyClick returns.
    QTRY_COMPARE(recorder.texts(), QStringList{message});
    QCOMPARE(w.Saved, 0);
    QVERIFY(w.isVisible());
    QCOMPARE(w.focusWidget(), choice);
    // The refused save left the odd value as it was.
    QCOMPARE(m_session->value("oa_smsconfig a", column, "smsconfigid=1"), stored.section('=', 1));
    // Chosen from the keyboard, it saves.
    QTest::keyClick(choice, Qt::Key_Down);
    // From an empty box the Down key goes to the first item, whose value 0 is what the save stores
    // below.
    QCOMPARE(choice->currentIndex(), 0);
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    QTRY_COMPARE(w.Saved, 1);
    // The one message is still that of the refusal; the successful save adds none.
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(m_session->value("oa_smsconfig a", column, "smsconfigid=1"), QStringLiteral("0"));
}

void TestSmsWindows::gatewayPasswordNeverLogged()
{
    // A set text the server cannot read is refused and logged; the log
    // names where it went wrong, never the password it held.
    const connection::JsonArray reply =
        ServerProxy->AA_Update1(connection::JsonArray{"oa_smsconfig", "webname='lishu',webpwd 'S3cr3t-Pw'",
                                                      "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"});
    // The set text has no equals sign between webpwd and its value, so the server must reject it;
    // otherwise nothing would be logged and the checks below would prove nothing.
    QVERIFY(!reply.text(0).isEmpty());
    // Waits for the log entry first. The output comes from another process, and a search made too
    // early would miss the password simply because the entry had not arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->server().serverOutput().contains(QStringLiteral("AA_Update1")),
                             10000);
    QVERIFY(!m_session->server().serverOutput().contains(QStringLiteral("S3cr3t-Pw")));
    // This is the password stored by settingsSaveAndReload, which went through the server in a set
    // text that was accepted.
    QVERIFY(!m_session->server().serverOutput().contains(QStringLiteral("p'w")));
}

void TestSmsWindows::manualMessages_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("sent"); // mobile|linkman
    QTest::addColumn<QString>("leftOut");  // the failure box, "" for none
    QTest::addColumn<QString>("message");
    QTest::newRow("numbers with and without names")
        << "13811110001,O'Neil\n138 1111 0002\n"
        << "周六停水，请储水。" << QStringList{"13811110001|O'Neil", "13811110002|"} << ""
        << "加入发送队列成功！";
    // One bad line does not hold back the others: 李四 gets the message, while the landline and the
    // short number appear in the failure box, one line each.
    QTest::newRow("invalid numbers reported, the rest sent")
        << "0571-88881234,张三\n13811110003,李四\n12345"
        << "明日检修" << QStringList{"13811110003|李四"}
        << "0571-88881234,张三：手机号码不正确！\n12345：手机号码不正确！"
        << "加入发送队列成功！";
    // With no number left to send to, a single message tells it and the failure box stays away,
    // even though both lines are invalid.
    QTest::newRow("no valid number") << "0571-88881234\n110"
                                     << "明日检修" << QStringList{} << ""
                                     << "请输入正确的接收手机号码！";
    // The number is valid here, so the refusal can only come from the content; spaces and line
    // breaks alone count as empty.
    QTest::newRow("content of blanks") << "13811110004"
                                       << " \r\n " << QStringList{} << ""
                                       << "发送内容不能为空，请重新输入！";
}

void TestSmsWindows::manualMessages()
{
    QFETCH(QString, recipients);
    QFETCH(QString, content);
    QFETCH(QStringList, sent);
    QFETCH(QString, leftOut);
    QFETCH(QString, message);
    // Set directly, so the expected texts do not depend on the signature an earlier case saved.
    SmsSignature = QStringLiteral("【栗舒】");
    // Takes the manual messages queued from here on and leaves out those of the earlier rows of
    // this table.
    const QString where = QStringLiteral("refertype=5 and smsid>%1").arg(lastSmsId());
    testsupport::MessageRecorder recorder;
    // Created before the click so that it is there when the window opens its failure box.
    FailureBox box;
    TForm_SM_Send1 w;
    w.show();
    QCOMPARE(w.focusWidget(), w.RichEdit1);
    w.RichEdit1->setPlainText(recipients);
    w.RichEdit2->setPlainText(content);
    w.BitBtn4->click();
    // value(0) gives an empty text when no message came, so the comparison fails cleanly where an
    // index would run past the list.
    QCOMPARE(recorder.texts().value(0), message);
    QStringList expected;
    // The signature follows the content directly, and a manual message refers to no record:
    // "13811110001|O'Neil|周六停水，请储水。【栗舒】|5|0".
    for (const QString& s : sent)
        expected << s + QStringLiteral("|") + content + QStringLiteral("【栗舒】|5|0");
    QCOMPARE(queued(where), expected);
    // The failure box can open after click() has returned, so its text is waited for.
    if (!leftOut.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(box.text, leftOut, 10000);
    else
        QCOMPARE(box.text, QString());
    // A manual window stays open, emptied after a send.
    QVERIFY(w.isVisible());
    // Emptied exactly when something was queued; after a refusal the typed numbers stay for
    // correction.
    QCOMPARE(w.RichEdit1->toPlainText().isEmpty(), !sent.isEmpty());
}

void TestSmsWindows::fileNumbers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    QByteArray bytes;
    // Saved in the older Chinese encoding, so the import has to recognise it before the names can
    // be right. The lines hold a blank one, a landline and a number repeated with blanks.
    QVERIFY(spreadsheet::encodeText(
        QStringLiteral("13822220001,王五\r\n\r\n0571-88881234\r\n138 2222 0001\r\n13822220002,赵六\r\n"),
        spreadsheet::kLegacyChineseCharset, &bytes));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before the window reads the file, so that the bytes are no longer held in the write
    // buffer.
    file.close();

    // No other case queues numbers beginning with 138222; messageLog finds these two messages
    // again by the same digits.
    const QString where = QStringLiteral("mobile like '138222%'");
    testsupport::MessageRecorder recorder;
    TForm_SM_Send1 w;
    // Answers with the path in place of a file dialog, which would wait for a user.
    w.chooseTextFile = [&] { return path; };
    w.show();
    // Must be gone after the import, which shows that the file's numbers replace the list and are
    // not added to it.
    w.RichEdit1->setPlainText(QStringLiteral("13899999999"));
    {
        FailureBox box;
        w.SpeedButton4->click();
        // Just the landline is reported. The blank line and the repeated 138 2222 0001 are dropped
        // without a word.
        QCOMPARE(box.text, QStringLiteral("0571-88881234：手机号码不正确！"));
    }
    // The file replaces the list: each number once, only the ones that can be sent.
    QCOMPARE(w.RichEdit1->toPlainText(), QStringLiteral("13822220001,王五\n13822220002,赵六"));
    w.RichEdit2->setPlainText(QStringLiteral("物业费通知"));
    w.BitBtn4->click();
    QCOMPARE(recorder.lastText(), QStringLiteral("加入发送队列成功！"));
    // The names come out right only if the file's encoding was recognised.
    QCOMPARE(queued(where), (QStringList{"13822220001|王五|物业费通知" + SmsSignature + "|5|0",
                                         "13822220002|赵六|物业费通知" + SmsSignature + "|5|0"}));
}

void TestSmsWindows::unitsIntoRecipients_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("recipients");
    // Ticked units with a mobile number go below the numbers already there,
    // with the contact after a comma when there is one; a landline is left out.
    QTest::newRow("confirmed") << true << "13911112222,旧\n13977770001,吴一\n13977770003";
    QTest::newRow("left with 退出") << false << "13911112222,旧";
}

void TestSmsWindows::unitsIntoRecipients()
{
    QFETCH(bool, confirm);
    QFETCH(QString, recipients);
    // The function runs once for each row of its table, and the units stay in the database. Adding
    // them a second time would list six units where three are expected.
    if (m_session->rows("aa_company", "companyid", "tablecode like 'DR0%'").isEmpty()) {
        // One unit for each outcome: a mobile with a contact, a landline, and a mobile written
        // with blanks and without a contact.
        const QStringList units{"'DR01','导入甲','吴一','13977770001'", "'DR02','导入乙','吴二','0571-5555'",
                                "'DR03','导入丙','','139 7777 0003'"};
        for (const QString& values : units) {
            int id = 0;
            QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2", "tablecode,name,linkman,phone",
                                               values, &id),
                     QString());
        }
    }
    testsupport::MessageRecorder recorder;
    TForm_SM_Send1 w;
    w.show();
    w.RichEdit1->setPlainText(QStringLiteral("13911112222,旧"));
    QStringList listed;
    // Arranged before the click, because the click opens the picker as a modal window and comes
    // back only once it is closed.
    testsupport::whenModal<TForm_AA_Company_Select1>([&](TForm_AA_Company_Select1* picker) {
        picker->Edit3->setText(QStringLiteral("DR0"));
        QTest::keyClick(picker->Edit3, Qt::Key_Return);
        for (int i = 0; i < picker->ListView1->rowCount(); ++i) {
            // The contacts are noted for all three units, the landline's included: the picker
            // lists it, and it is the send window that leaves it out.
            listed << picker->ListView1->row(i)->text(TForm_AA_Company_Select1::kContactColumn);
            TPagedListView::setChecked(picker->ListView1->row(i), true);
        }
        // Both ways start from the same ticks, so leaving must add nothing although three units
        // are ticked.
        if (confirm)
            picker->ToolButton1->click();
        else
            picker->ToolButton4->click();
    });
    w.SpeedButton1->click();
    QCOMPARE(listed, QStringList({"吴一", "吴二", ""}));
    // The number already typed stays on top. The third unit has no contact, so its line is the
    // bare number without a comma.
    QCOMPARE(w.RichEdit1->toPlainText(), recipients);
    QCOMPARE(recorder.count(), 0);
}

void TestSmsWindows::receiptMessage()
{
    // The client's values are set directly, so the case depends neither on the settings window nor
    // on what is stored. Template 2 is used because it is the default chosen here.
    SmsDefaultTemplet = 2;
    SmsTemplets[2] = QStringLiteral("<交款人>您好，<房间地址>本次交费<总金额>元");
    SmsSignature = QStringLiteral("【栗舒】");
    listtest::Bill b;
    b.code = QStringLiteral("DX0001");
    b.linkman = QStringLiteral("钱七");
    // Written with blanks, which must be gone both in the recipient list and in the queued
    // message.
    b.phone = QStringLiteral("139 3333 0001");
    b.room = QStringLiteral("二号楼201");
    b.total = 1250;
    const int saleId = listtest::saveReceipt(b);
    QVERIFY(saleId > 0);

    testsupport::MessageRecorder recorder;
    TForm_SS_History list;
    // The list lives on the stack; with deletion on close Qt would delete it as well.
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    QTreeWidgetItem* row = rowWithHidden(list.ListView1, QStringLiteral("billcode"), b.code);
    QVERIFY(row);
    list.ListView1->selectRow(row);
    QVERIFY(list.N5->isEnabled());
    QString contact, text;
    bool closed = false;
    // The fields are copied while the window is open, as it cannot be relied on once the modal
    // call has ended.
    testsupport::whenModal<TForm_SM_Send1>([&](TForm_SM_Send1* w) {
        contact = w->RichEdit1->toPlainText();
        text = w->RichEdit2->toPlainText();
        w->BitBtn4->click();
        closed = !w->isVisible();
        // Had the send left the window open, the modal call would not return and the run would
        // hang. Closing it here lets the check of closed report the failure.
        if (!closed)
            w->reject();
    });
    list.N5->trigger();
    QCOMPARE(contact, QStringLiteral("13933330001,钱七"));
    // The placeholders are filled from the receipt, and the signature is not shown yet; it is
    // added when the message is queued.
    QCOMPARE(text, QStringLiteral("钱七您好，二号楼201本次交费1250元"));
    QVERIFY(closed); // a receipt's window closes after its send
    QCOMPARE(recorder.lastText(), QStringLiteral("加入发送队列成功！"));
    // The message refers to its receipt by saleid, with 3 as the reference type; receiptBatch
    // queues under 4.
    QCOMPARE(queued(QStringLiteral("referid=%1").arg(saleId)),
             QStringList{QStringLiteral("13933330001|钱七|%1【栗舒】|3|%2").arg(text).arg(saleId)});
}

void TestSmsWindows::receiptBatch()
{
    SmsDefaultTemplet = 0;
    SmsTemplets[0] = QStringLiteral("<交款人>：<单据编号>共<总金额>元");
    SmsSignature = QStringLiteral("【栗舒】");
    QList<int> ids;
    // The landline stands in the middle, so that leaving it out would show if numbers, texts and
    // receipt ids were shifted against each other. The last name carries a quote.
    const QList<std::pair<QString, QString>> receipts{
        {QStringLiteral("13944440001"), QStringLiteral("孙一")},
        {QStringLiteral("0571-88881234"), QStringLiteral("孙二")},
        {QStringLiteral("13944440003"), QStringLiteral("O'孙三")}};
    for (int i = 0; i < receipts.size(); ++i) {
        listtest::Bill b;
        // Code and total follow the index: i = 2 gives PL0003 with 300, which is what its message
        // must say.
        b.code = QStringLiteral("PL000%1").arg(i + 1);
        b.phone = receipts[i].first;
        b.linkman = receipts[i].second;
        b.total = 100 * (i + 1);
        ids << listtest::saveReceipt(b);
        QVERIFY(ids.last() > 0);
    }
    testsupport::MessageRecorder recorder;
    TForm_SS_History list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    // The program's progress window, as the main window sets it.
    widgets::TForm_Importprocess progress(&list);
    // Records each show, step and hide of the progress window; take() hands over what has gathered
    // and the next take starts afresh.
    progresstest::ProgressProbe probe(&progress);
    common::setExportProgress(&progress);
    // The landline's receipt is ticked too, so the batch has to sort it out by itself.
    for (int i = 0; i < 3; ++i)
        TPagedListView::setChecked(
            rowWithHidden(list.ListView1, "billcode", QStringLiteral("PL000%1").arg(i + 1)), true);
    QStringList shown;
    QString total;
    QStringList payers, filling, queueing;
    testsupport::whenModal<TForm_SM_Send2>([&](TForm_SM_Send2* w) {
        // Filling the list went through every ticked receipt, the landline's too.
        filling = probe.take();
        // Columns 3, 4 and 5 hold the payer, the number and the finished text.
        for (int i = 0; i < w->ListView1->rowCount(); ++i)
            shown << w->ListView1->row(i)->text(3) + u'|' + w->ListView1->row(i)->text(4) + u'|' +
                         w->ListView1->row(i)->text(5);
        total = w->StatusBar1->panelText(0);
        // The first title click sorts descending, the next ascending.
        QHeaderView* header = w->ListView1->header();
        // A point just inside the title of column 3, in the coordinates of the header's viewport,
        // which is where the clicks go.
        const QPoint payer(header->sectionViewportPosition(3) + 5, header->height() / 2);
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, payer);
            // Two rows are left, so both can be read without a loop. After the second click O'孙三
            // is on top, as the queue is expected below.
            payers << w->ListView1->row(0)->text(3) + u',' + w->ListView1->row(1)->text(3);
        }
        // The answer has to be laid down before the click, since the question comes up during it.
        recorder.answerNext(ui::Answer::Yes);
        w->SpeedButton3->click();
        queueing = probe.take();
        // The batch window stays open after sending, so it has to be closed for the modal call to
        // return.
        w->reject();
    });
    list.N13->trigger();
    // Taken back before the local progress window goes out of scope, or later code would hold a
    // pointer to a destroyed window.
    common::setExportProgress(nullptr);
    // One step for each ticked receipt, with the total 3 even though two messages result; the last
    // entry is the counter set back after hiding.
    QCOMPARE(filling, QStringList({"show", "1/3", "2/3", "3/3", "hide", "0/3"}));
    // The whole queue goes in one call: shown and hidden, no step.
    QCOMPARE(queueing, QStringList({"show", "hide"}));
    QCOMPARE(payers, QStringList({"孙一,O'孙三", "O'孙三,孙一"}));
    // The landline gives no message; the others are filled from their own receipt.
    // In the receipt list's order, newest first.
    const QStringList expected{QStringLiteral("O'孙三|13944440003|O'孙三：PL0003共300元【栗舒】"),
                               QStringLiteral("孙一|13944440001|孙一：PL0001共100元【栗舒】")};
    QCOMPARE(shown, expected);
    QCOMPARE(total, QStringLiteral("总记录：2"));
    QCOMPARE(recorder.lastText(), QStringLiteral("加入发送队列成功！"));
    // ids[2] and ids[0] tie each message to its own receipt; ids[1], the landline's, has none.
    QCOMPARE(queued(QStringLiteral("refertype=4")),
             (QStringList{QStringLiteral("13944440003|O'孙三|O'孙三：PL0003共300元【栗舒】|4|%1").arg(ids[2]),
                          QStringLiteral("13944440001|孙一|孙一：PL0001共100元【栗舒】|4|%1").arg(ids[0])}));
    // Queueing also raises the receipt's own count of messages.
    QCOMPARE(m_session->value("ss_sale", "smsqty", QStringLiteral("saleid=%1").arg(ids[2])),
             QStringLiteral("1"));
}

void TestSmsWindows::paymentReminderBatch()
{
    SmsTemplets[4] = QStringLiteral("<名称>：请于<下次交费>前交费");
    SmsSignature = QStringLiteral("【栗舒】");
    // Due today, so that the reminder list shows the unit whatever day the test runs; the same
    // text is expected in the message.
    const QString due = QDate::currentDate().toString(Qt::ISODate);
    int id = 0;
    QCOMPARE(m_session->insertNumbered(
                 "aa_company", "companyid", "2", "tablecode,name,linkman,phone,adr,useflag,nextdate",
                 "'JF01','周记商行','周八','13955550001','三号楼301',0,'" + due + "'", &id),
             QString());
    testsupport::MessageRecorder recorder;
    TForm_AA_Company_Edit2 list;
    list.show();
    QVERIFY(list.SpeedButton1->isEnabled());
    QTreeWidgetItem* row = rowWithHidden(list.ListView1, "tablecode", "JF01");
    QVERIFY(row);
    // Only this unit is ticked, so exactly one message must result whatever else the list shows.
    TPagedListView::setChecked(row, true);
    QStringList shown;
    testsupport::whenModal<TForm_SM_Send2>([&](TForm_SM_Send2* w) {
        // Column 1 is the address and column 5 the finished text, already with the signature.
        for (int i = 0; i < w->ListView1->rowCount(); ++i)
            shown << w->ListView1->row(i)->text(0) + u'|' + w->ListView1->row(i)->text(1) + u'|' +
                         w->ListView1->row(i)->text(5);
        recorder.answerNext(ui::Answer::Yes);
        w->SpeedButton3->click();
        w->reject();
    });
    list.SpeedButton1->click();
    QCOMPARE(shown, QStringList{"0|三号楼301|周记商行：请于" + due + "前交费【栗舒】"});
    // A reminder is queued under reference type 6 and refers to the unit by its companyid.
    QCOMPARE(
        queued(QStringLiteral("refertype=6")),
        QStringList{QStringLiteral("13955550001|周八|周记商行：请于%1前交费【栗舒】|6|%2").arg(due).arg(id)});
    // Reminders are counted on the unit itself, as the messages of a receipt are on the receipt.
    QCOMPARE(m_session->value("aa_company", "jf_smsqty", QStringLiteral("companyid=%1").arg(id)),
             QStringLiteral("1"));
}

// A recipient whose record cannot be read is not left out without a word:
// the batch names it at its end.
void TestSmsWindows::unreadRecipientsAreNamed()
{
    // A unit due today, so that the reminder list shows it.
    int id = 0;
    const QString values = QStringLiteral("'JF02','读不到商行','吴九','13955550002','四号楼401',0,'%1'")
                               .arg(QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2",
                                       "tablecode,name,linkman,phone,adr,useflag,nextdate", values, &id),
             QString());
    TForm_AA_Company_Edit2 list;
    // The list is read while the table is still there; only the batch, which reads the ticked unit
    // again, meets the failure.
    list.show();
    QTreeWidgetItem* row = rowWithHidden(list.ListView1, "tablecode", "JF02");
    QVERIFY(row);
    TPagedListView::setChecked(row, true);
    FailureBox box;
    // A start of -1 tells a batch window that never opened from one that opened with no rows,
    // which is the result expected.
    int listed = -1;
    testsupport::whenModal<TForm_SM_Send2>([&](TForm_SM_Send2* w) {
        listed = w->ListView1->rowCount();
        w->reject();
    });
    {
        // Covers the whole modal call, so every reading the batch makes of this table fails.
        testsupport::TableAside aside(*m_session, QStringLiteral("aa_company"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        list.SpeedButton1->click();
    }
    // The batch names what it could not read at its end, so the box may come up after the click
    // has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!box.text.isEmpty(), 10000);
    QVERIFY2(box.text.contains(QStringLiteral("JF02：数据库操作失败，请稍后重试！")), qPrintable(box.text));
    QCOMPARE(listed, 0);
    TPagedListView::setChecked(row, false);
}

// A recipient another operator deleted after the list was read is named
// with the unread ones, not left out without a word; the others are queued.
void TestSmsWindows::deletedRecipientIsNamed()
{
    SmsTemplets[4] = QStringLiteral("<名称>：请于<下次交费>前交费");
    SmsSignature = QStringLiteral("【栗舒】");
    const QString due = QDate::currentDate().toString(Qt::ISODate);
    int gone = 0, kept = 0;
    // The pointer in each tuple takes the new companyid, so gone and kept are filled in one loop.
    // The two units share a number and differ in code and name.
    for (auto [code, name, id] :
         {std::tuple{"JF05", "已删商行", &gone}, std::tuple{"JF06", "留下商行", &kept}})
        QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2",
                                           "tablecode,name,linkman,phone,adr,useflag,nextdate",
                                           QStringLiteral("'%1','%2','郑十','13955550006','五号楼501',0,'%3'")
                                               .arg(QString::fromUtf8(code), QString::fromUtf8(name), due),
                                           id),
                 QString());
    // Read before the deletion below, so the list still shows JF05 and lets it be ticked.
    TForm_AA_Company_Edit2 list;
    list.show();
    for (const char* code : {"JF05", "JF06"}) {
        QTreeWidgetItem* row = rowWithHidden(list.ListView1, "tablecode", QString::fromLatin1(code));
        QVERIFY(row);
        TPagedListView::setChecked(row, true);
    }
    testsupport::RpcClient other(m_session->server());
    QCOMPARE(other.login(m_session->server().accountSetId(), m_session->server().adminStaffId(),
                         m_session->server().adminPassword()),
             QString());
    // Deleted over a second connection, so the client's list learns nothing of it.
    QCOMPARE(other.callArray("AA_Delete1", {"aa_company", QStringLiteral("companyid=%1").arg(gone)}).at(0),
             QString());
    // Made before the click, as the box has to catch what opens during or after the batch.
    FailureBox box;
    testsupport::MessageRecorder recorder;
    QStringList shown;
    testsupport::whenModal<TForm_SM_Send2>([&](TForm_SM_Send2* w) {
        for (int i = 0; i < w->ListView1->rowCount(); ++i)
            shown << w->ListView1->row(i)->text(2);
        recorder.answerNext(ui::Answer::Yes);
        w->SpeedButton3->click();
        w->reject();
    });
    list.SpeedButton1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!box.text.isEmpty(), 10000);
    // The reason differs from that of a failed reading in unreadRecipientsAreNamed, where the
    // message speaks of the database.
    QVERIFY2(box.text.contains(QStringLiteral("JF05：数据不存在或已被删除！")), qPrintable(box.text));
    QVERIFY2(!box.text.contains(QStringLiteral("JF06")), qPrintable(box.text));
    QCOMPARE(shown, QStringList{QStringLiteral("留下商行")});
    QCOMPARE(recorder.lastText(), QStringLiteral("加入发送队列成功！"));
    // Asked by companyid, because earlier reminders are queued under type 6 as well.
    QCOMPARE(queued(QStringLiteral("refertype=6 and referid=%1").arg(kept)).size(), 1);
    QCOMPARE(queued(QStringLiteral("refertype=6 and referid=%1").arg(gone)).size(), 0);
    if (QTreeWidgetItem* row = rowWithHidden(list.ListView1, "tablecode", QStringLiteral("JF06")))
        TPagedListView::setChecked(row, false);
}

void TestSmsWindows::emptyTemplate_data()
{
    QTest::addColumn<QString>("templet");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("message"); // queued; empty: the window does not open
    // The template is empty, so the expected message is the signature itself, with nothing before
    // it.
    QTest::newRow("the signature alone") << ""
                                         << "【栗舒】请按时交费"
                                         << "【栗舒】请按时交费";
    // Template and signature are blanks but not empty, so a plain test for an empty text would let
    // this message through.
    QTest::newRow("blanks alone") << "  "
                                  << " "
                                  << "";
}

// An office may keep its whole message in the signature: with the template
// empty each message is the signature alone. A message of blanks alone is
// not sent; the operator is told to fill in the template, and no window opens.
void TestSmsWindows::emptyTemplate()
{
    QFETCH(QString, templet);
    QFETCH(QString, signature);
    QFETCH(QString, message);
    SmsTemplets[4] = templet;
    SmsSignature = signature;
    const QString due = QDate::currentDate().toString(Qt::ISODate);
    // The comparison counts as 0 or 1, so the rows use the codes JF10 and JF11 and each finds its
    // own unit.
    const QString code =
        QStringLiteral("JF1%1").arg(QTest::currentDataTag() == QStringLiteral("blanks alone"));
    int id = 0;
    QCOMPARE(m_session->insertNumbered(
                 "aa_company", "companyid", "2", "tablecode,name,linkman,phone,adr,useflag,nextdate",
                 "'" + code + "','空模板商行','吴九','13955550002','三号楼302',0,'" + due + "'", &id),
             QString());
    // Reminders of earlier cases are in the queue already; the refused row must leave this number
    // as it is.
    const int before = queued(QStringLiteral("refertype=6")).size();
    testsupport::MessageRecorder recorder;
    TForm_AA_Company_Edit2 list;
    list.show();
    QTreeWidgetItem* row = rowWithHidden(list.ListView1, "tablecode", code);
    QVERIFY(row);
    TPagedListView::setChecked(row, true);
    // Ties the arranged handler to this call of the case. In the row where no window opens it
    // would otherwise be left waiting.
    QObject watch;
    QStringList shown;
    // Needed besides shown, which is empty both when no window opened and when one opened without
    // rows.
    bool opened = false;
    testsupport::whenModal<TForm_SM_Send2>(
        [&](TForm_SM_Send2* w) {
            opened = true;
            for (int i = 0; i < w->ListView1->rowCount(); ++i)
                shown << w->ListView1->row(i)->text(5);
            recorder.answerNext(ui::Answer::Yes);
            w->SpeedButton3->click();
            w->reject();
        },
        &watch);
    list.SpeedButton1->click();
    if (message.isEmpty()) {
        QVERIFY(!opened);
        QCOMPARE(recorder.texts(), QStringList{"短信模板“交费提醒”为空，请先在“短信参数设置”中填写！"});
        QCOMPARE(queued(QStringLiteral("refertype=6")).size(), before);
        // The remaining checks are for the row in which the window does open.
        return;
    }
    QVERIFY(opened);
    QCOMPARE(shown, QStringList{message});
    QCOMPARE(recorder.lastText(), QStringLiteral("加入发送队列成功！"));
    // The signature reaches the queue once, although it is the whole message.
    QCOMPARE(queued(QStringLiteral("refertype=6 and referid=%1").arg(id)),
             QStringList{QStringLiteral("13955550002|吴九|%1|6|%2").arg(message).arg(id)});
}

void TestSmsWindows::messageLog()
{
    testsupport::MessageRecorder recorder;
    TForm_OA_Sms_Query1 w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    const int all = m_session->rows("v_oa_sms a", "smsid", "smsid>0").size();
    // The cases before this one supply the log: three typed messages, two from the file and three
    // for receipts already make eight. Run alone, this case fails here.
    QVERIFY(all >= 8);
    // Today's messages, newest first, with the text of the first one below.
    QCOMPARE(w.ComboBox2->currentText(), QStringLiteral("今日短信"));
    QCOMPARE(w.focusWidget(), w.Edit1);
    // Enter in the scope box goes on to the keyword box, loading nothing.
    w.ComboBox2->setFocus();
    // A reload would fill the row anew and wipe the marker, so finding it afterwards proves that
    // Enter loaded nothing.
    w.ListView1->row(0)->setText(0, QStringLiteral("marker"));
    QTest::keyClick(w.ComboBox2, Qt::Key_Return);
    QCOMPARE(w.focusWidget(), w.Edit1);
    QCOMPARE(w.ListView1->row(0)->text(0), QStringLiteral("marker"));
    // Loads the list again, which also removes the marker before the checks below.
    w.SpeedButton3->click();
    // Everything in the log was queued during this run, so today's messages are all of them.
    QCOMPARE(w.panelText(0), QStringLiteral("总记录：%1").arg(all));
    const QString newest = QString::number(lastSmsId());
    QCOMPARE(TPagedListView::hiddenValue(w.ListView1->row(0), "smsid"), newest);
    // The first row's text appears below without a click on the row.
    QCOMPARE(w.Memo1->toPlainText(), m_session->value("v_oa_sms a", "content", "smsid=" + newest));

    // The scope is an index of ComboBox2 and rows the number expected. 孙 finds the two receipts
    // sent in a batch by contact, PL0003 one message by its text, O'Neil a keyword with a quote,
    // 13822220 the two numbers of the file, and 没有的 nothing.
    const struct
    {
        const char* keyword;
        int scope;
        int rows;
    } searches[] = {{"孙", 2, 2}, {"PL0003", 0, 1}, {"O'Neil", 1, 1}, {"13822220", 2, 2}, {"没有的", 2, 0}};
    for (const auto& s : searches) {
        w.ComboBox2->setCurrentIndex(s.scope);
        w.Edit1->setText(QString::fromUtf8(s.keyword));
        QTest::keyClick(w.Edit1, Qt::Key_Return);
        // The keyword is the failure text, which tells the searches of the loop apart.
        QVERIFY2(w.ListView1->rowCount() == s.rows, s.keyword);
    }

    // Delete: the ticked messages leave the log and the list, after the question.
    w.Edit1->setText(QStringLiteral("138222"));
    w.SpeedButton3->click();
    // The two messages fileNumbers queued; checked before their rows are used.
    QCOMPARE(w.ListView1->rowCount(), 2);
    TPagedListView::setChecked(w.ListView1->row(0), true);
    TPagedListView::setChecked(w.ListView1->row(1), true);
    // No comes first, so the messages are still there for the second try, and their ticks have to
    // outlast the refusal.
    recorder.answerNext(ui::Answer::No);
    w.SpBtDelete->click();
    QCOMPARE(m_session->rows("oa_sms", "smsid", "mobile like '138222%'").size(), 2);
    recorder.answerNext(ui::Answer::Yes);
    w.SpBtDelete->click();
    QCOMPARE(w.ListView1->rowCount(), 0);
    QCOMPARE(m_session->rows("v_oa_sms a", "smsid", "mobile like '138222%'").size(), 0);
    // Each question had an answer laid down for it, so no deletion asked twice or unasked for.
    QCOMPARE(recorder.unexpectedQuestions(), 0);
}

void TestSmsWindows::messageLogOfAnOperator()
{
    // An operator sees only the messages he or she queued, even with a
    // quote in the name, and may delete nothing without the right.
    const int staff = addStaff(QStringLiteral("S02"), QStringLiteral("O'收款员"),
                               {QStringLiteral("0101102"), QStringLiteral("0101003")});
    // From here the server sees this staff member, and both the sending and the query below run
    // under that login.
    QVERIFY(m_session->login(staff, QString()));
    // Set by hand to the name just stored, so the client's operator name and the login agree.
    OperatorName = QStringLiteral("O'收款员");
    testsupport::MessageRecorder recorder;
    {
        // Queues the one message this operator can own; without it an empty list would not tell a
        // working restriction from a broken query.
        TForm_SM_Send1 send;
        send.show();
        send.RichEdit1->setPlainText(QStringLiteral("13966660001"));
        send.RichEdit2->setPlainText(QStringLiteral("自己的短信"));
        send.BitBtn4->click();
        QCOMPARE(recorder.lastText(), QStringLiteral("加入发送队列成功！"));
    }
    TForm_OA_Sms_Query1 w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // One row, although the log still holds the messages other cases queued as administrator.
    QCOMPARE(w.ListView1->rowCount(), 1);
    QCOMPARE(w.ListView1->row(0)->text(5), QStringLiteral("13966660001"));
    // Another scope must not lift the restriction to the operator's own messages.
    w.ComboBox2->setCurrentIndex(2);
    w.SpeedButton3->click();
    QCOMPARE(w.ListView1->rowCount(), 1);
    // Nothing is ticked, yet the answer is about the missing right: that is checked before the
    // selection.
    w.SpBtDelete->click();
    QVERIFY(recorder.lastText().contains(QStringLiteral("短信查询中添加【删除】权限")));
    QCOMPARE(m_session->rows("oa_sms", "smsid", "mobile='13966660001'").size(), 1);
    // Login and operator name are changed back together, as they were changed together above.
    QVERIFY(m_session->loginAsAdministrator());
    OperatorName = QStringLiteral("管理员");
}

// The windows need a full application object, which QTEST_MAIN creates, unlike the guiless
// variant.
QTEST_MAIN(TestSmsWindows)
#include "tst_sms_windows.moc"
