// The receipt-entry window inside the main window: opened by 单据录入, kept
// (minimised) when its close box is used, and reached by the other windows
// through 转入开单 and 复制单据.

#include "client/common/globals.h"
#include "client/connection/password_dialog.h"
#include "client/connection/server_methods_client.h"
#include "client/dialogs/login_dialog.h"
#include "client/mainwindow/main_form.h"
#include "client/receipts/entry/receipt_entry_commands.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client_support/read_only_look.h"
#include "client_support/session_test.h"
#include "support/when_shown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Drives the receipt-entry window through a real main window that initTestCase opens once and the
// cases share. Qt Test runs the slots in their declared order, and each case starts from what the
// earlier ones left: the text typed into Edit15 is kept through two cases and must be gone after
// the transfer, and the copied receipt uses the transferred room. A case moved or run alone may
// therefore lack its starting state. Cases reach the form through entryWindow(), and comparing its
// result with an earlier pointer shows that the window survived instead of being rebuilt.
class TestEntryMainWindow : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void opensWithTheMainWindow();
    void closeBoxOnlyMinimises();
    void hiddenCancelOnlyMinimises();
    void transferRoomFromReminder();
    void copyReceiptFromList();
    void operatorChangeStartsHisReceipt();
    void totalsOnlyShow();
    void altLetterPressesTheWindowsButton_data();
    void altLetterPressesTheWindowsButton();

private:
    TForm_SS_Sale* entryWindow() const;
};

void TestEntryMainWindow::initTestCase()
{
    if (!startSession())
        return;
    // The doubled quote is SQL escaping, so the stored name is C'201. A room name with an
    // apostrophe makes the transfer and the copy prove that they cope with one. The 800 in fz_amt
    // is the amount those cases expect back.
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,fz_amt",
                                       "'R201','C''201','c201',800"),
             QString());
    RegisterReceiptEntryWindows();
    if (!showMainWindow())
        return;
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// Runs after each case and each data row, so a case that expects a message must check it and clear
// m_messages before it ends.
void TestEntryMainWindow::cleanup()
{
    // No case shows a message box.
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    SessionTest::cleanup();
}

void TestEntryMainWindow::cleanupTestCase()
{
    // The main window goes first, with the entry window inside it, while the command is still
    // registered and the session still stands.
    m_main.reset();
    mainwindow::UnregisterCommandWindow(QStringLiteral("N19"));
    SessionTest::cleanupTestCase();
}

// Searches the MDI children afresh on each call and returns the first entry form, or nullptr when
// there is none. The form belongs to its subwindow, so callers must not delete it.
TForm_SS_Sale* TestEntryMainWindow::entryWindow() const
{
    for (QMdiSubWindow* child : m_main->childWindows())
        if (auto* form = qobject_cast<TForm_SS_Sale*>(child->widget()))
            return form;
    return nullptr;
}

void TestEntryMainWindow::opensWithTheMainWindow()
{
    m_main->N19Click();
    TForm_SS_Sale* form = entryWindow();
    QVERIFY(form);
    QVERIFY(form->ShowDetailFrame);
    // Read from the current subwindow, so this also checks that the entry window is the active
    // one.
    QCOMPARE(TForm_main::childCaption(m_main->MdiClient->currentSubWindow()), QStringLiteral("单据录入"));
    m_main->N19Click(); // a second 单据录入 brings the same window forward
    // Counted over all children because entryWindow() stops at the first match and would not
    // notice a second window.
    int windows = 0;
    for (QMdiSubWindow* child : m_main->childWindows())
        windows += qobject_cast<TForm_SS_Sale*>(child->widget()) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestEntryMainWindow::closeBoxOnlyMinimises()
{
    TForm_SS_Sale* form = entryWindow();
    QVERIFY(form);
    // A half-written receipt as a marker: it must survive here and in the next case, until the
    // transfer starts a new receipt.
    form->ShowDetailFrame->Edit15->setText(QStringLiteral("半张收据"));
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    QVERIFY(sub);
    // The form sits directly in its QMdiSubWindow, and close() on that sends the same close event
    // as the close box.
    sub->close();
    QCOMPARE(entryWindow(), form);
    QCOMPARE(form->ShowDetailFrame->Edit15->text(), QStringLiteral("半张收据"));
    m_main->N19Click();
    QCOMPARE(entryWindow(), form);
}

// 取消, hidden in 单据录入, pressed from code: the entry window is closed as
// by its close box (minimised, its receipt kept), not the main window.
void TestEntryMainWindow::hiddenCancelOnlyMinimises()
{
    TForm_SS_Sale* form = entryWindow();
    QVERIFY(form);
    for (ReceiptEntryFrame* frame : {static_cast<ReceiptEntryFrame*>(form->ShowDetailFrame),
                                     static_cast<ReceiptEntryFrame*>(form->HideDetailFrame)}) {
        // isHidden() asks whether the button itself was hidden. !isVisible() would also hold for a
        // button that is merely inside the layout not on show.
        QVERIFY(frame->BitBtn3->isHidden());
        frame->BitBtn3->click();
        QVERIFY(m_main->isVisible());
        QCOMPARE(entryWindow(), form);
        QVERIFY(form->parentWidget()->isMinimized());
        // Brings the window back before the second layout's turn. Left minimised, it would pass
        // the isMinimized() check whatever the second button did.
        m_main->N19Click();
    }
    QCOMPARE(form->ShowDetailFrame->Edit15->text(), QStringLiteral("半张收据"));
}

void TestEntryMainWindow::transferRoomFromReminder()
{
    // The room travels in this global, so it must be set before the menu call that uses it.
    TransferAdrName = QStringLiteral("C'201");
    m_main->ClickBillEntryMenuItem(1);
    TForm_SS_Sale* form = entryWindow();
    QVERIFY(form);
    QCOMPARE(form->ShowDetailFrame->BoxAdr->currentText(), QStringLiteral("C'201"));
    QCOMPARE(form->ShowDetailFrame->Edit4->text(), QStringLiteral("800"));
    // The marker text is gone: the transfer began a new receipt instead of filling the room into
    // the old one.
    QCOMPARE(form->ShowDetailFrame->Edit15->text(), QString());
}

void TestEntryMainWindow::copyReceiptFromList()
{
    TFrame_SS_Sale_ShowDetail1* frame = entryWindow()->ShowDetailFrame;
    // Added to the room's 800 from the transfer case, this gives the total of 820 checked on the
    // copy.
    frame->Edit12->setText(QStringLiteral("20"));
    frame->CheckBox1->setChecked(false); // no preview: this program folder has no templates
    frame->BitBtn1Click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    // The copy takes its source from these globals, set before the menu call. Afterwards the same
    // frame has BillId 0, so the copy is a new, unsaved receipt and not the stored one reopened.
    CopyBillId = frame->BillId;
    SelBillType = 0;
    m_main->ClickBillEntryMenuItem(0);
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("C'201"));
    QCOMPARE(frame->Edit12->text(), QStringLiteral("20"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("820"));
}

// 总金额 and 大写金额 under the grid of either layout are the frame's sums:
// they take no typing and look so, as 开单人 does; 大写金额 is written in
// 楷体, bold, 15 pixels high, under a grey caption, the total in red bold.
void TestEntryMainWindow::totalsOnlyShow()
{
    TForm_SS_Sale* form = entryWindow();
    QVERIFY(form);
    for (ReceiptEntryFrame* frame : {static_cast<ReceiptEntryFrame*>(form->ShowDetailFrame),
                                     static_cast<ReceiptEntryFrame*>(form->HideDetailFrame)}) {
        // Remembered before any switch, so that only a layout that was hidden is switched in, and
        // switched out again at the end of its turn. Later cases then find the layout they expect;
        // the Alt+S case needs ShowDetailFrame visible to give its widgets the focus.
        const bool shown = frame->isVisible();
        if (!shown)
            form->SpeedButton1Click(); // the other layout
        QVERIFY(frame->isVisible());
        for (QLineEdit* box : {frame->EditOP, frame->Edit3, frame->Edit5})
            QVERIFY2(testsupport::ReadOnlyLookFault(box).isEmpty(),
                     qPrintable(box->objectName() + QLatin1Char(' ') + testsupport::ReadOnlyLookFault(box)));
        const QFont capitals = frame->Edit5->font();
        QCOMPARE(capitals.family(), QStringLiteral("楷体"));
        QVERIFY(capitals.bold());
        QCOMPARE(capitals.pixelSize(), 15);
        auto* label6 = frame->findChild<QLabel*>(QStringLiteral("Label6"));
        QVERIFY(label6);
        QCOMPARE(label6->text(), QStringLiteral("大写金额："));
        QCOMPARE(label6->palette().color(QPalette::WindowText), QColor(128, 128, 128));
        QVERIFY(frame->Edit3->font().bold());
        QCOMPARE(frame->Edit3->palette().color(QPalette::Text), QColor(Qt::red));
        if (!shown)
            form->SpeedButton1Click();
    }
}

void TestEntryMainWindow::operatorChangeStartsHisReceipt()
{
    // Non-administrators number their receipts from their own books; this
    // collector has none.
    QCOMPARE(m_session->setSetting(21, QStringLiteral("1")), QString());
    using connection::JsonArray;
    // In the reply, text(0) is the error text, empty on success, and item 1 is the new staff id,
    // by which the login dialog's list is searched below.
    const JsonArray added = ServerProxy->AA_MutliTB(
        JsonArray{"0", "0", "1", "0"}, JsonArray{"0", "3", QString::number(OperatorId)},
        JsonArray{"aa_staff", "tablecode,name,type,loginflag", "'C31','收款员丙','收款人',1",
                  "tablecode='C31'", "编号", "staffid", "0"},
        JsonArray(), JsonArray{"xt_authoritydetail"}, JsonArray(), JsonArray(), JsonArray(), JsonArray(),
        JsonArray(), JsonArray());
    QVERIFY2(added.text(0).isEmpty(), qPrintable(added.text(0)));
    const int collector = added.toInt(1);
    TFrame_SS_Sale_ShowDetail1* frame = entryWindow()->ShowDetailFrame;
    QCOMPARE(frame->EditOP->text(), OperatorName);
    QCOMPARE(testsupport::ReadOnlyLookFault(frame->EditOP), QString());

    // Both dialog handlers are set up before the menu action is triggered, because the dialogs
    // appear while trigger() is still running.
    testsupport::whenShown<TForm_XT_UserLogin>([&](TForm_XT_UserLogin* dialog) {
        dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(collector));
        // The new staff row was stored without a password, so he logs in with an empty one. That
        // brings the message checked below and the password dialog.
        dialog->MaskEdit1->clear();
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    // His first login: the password he must set before he goes on.
    testsupport::whenShown<TForm_XT_UserChangePWD>([&](TForm_XT_UserChangePWD* dialog) {
        dialog->MaskEdit2->setText(QStringLiteral("丙的密码"));
        dialog->MaskEdit3->setText(QStringLiteral("丙的密码"));
        dialog->BitBtn1Click();
    });
    m_main->menuItem(QStringLiteral("N14"))->trigger();
    QCOMPARE(OperatorName, QStringLiteral("收款员丙"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("您的登录密码为空，请尽快修改密码！")});
    m_messages->clear();
    // Both layouts must follow the change of operator, including the one not on show, since the
    // user can switch to it at any time.
    for (ReceiptEntryFrame* shown : {static_cast<ReceiptEntryFrame*>(frame),
                                     static_cast<ReceiptEntryFrame*>(entryWindow()->HideDetailFrame)}) {
        QCOMPARE(shown->EditOP->text(), QStringLiteral("收款员丙"));
        QCOMPARE(shown->BoxSKR->currentText(), QStringLiteral("收款员丙"));
        QCOMPARE(shown->Edit1->text(), receipts::kBookUsedUpText);
    }
    // The administrator and the setting are put back for the cases that follow.
    QVERIFY(m_session->loginAsAdministrator());
    QCOMPARE(m_session->setSetting(21, QStringLiteral("0")), QString());
}

QTEST_MAIN(TestEntryMainWindow)
void TestEntryMainWindow::altLetterPressesTheWindowsButton_data()
{
    // Holds the object name of the widget that gets the focus, which the test looks up with
    // findChild().
    QTest::addColumn<QString>("focus");
    QTest::newRow("in a box") << "Edit15";
    QTest::newRow("in the grid") << "StringGrid1";
}

// 保存新增(&S) shares its letter with the main menu's 系统(&S): with the focus
// in the entry window, Alt+S saves.
void TestEntryMainWindow::altLetterPressesTheWindowsButton()
{
    QFETCH(QString, focus);
    m_main->N19Click();
    TForm_SS_Sale* form = entryWindow();
    QVERIFY(form);
    auto* target = form->ShowDetailFrame->findChild<QWidget*>(focus);
    QVERIFY(target);
    // A widget has the focus only in an active window, and activation may arrive late, hence the
    // wait after setFocus().
    m_main->activateWindow();
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Spies on the button itself, so that the test sees the shortcut reach it and not merely some
    // effect of a save.
    QSignalSpy saved(form->ShowDetailFrame->BitBtn1, &QAbstractButton::clicked);
    QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(saved.count(), 1);
    // No menu title is active, so the menu bar did not take the key as well.
    QVERIFY(!m_main->menuBar()->activeAction());
    QCOMPARE(m_messages->count(), 1); // the save's check of the empty receipt
    m_messages->clear();
}

#include "tst_entry_main_window.moc"
