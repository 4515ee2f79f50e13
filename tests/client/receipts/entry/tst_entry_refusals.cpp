// What receipt entry refuses, and what an operator's rights change in it,
// against a real server: the save right, the header
// fields behind their rights (also when a receipt is copied), the preview
// before a save or without the print right, the meter-rate column when the
// account set does not use it, and a receipt-book number that could not be
// read.

#include "../account_set_db.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client/widgets/date_box.h"
#include "client_support/read_only_look.h"
#include "client_support/session_test.h"
#include "entry_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <optional>

using receipts::col::Amount;
using receipts::col::Qty;

namespace {

// A staff member who is no administrator, holding exactly `rights`; the
// administrator's role and rights come back with the end of the scope.
class Rights
{
public:
    explicit Rights(const QString& rights) : m_role(OperatorRole), m_rights(OperatorRights)
    {
        OperatorRole = QStringLiteral("收款人");
        OperatorRights = rights;
    }
    ~Rights()
    {
        OperatorRole = m_role;
        OperatorRights = m_rights;
    }
    Rights(const Rights&) = delete;
    Rights& operator=(const Rights&) = delete;

private:
    QString m_role, m_rights;
};

const QString kCollector = QStringLiteral("李收款");

} // namespace

class TestEntryRefusals : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedSaves_data();
    void refusedSaves();
    void headerRights_data();
    void headerRights();
    void refusedPreviews_data();
    void refusedPreviews();
    void meterRateColumn_data();
    void meterRateColumn();
    void unreadBookNumberIsRefused();
    void failedSavesAreTold();
    void unreadReceiptIsNeitherShownNorSaved();
    void layoutModesAreForAdministrators();
    void listsBringTheirDefaults();

    void unfinishedDateIsNotSaved_data();
    void unfinishedDateIsNotSaved();

private:
    ReceiptEntryFrame* openEntry();

    std::unique_ptr<TForm_SS_Sale> m_form;
    QString m_department;
    int m_copyId = 0;
};

void TestEntryRefusals::initTestCase()
{
    if (!startSession())
        return;
    // The account-set settings as the main window's load leaves them.
    SaleAmountFormula = QStringLiteral("实用*单价");
    AmtPoint = 2;
    ShareDf = ShareSf = ShareDtf = true;
    DRate = true;
    EditMinus = false;
    BillCodeLimit = false;
    DefaultPrint = false;
    SmsSendType = 0;
    QCOMPARE(
        m_session->insertNumbered("aa_adr", "adrid", "1",
                                  "tablecode,name,namecode,acreage,fz_amt,gl_amt,d_curqty,d_rate,d_price",
                                  "'R101','A栋101','ad101',35.5,500,50,352,2,0.8"),
        QString());
    m_department = QStringLiteral("收费一部");

    // A receipt of another collector and department, for the copies.
    ReceiptEntryFrame* frame = openEntry();
    testsupport::pickRoom(frame, QStringLiteral("R101"));
    frame->BoxSKR->setEditText(kCollector);
    frame->BoxDepartment->setEditText(m_department);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    m_copyId = frame->BillId;
    QVERIFY(m_copyId > 0);
    QCOMPARE(m_session->value("ss_sale", "skrname", QStringLiteral("saleid=%1").arg(m_copyId)), kCollector);
}

void TestEntryRefusals::cleanupTestCase()
{
    m_form.reset();
    SessionTest::cleanupTestCase();
}

ReceiptEntryFrame* TestEntryRefusals::openEntry()
{
    return testsupport::newReceipt(m_form);
}

void TestEntryRefusals::refusedSaves_data()
{
    QTest::addColumn<QString>("rights");  // empty: the administrator
    QTest::addColumn<QString>("deposit"); // typed into 押金, empty: untouched
    QTest::addColumn<QString>("message");
    QTest::newRow("without the save right")
        << "0100611,0101504" << QString()
        << RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("新增"));
    QTest::newRow("a negative total") << QString() << "-1000" << QStringLiteral("总金额不能为负！");
}

void TestEntryRefusals::refusedSaves()
{
    QFETCH(QString, rights);
    QFETCH(QString, deposit);
    std::optional<Rights> limited;
    if (!rights.isEmpty())
        limited.emplace(rights);
    const int before = m_session->rows("ss_sale", "saleid", "saleid>0").size();
    ReceiptEntryFrame* frame = openEntry();
    testsupport::pickRoom(frame, QStringLiteral("R101"));
    if (!deposit.isEmpty()) {
        frame->Edit2->selectAll();
        QTest::keyClicks(frame->Edit2, deposit);
        QVERIFY2(frame->Edit3->text().startsWith(u'-'), qPrintable(frame->Edit3->text()));
    }
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QTEST(m_messages->lastText(), "message");
    QCOMPARE(frame->BillId, 0);
    QVERIFY(frame->BitBtn1->isEnabled());
    QCOMPARE(m_session->rows("ss_sale", "saleid", "saleid>0").size(), before);
}

void TestEntryRefusals::unfinishedDateIsNotSaved_data()
{
    QTest::addColumn<bool>("edit");       // 修改单据 of the stored receipt, else a new one
    QTest::addColumn<bool>("tabFirst");   // the date left with Tab before the save is clicked
    QTest::newRow("new receipt, 保存 clicked") << false << false;
    QTest::newRow("new receipt, left with Tab") << false << true;
    QTest::newRow("修改单据, 保存 clicked") << true << false;
    QTest::newRow("修改单据, left with Tab") << true << true;
}

// 开单日期 showing 2026-12-28 and "2026-1" typed into it: no whole date,
// so the box keeps the text, names itself, and no save stores anything,
// neither a receipt dated 2026-01-28 nor one of the date shown before.
void TestEntryRefusals::unfinishedDateIsNotSaved()
{
    QFETCH(bool, edit);
    QFETCH(bool, tabFirst);
    const QString told = QStringLiteral("开单日期：") + widgets::kBadDateText;
    const QDate shown(2026, 12, 28);
    const QString stored =
        m_session->value("ss_sale", "billdate", QStringLiteral("saleid=%1").arg(m_copyId)).left(10);
    std::unique_ptr<TForm_SS_Sale_Edit1> editWindow;
    ReceiptEntryFrame* frame = nullptr;
    if (edit) {
        editWindow = std::make_unique<TForm_SS_Sale_Edit1>();
        editWindow->BillId = m_copyId;
        editWindow->BillType = 0;
        editWindow->show();
        frame = editWindow->ShowDetailFrame;
    } else {
        frame = openEntry();
        testsupport::pickRoom(frame, QStringLiteral("R101"));
    }
    QVERIFY(QTest::qWaitForWindowActive(frame->window()));
    frame->DateTimePicker1->setDate(shown);
    const int before = m_session->rows("ss_sale", "saleid", "saleid>0").size();
    frame->DateTimePicker1->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(frame->DateTimePicker1, QStringLiteral("2026-1"));
    if (tabFirst) {
        QTest::keyClick(frame->DateTimePicker1, Qt::Key_Tab);
        QVERIFY(frame->Edit1->hasFocus());
        QCOMPARE(m_messages->texts(), QStringList{told});
        QCOMPARE(frame->DateTimePicker1->text(), QStringLiteral("2026-1"));
        m_messages->clear();
    }
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages->texts(), QStringList{told}, 20000);
    QTest::qWait(50); // no second word once the click is done
    QCOMPARE(m_messages->texts(), QStringList{told});
    QVERIFY(frame->DateTimePicker1->hasFocus());
    QCOMPARE(frame->DateTimePicker1->text(), QStringLiteral("2026-1"));
    QCOMPARE(frame->DateTimePicker1->date(), shown);
    QCOMPARE(m_session->rows("ss_sale", "saleid", "saleid>0").size(), before);
    if (edit) {
        QVERIFY(editWindow->isVisible());
        QCOMPARE(editWindow->Saved, 0);
        QCOMPARE(m_session->value("ss_sale", "billdate", QStringLiteral("saleid=%1").arg(m_copyId)).left(10),
                 stored);
        editWindow->close();
    } else {
        QCOMPARE(frame->BillId, 0);
        QVERIFY(frame->BitBtn1->isEnabled());
    }
    m_messages->clear();
}

void TestEntryRefusals::headerRights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("collector");  // 0101504: 收款人 may be changed and is copied
    QTest::addColumn<bool>("department"); // 0101604: 部门
    QTest::addColumn<bool>("number");     // 0101804: 单据编号 may be typed
    QTest::newRow("none of the three") << "0100603" << false << false << false;
    QTest::newRow("collector") << "0100603,0101504" << true << false << false;
    QTest::newRow("department") << "0100603,0101604" << false << true << false;
    QTest::newRow("number") << "0100603,0101804" << false << false << true;
    QTest::newRow("all three") << "0100603,0101504,0101604,0101804" << true << true << true;
}

void TestEntryRefusals::headerRights()
{
    QFETCH(QString, rights);
    QFETCH(bool, collector);
    QFETCH(bool, department);
    QFETCH(bool, number);
    const QString operatorDept = OperatorDept;
    OperatorDept = QString();
    Rights limited(rights);
    ReceiptEntryFrame* frame = openEntry();
    QCOMPARE(frame->BoxSKR->isEnabled(), collector);
    QCOMPARE(frame->BoxDepartment->isEnabled(), department);
    QCOMPARE(frame->Edit1->isReadOnly(), !number);
    if (!number) // a number the operator may not type looks so
        QCOMPARE(testsupport::ReadOnlyLookFault(frame->Edit1), QString());
    QCOMPARE(frame->BoxSKR->currentText(), OperatorName);

    // 复制单据: the copy's collector and department only with their rights;
    // otherwise those of the new receipt stay.
    CopyBillId = m_copyId;
    SelBillType = 0;
    m_form->N1Click();
    frame = m_form->ShowDetailFrame;
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A栋101"));
    QCOMPARE(frame->BoxSKR->currentText(), collector ? kCollector : OperatorName);
    QCOMPARE(frame->BoxDepartment->currentText(), department ? m_department : QString());
    QCOMPARE(frame->BoxSKR->isEnabled(), collector);
    QCOMPARE(frame->BoxDepartment->isEnabled(), department);
    QCOMPARE(frame->Edit1->isReadOnly(), !number);
    QCOMPARE(m_messages->count(), 0);
    OperatorDept = operatorDept;
}

void TestEntryRefusals::refusedPreviews_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("message");
    QTest::newRow("without the print right, unsaved")
        << "0100603" << false << RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("打印"));
    QTest::newRow("without the print right, saved")
        << "0100603" << true << RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("打印"));
    QTest::newRow("not saved yet") << "0100603,0100611" << false << "请先保存新增后再打印预览！";
}

void TestEntryRefusals::refusedPreviews()
{
    QFETCH(QString, rights);
    QFETCH(bool, saved);
    Rights limited(rights);
    ReceiptEntryFrame* frame = openEntry();
    if (saved) {
        testsupport::pickRoom(frame, QStringLiteral("R101"));
        frame->CheckBox1->setChecked(false);
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QVERIFY(frame->BillId > 0);
    }
    QVERIFY(frame->BitBtn2->isVisible());
    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QTEST(m_messages->lastText(), "message");
}

void TestEntryRefusals::meterRateColumn_data()
{
    QTest::addColumn<bool>("rate");
    QTest::newRow("meter rate used") << true;
    QTest::newRow("meter rate not used") << false;
}

void TestEntryRefusals::meterRateColumn()
{
    QFETCH(bool, rate);
    DRate = rate;
    ReceiptEntryFrame* frame = openEntry();
    DRate = true;
    const int column = frame->layout().column(receipts::col::Rate);
    QVERIFY(column > 0);
    QCOMPARE(frame->StringGrid1->isColumnHidden(column), !rate);
    QVERIFY(!frame->StringGrid1->isColumnHidden(frame->layout().column(Amount)));
}

void TestEntryRefusals::unreadBookNumberIsRefused()
{
    // A collector limited to his own receipt books, while the server is
    // away: the number cannot be read, and the entry says so rather than
    // claiming his books are used up.
    Rights limited(QStringLiteral("0100603"));
    BillCodeLimit = true;
    testsupport::TestServer& server = m_session->server();
    server.stop();
    ReceiptEntryFrame* frame = openEntry();
    const QString shown = frame->Edit1->text();
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    const QStringList messages = m_messages->texts();
    const int billId = frame->BillId;
    QVERIFY(server.start());
    if (ServerPort != server.port()) {
        ServerPort = server.port();
        QVERIFY(ReconnectServer());
    }
    QCOMPARE(shown, receipts::kBookQueryFailedText);
    QCOMPARE(messages, QStringList{receipts::kBookQueryFailedText});
    QCOMPARE(billId, 0);

    // 新单 with the server back reads again: he has no book yet.
    m_messages->clear();
    frame = openEntry();
    QCOMPARE(frame->Edit1->text(), receipts::kBookUsedUpText);
    BillCodeLimit = false;
    QCOMPARE(m_messages->count(), 0);
}

void TestEntryRefusals::failedSavesAreTold()
{
    ReceiptEntryFrame* frame = openEntry();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    testsupport::pickRoom(frame, QStringLiteral("R101"));
    const int before = m_session->rows("ss_sale", "saleid", "saleid>0").size();

    // No connection: nothing left the client, the operator is told that
    // nothing was saved and why, and may save again.
    auto proxy = ServerProxy;
    ServerProxy.reset();
    frame->Edit16->setFocus();
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    ServerProxy = proxy;
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("保存新增失败！\r\n尚未连接服务器！")});
    QCOMPARE(frame->BillId, 0);
    QVERIFY(frame->BitBtn1->isEnabled());
    QVERIFY(frame->BoxAdr->hasFocus());
    QCOMPARE(frame->Edit1->text(), receipts::kDefaultCodeText);
    QVERIFY(RequestArray.isNull() && ReplyArray.isNull());
    m_messages->clear();

    // The server refuses a number in use: its own word, nothing stored.
    frame->Edit1->setText(m_session->value("ss_sale", "billcode", QStringLiteral("saleid=%1").arg(m_copyId)));
    frame->Edit16->setFocus();
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据编号已存在！")});
    QVERIFY(frame->BoxAdr->hasFocus());
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(m_session->rows("ss_sale", "saleid", "saleid>0").size(), before);
    m_messages->clear();

    frame->Edit1->setText(receipts::kDefaultCodeText);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(m_session->rows("ss_sale", "saleid", "saleid>0").size(), before + 1);
}

void TestEntryRefusals::unreadReceiptIsNeitherShownNorSaved()
{
    const int before = m_session->rows("ss_sale", "saleid", "saleid>0").size();
    // The edit window says so and closes, instead of an empty 修改单据: a
    // receipt deleted since the list was read is told as gone, a read that
    // failed as such.
    for (const int type : {receipts::kPartGridBill, receipts::kAllFeesBill}) {
        for (const bool gone : {true, false}) {
            std::unique_ptr<testsupport::TableAside> aside;
            if (!gone) {
                aside = std::make_unique<testsupport::TableAside>(*m_session, QStringLiteral("ss_sale"));
                QVERIFY2(aside->isAside(), qPrintable(aside->error()));
            }
            TForm_SS_Sale_Edit1 edit;
            edit.BillId = gone ? 999999 : m_copyId;
            edit.BillType = type;
            edit.show();
            QTRY_VERIFY_WITH_TIMEOUT(!edit.isVisible(), 30000);
            QCOMPARE(m_messages->texts(),
                     QStringList{gone ? QStringLiteral("单据不存在或已被删除！")
                                      : QStringLiteral("读取单据失败，请刷新列表后重试！")});
            QCOMPARE(edit.Saved, 0);
            m_messages->clear();
        }
    }
    // A frame that failed to read its receipt refuses to save over it.
    TFrame_SS_Sale_ShowDetail1 frame;
    frame.EditMode = 1;
    frame.BillId = 999999;
    frame.LoadComboItems();
    frame.InitBillGrid();
    frame.BoxAdr->setEditText(QStringLiteral("A栋101"));
    frame.BitBtn1Click();
    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("单据未能读取，不能保存！请关闭窗口后重新打开。")});
    QCOMPARE(m_session->rows("ss_sale", "saleid", "saleid>0").size(), before);

    // Any billtype but the part grid's opens the grid of every fee.
    TForm_SS_Sale_Edit1 other;
    other.BillId = m_copyId;
    other.BillType = 2;
    other.show();
    QVERIFY(other.ShowDetailFrame->feesInGrid());
    QCOMPARE(other.ShowDetailFrame->BoxAdr->currentText(), QStringLiteral("A栋101"));
    other.close();
}

void TestEntryRefusals::layoutModesAreForAdministrators()
{
    ReceiptEntryFrame* frame = openEntry();
    const QStringList shown = testsupport::shownItems(frame);
    {
        Rights limited(QStringLiteral("0100603,0100611"));
        frame->SpeedButton2Click();
        frame->SpeedButton3Click();
    }
    QCOMPARE(m_messages->texts(), (QStringList{AdminRefusedText, AdminRefusedText}));
    QCOMPARE(testsupport::shownItems(frame), shown);
    QVERIFY(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
}

void TestEntryRefusals::listsBringTheirDefaults()
{
    // A default payment way and a default remark, each with a name that
    // sorts before it: a new receipt starts with the flagged ones.
    const auto add = [](const char* table, const char* key, const char* values) {
        return ServerProxy
            ->AA_Insert1(connection::JsonArray{table, "name,namecode,defaultflag", values,
                                               QStringLiteral("%1<0").arg(key), "名称", key})
            .text(0);
    };
    QCOMPARE(add("aa_chargetype", "chargetypeid", "'A现金','AXJ',0"), QString());
    QCOMPARE(add("aa_chargetype", "chargetypeid", "'B转账','BZZ',1"), QString());
    QCOMPARE(add("aa_remark", "remarkid", "'A月结','AYJ',0"), QString());
    QCOMPARE(add("aa_remark", "remarkid", "'B押一付三','BYYFS',1"), QString());
    m_form.reset();
    ReceiptEntryFrame* frame = openEntry();
    QCOMPARE(frame->DefaultSkfs, QStringLiteral("B转账"));
    QCOMPARE(frame->DefaultRemark, QStringLiteral("B押一付三"));
    QCOMPARE(frame->BoxSKFS->currentText(), QStringLiteral("B转账"));
    QCOMPARE(frame->BoxRemark1->currentText(), QStringLiteral("B押一付三"));
    QVERIFY(frame->BoxSKFS->findText(QStringLiteral("A现金")) >= 0);

    // 刷新 puts the defaults back; the collector keeps what was typed.
    frame->BoxSKFS->setEditText(QStringLiteral("A现金"));
    frame->BoxRemark1->setEditText(QStringLiteral("手写"));
    frame->BoxSKR->setEditText(QStringLiteral("代收人"));
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QCOMPARE(frame->BoxSKFS->currentText(), QStringLiteral("B转账"));
    QCOMPARE(frame->BoxRemark1->currentText(), QStringLiteral("B押一付三"));
    QCOMPARE(frame->BoxSKR->currentText(), QStringLiteral("代收人"));
    QCOMPARE(frame->BoxSKFS->count(), m_session->rows("aa_chargetype", "name", "").size());
    QCOMPARE(m_messages->count(), 0);
}

QTEST_MAIN(TestEntryRefusals)
#include "tst_entry_refusals.moc"
