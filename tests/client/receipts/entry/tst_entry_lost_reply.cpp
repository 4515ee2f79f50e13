// 保存新增 when the server dies right after storing the receipt, before its
// answer leaves: the operator is told that the outcome is unknown, the frame
// is locked until the outcome is known, and pressing 保存新增 again once the
// server is back stores nothing twice and shows the receipt's number; the
// frame also settles itself as soon as the server answers, and what the
// operator changes then is an edit of that receipt. A save while the server
// is down says that nothing was saved.

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/kept_writes.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client_support/bill_print_capture.h"
#include "client_support/server_restart.h"
#include "client_support/session_test.h"
#include "client_support/settled_told.h"
#include "entry_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

class TestEntryLostReply : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveAgainAfterTheServerDiedStoresOnce();
    void saveWhileTheServerIsDownStoresNothing();
    void everyActionOnce_data();
    void everyActionOnce();
    void correctedAfterTheServerDiedStoresOneReceipt();
    void settledWithoutTheEditRightIsHeld();
    void layoutSwitchSettledBeforeTheNext();
    void settledSaveQueuesItsMessage_data();
    void settledSaveQueuesItsMessage();
    void settledByItselfOpensNoPreview();
    void correctionTypedIsKeptAndNotPreviewed();
    void leavingTheProgramKeepsTheReceiptHeld();

private:
    // A read the server answers, after which the client settles what it
    // keeps; true once nothing waits.
    static bool settledNow()
    {
        serverAnswered();
        return connection::UnsettledWrites::instance().waiting() == 0;
    }
    int receipts() { return int(m_session->rows("ss_sale", "saleid", "saleid>0").size()); }
    QString remarkOf(int id)
    {
        return m_session->value("ss_sale", "remark", QStringLiteral("saleid=%1").arg(id));
    }
    QString codeOf(int id)
    {
        return m_session->value("ss_sale", "billcode", QStringLiteral("saleid=%1").arg(id));
    }
    // The frame's boxes and commands other than the save, as the operator finds them.
    static bool locked(ReceiptEntryFrame* frame)
    {
        return !frame->BoxRemark1->isEnabled() && !frame->BoxAdr->isEnabled() &&
               !frame->StringGrid1->isEnabled() && !frame->SpeedButton1->isEnabled() &&
               !frame->BitBtn4->isEnabled() && frame->BitBtn1->isEnabled();
    }
    // Saves through 保存 while the server dies after its commit: the outcome
    // unknown, the frame locked; the server is back when it returns.
    void loseTheAnswer(ReceiptEntryFrame* frame);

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
    m_form.reset();
    SessionTest::cleanupTestCase();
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
    QVERIFY(locked(frame));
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

void TestEntryLostReply::loseTheAnswer(ReceiptEntryFrame* frame)
{
    restartServer("write-after-commit");
    m_messages->clear();
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    m_messages->clear();
    QVERIFY(locked(frame));
    // Nothing the operator types reaches the receipt that waits.
    QTest::keyClicks(frame->BoxRemark1, QStringLiteral("x"));
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
}

enum class Action
{
    Save, // 保存新增 of a new receipt
    Edit, // 保存修改 of a stored one
};
enum class Then
{
    SameAgain,   // the operator presses the save again
    Corrected,   // the server answers, the remark is corrected and saved
    ToggledBack, // ... changed, saved, put back to the first and saved
    Later,       // ... the same action made again later
};
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Then)

void TestEntryLostReply::everyActionOnce_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Then>("then");
    QTest::newRow("save, the same press again") << Action::Save << Then::SameAgain;
    QTest::newRow("save, corrected") << Action::Save << Then::Corrected;
    QTest::newRow("save, toggled back") << Action::Save << Then::ToggledBack;
    QTest::newRow("save, again later") << Action::Save << Then::Later;
    QTest::newRow("edit, the same press again") << Action::Edit << Then::SameAgain;
    QTest::newRow("edit, corrected") << Action::Edit << Then::Corrected;
    QTest::newRow("edit, toggled back") << Action::Edit << Then::ToggledBack;
    QTest::newRow("edit, again later") << Action::Edit << Then::Later;
}

// Each way the operator goes on after a save whose answer was lost (it was
// committed) ends with every save he made carried out once and the frame
// showing what is stored.
void TestEntryLostReply::everyActionOnce()
{
    QFETCH(Action, action);
    QFETCH(Then, then);
    const QString first = QStringLiteral("首次");
    const QString other = QStringLiteral("改正");
    int id = 0;
    std::unique_ptr<TForm_SS_Sale_Edit1> edit;
    ReceiptEntryFrame* frame = nullptr;
    const auto openEdit = [&] {
        edit = std::make_unique<TForm_SS_Sale_Edit1>();
        edit->BillId = id;
        edit->BillType = receipts::kPartGridBill;
        edit->show();
        frame = edit->ShowDetailFrame;
        QCOMPARE(frame->BoxRemark1->currentText(), remarkOf(id));
    };
    // One save that the server answers.
    const auto save = [&](const QString& remark) {
        frame->BoxRemark1->setEditText(remark);
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    };
    if (action == Action::Edit) {
        frame = testsupport::newReceipt(m_form);
        testsupport::pickRoom(frame, QStringLiteral("R201"));
        save(QStringLiteral("原来"));
        id = frame->BillId;
        QVERIFY(id > 0);
        openEdit();
        frame->BoxRemark1->setEditText(first);
    } else {
        frame = testsupport::newReceipt(m_form);
        testsupport::pickRoom(frame, QStringLiteral("R201"));
        frame->BoxRemark1->setEditText(first);
    }
    const int before = receipts() - (action == Action::Edit ? 1 : 0);
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(receipts(), before + 1);

    if (then == Then::SameAgain) {
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    } else {
        // The window settles its save itself once the server answers again.
        if (action == Action::Edit)
            QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && !edit->isVisible(), 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && frame->BillId > 0 && !locked(frame), 30000);
        // Settled by itself: told, as the frame alone would not tell it.
        QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join('|')));
        m_messages->clear();
    }
    if (action == Action::Edit) {
        QCOMPARE(edit->Saved, 1);
        QVERIFY(!edit->isVisible());
    } else {
        id = frame->BillId;
        QVERIFY(id > 0);
        QCOMPARE(frame->Edit1->text(), codeOf(id));
        QCOMPARE(frame->BoxRemark1->currentText(), first);
    }
    QCOMPARE(remarkOf(id), first);

    QString stored = first;
    int expected = before + 1;
    switch (then) {
    case Then::SameAgain:
        break;
    case Then::Corrected:
    case Then::ToggledBack:
        if (action == Action::Edit)
            openEdit();
        save(other);
        stored = other;
        if (then == Then::ToggledBack) {
            if (action == Action::Edit)
                openEdit();
            save(first);
            stored = first;
        }
        break;
    case Then::Later:
        if (action == Action::Edit) {
            openEdit();
            save(first);
        } else {
            // A new receipt alike: a second one, with a number of its own.
            frame = testsupport::newReceipt(m_form);
            testsupport::pickRoom(frame, QStringLiteral("R201"));
            save(first);
            QVERIFY(frame->BillId > id);
            id = frame->BillId;
            ++expected;
        }
        break;
    }
    QCOMPARE(receipts(), expected);
    QCOMPARE(remarkOf(id), stored);
    if (action == Action::Edit) {
        QCOMPARE(edit->Saved, 1);
    } else {
        QCOMPARE(frame->BillId, id);
        QCOMPARE(frame->Edit1->text(), codeOf(id));
        QCOMPARE(frame->BoxRemark1->currentText(), stored);
    }
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
}

// Tried as an operator would: the server killed after the commit, the
// remark corrected once the frame shows the receipt, 保存: one receipt, with
// the corrected remark and its number shown.
void TestEntryLostReply::correctedAfterTheServerDiedStoresOneReceipt()
{
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    frame->BoxRemark1->setEditText(QStringLiteral("错的"));
    const int before = receipts();
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(frame->BitBtn1->text(), QStringLiteral("核对保存结果(&S)"));
    // The whole caption shows, not "核对保存结果(S" cut at the usual width.
    QTRY_VERIFY2(
        frame->BitBtn1->width() >= frame->BitBtn1->sizeHint().width(),
        qPrintable(
            QStringLiteral("%1 < %2").arg(frame->BitBtn1->width()).arg(frame->BitBtn1->sizeHint().width())));
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && frame->BillId > 0, 30000);
    // Settled by itself: told.
    QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join('|')));
    m_messages->clear();
    QVERIFY(!locked(frame));
    QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存修改(&S)"));
    frame->BoxRemark1->setEditText(QStringLiteral("对的"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(receipts(), before + 1);
    QCOMPARE(remarkOf(frame->BillId), QStringLiteral("对的"));
    QCOMPARE(frame->Edit1->text(), codeOf(frame->BillId));
    QVERIFY(!frame->Edit1->text().isEmpty());
}

// A collector who may issue receipts but not change them: the receipt
// settled after the lost answer is shown as stored and held, as after a
// save that was answered, instead of offering 保存修改 that the server
// would refuse him.
void TestEntryLostReply::settledWithoutTheEditRightIsHeld()
{
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    frame->BoxRemark1->setEditText(QStringLiteral("收款人的"));
    const QString role = OperatorRole;
    OperatorRole = QStringLiteral("收款人");
    OperatorRights = QStringLiteral("0100603,0100611");
    auto restore = qScopeGuard([role] {
        OperatorRole = role;
        OperatorRights.clear();
    });
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && frame->BillId > 0, 30000);
    QCOMPARE(remarkOf(frame->BillId), QStringLiteral("收款人的"));
    QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存新增(&S)"));
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(!frame->BoxRemark1->isEnabled());
    QCOMPARE(frame->BoxRemark1->currentText(), QStringLiteral("收款人的"));
    QVERIFY(frame->BitBtn4->isEnabled());
}

// The table layout switched while the server dies after storing it, then
// switched back: the lost choice is settled before the next one goes out,
// so that the choice stored is the one shown and nothing is left waiting.
void TestEntryLostReply::layoutSwitchSettledBeforeTheNext()
{
    testsupport::newReceipt(m_form);
    const bool shown = ListSample;
    const auto stored = [this] { return m_session->value("xt_accountset", "cfgvalues", "accountsetid=24"); };
    restartServer("write-after-commit");
    m_form->SpeedButton1Click();
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
    QCOMPARE(ListSample, !shown);
    QCOMPARE(stored(), QString::number(int(!shown)));
    m_form->SpeedButton1Click();
    QCOMPARE(ListSample, shown);
    QCOMPARE(stored(), QString::number(int(shown)));
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

void TestEntryLostReply::settledSaveQueuesItsMessage_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("phone");
    // The window hands its save to the client as it closes.
    QTest::newRow("window closed while waiting") << true << QStringLiteral("13900005501");
    // The window settles its own save at the operator's second press.
    QTest::newRow("saved again") << false << QStringLiteral("13900005502");
}

void TestEntryLostReply::settledSaveQueuesItsMessage()
{
    // A receipt stored with its answer lost sends the payer the message of
    // an answered save, once, however it is settled.
    QFETCH(bool, closed);
    QFETCH(QString, phone);
    SmsSendType = 1;
    SmsDefaultTemplet = 0;
    SmsTemplets[0] = QStringLiteral("您好，已收款<总金额>元。");
    SmsSignature = QStringLiteral("【物业】");
    const auto noMessages = qScopeGuard([] { SmsSendType = 0; });
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    frame->Edit16->setText(phone);
    const auto queued = [&] {
        return m_session->rows(QStringLiteral("v_oa_sms a"), QStringLiteral("referid"),
                               QStringLiteral("mobile='%1'").arg(phone));
    };
    const int before = receipts();

    restartServer("write-after-commit");
    m_messages->clear();
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    QTRY_VERIFY(!m_session->server().isRunning());
    if (closed)
        m_form.reset();
    restartServer(QByteArray());
    QCOMPARE(receipts(), before + 1);
    const QString id = m_session->value("ss_sale", "saleid", QStringLiteral("phone='%1'").arg(phone));
    QVERIFY(!id.isEmpty());
    QVERIFY(queued().isEmpty());

    if (!closed)
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(settledNow() && !queued().isEmpty(), 20000);
    // Whatever the notice set going has run by now: still one message.
    QVERIFY(settledNow());
    QCOMPARE(queued(), QList<QStringList>{QStringList{id}});
    QCOMPARE(receipts(), before + 1);
    m_messages->clear();
}

// 保存单据后直接打印预览 ticked, the answer lost: the frame settles itself
// once the server answers, while the operator may be typing in another
// window, and opens no preview over it; his own 打印预览 prints it.
void TestEntryLostReply::settledByItselfOpensNoPreview()
{
    int previews = 0;
    const testsupport::BillPrintCapture print(QStringLiteral("settled.pdf"),
                                              [&](report::Report&) { ++previews; });
    QVERIFY(print.isReady());
    PrintPreview = true;
    const auto noPreview = qScopeGuard([] { PrintPreview = false; });
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    frame->LoadComboItems();
    QVERIFY(frame->BoxPrintStyle->count() > 0);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    frame->CheckBox1->setChecked(true);
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && frame->BillId > 0, 30000);
    // Told by its message, and nothing opened.
    QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join('|')));
    m_messages->clear();
    QCOMPARE(previews, 0);

    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(previews, 1);
}

// A receipt settled after its answer was lost is shown open to a
// correction. A fee changed there is not the stored receipt: 打印预览 says
// so and prints nothing, and 新单 in the other layout leaves the correction
// as typed. Saved, it previews, and shown as stored again, the other
// layout's 新单 ends it.
void TestEntryLostReply::correctionTypedIsKeptAndNotPreviewed()
{
    int previews = 0;
    const testsupport::BillPrintCapture print(QStringLiteral("corrected.pdf"),
                                              [&](report::Report&) { ++previews; });
    QVERIFY(print.isReady());
    PrintPreview = true;
    const auto noPreview = qScopeGuard([] { PrintPreview = false; });
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    QVERIFY(!frame->isHidden());
    frame->LoadComboItems();
    QVERIFY(frame->BoxPrintStyle->count() > 0);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && frame->BillId > 0, 30000);
    QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join('|')));
    m_messages->clear();
    QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存修改(&S)"));
    const int id = frame->BillId;
    const QString where = QStringLiteral("saleid=%1").arg(id);
    QCOMPARE(m_session->value("ss_sale", "fz_amt", where).toDouble(), 600.0);

    frame->Edit4->setFocus();
    frame->Edit4->selectAll();
    QTest::keyClicks(frame->Edit4, QStringLiteral("650"));
    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据已修改，请先保存再打印预览！")});
    m_messages->clear();
    QCOMPARE(previews, 0);

    const auto newInTheOtherLayout = [this] {
        QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
        ReceiptEntryFrame* other = m_form->shownFrame();
        QTest::mouseClick(other->BitBtn4, Qt::LeftButton);
        QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
    };
    newInTheOtherLayout();
    QCOMPARE(m_form->shownFrame(), frame);
    QCOMPARE(frame->BillId, id);
    QCOMPARE(frame->Edit4->text(), QStringLiteral("650"));
    QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存修改(&S)"));

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(m_session->value("ss_sale", "fz_amt", where).toDouble(), 650.0);
    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(previews, 1);

    newInTheOtherLayout();
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存新增(&S)"));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// 退出系统 of the reconnect window while a save waits for its answer: the
// save is kept for the next login and the receipt stays as it went, held,
// never shown as a new receipt open to a second 保存新增.
void TestEntryLostReply::leavingTheProgramKeepsTheReceiptHeld()
{
    ReceiptEntryFrame* frame = testsupport::newReceipt(m_form);
    testsupport::pickRoom(frame, QStringLiteral("R201"));
    frame->BoxRemark1->setEditText(QStringLiteral("退出时的"));
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    connection::KeepUnsettledWhileAway(m_form.get());
    QCOMPARE(m_messages->count(), 1);
    m_messages->clear();
    QVERIFY(!frame->core().saveAction().unsettled());
    QCOMPARE(frame->BillId, 0);
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(!frame->BoxAdr->isEnabled());
    QVERIFY(!frame->BoxRemark1->isEnabled());
    QCOMPARE(frame->BoxRemark1->currentText(), QStringLiteral("退出时的"));
    // 新单 starts the next receipt.
    frame->BitBtn4Click();
    QVERIFY(frame->BitBtn1->isEnabled());
    QVERIFY(frame->BoxAdr->isEnabled());
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

QTEST_MAIN(TestEntryLostReply)
#include "tst_entry_lost_reply.moc"
