// The service-bill windows against a real server, as an operator uses them:
// a new bill in "服务开单" with a room picked from the room list (its area
// and paying unit filled in) and several items picked from the item list,
// stored to the cent in ss_service and ss_servicedetail; the refusals of
// the save; a stored bill with more lines than the grid's default opened in
// "修改单据", changed and saved twice; the read-only "单据明细"; the
// payment ways read again each time their list drops down; and a save whose
// answer was lost, settled with the request it sent.

#include "../account_set_db.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/kept_writes.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/receipts/lists/bill_conditions.h"
#include "client/receipts/service/service_frame.h"
#include "client/receipts/service/service_windows.h"
#include "client_support/bill_print_capture.h"
#include "client_support/read_only_look.h"
#include "client_support/session_test.h"
#include "client_support/settled_told.h"
#include "support/typing.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

using service::ServiceLine;

class TestServiceWindows : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newBillWithSeveralItems();
    void saveRefusals();
    void roomTypedOverAfterAPickIsRefused_data();
    void roomTypedOverAfterAPickIsRefused();
    void roomTypedOverAndSavedWithTheMouse_data();
    void roomTypedOverAndSavedWithTheMouse();
    void editABillWithMoreLinesThanTheGrid();
    void editReadBeforeAnotherIsRefused();
    void viewOnlyRefusesEdits();
    void saveOpensPreviewAndPrintsToPdf();
    void heldBillPrintsAsStoredNow();
    void headerLabelsTakeTheLayoutCaptionsBesideTheirBoxes();
    void typedCodeGetsItsDefaults();
    void billThatCannotBeReadIsNotOpened_data();
    void billThatCannotBeReadIsNotOpened();
    void saveFailuresAreToldApart();
    void keyboardFromTheDateToTheLastLine();
    void listsAndRefresh();
    void payWaysReadWhenTheListDrops();
    void lostAnswerStoresOneBill_data();
    void lostAnswerStoresOneBill();
    void leavingTheProgramKeepsTheBillHeld();
    void totalHeldToTheFen_data();
    void boxesTakeWhatTheirColumnsHold_data();
    void headerBoxesShowTheirWholeText_data();
    void headerBoxesShowTheirWholeText();
    void boxesTakeWhatTheirColumnsHold();
    void totalHeldToTheFen();
    void unreadAtTheFirstShowingIsTold_data();
    void unreadAtTheFirstShowingIsTold();
    void noLineRowSettingKeepsOne();
    void escapeClosesADropDownFirst_data();
    void escapeClosesADropDownFirst();
    void roomListKeepsUpAndTellsAFailure();
    void itemListTellsAFailure();
    void itemSearchesTheServerCannotAnswerAreToldOnce();
    void saveStoresTheSameBillHoweverItStarts_data();
    void saveStoresTheSameBillHoweverItStarts();

private:
    void pickItem(TFrame_SS_Service_ShowDetail1* frame, int row, const QString& typed);
    // Line 1's item box, clicked into as the operator does: true when it
    // has the keyboard then.
    static bool clickIntoItemBox(TFrame_SS_Service_ShowDetail1* frame);
    int storeBill(int lines);
    // Saves through 保存 while the server dies after its commit: the outcome
    // unknown, the frame locked; the server is back when it returns.
    void loseTheAnswer(TFrame_SS_Service_ShowDetail1* frame);
    // The new-bill window, active so that the focus and the keys reach it.
    std::unique_ptr<TForm_AA_AddBill1> openActive();
    int bills() { return int(m_session->rows("ss_service", "serviceid", "serviceid>0").size()); }
};

void TestServiceWindows::initTestCase()
{
    if (!startSession())
        return;
    ServiceAmountFormula = QStringLiteral("数量*单价");
    AmtPoint = 2;
    RowCnt = 6; // five lines
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage",
                                       "'R901','阳光小区8栋101','YGXQ',88.5"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2",
                                       "tablecode,name,linkman,phone,adr,useflag",
                                       "'C901','王五公司','王五','13900000001','阳光小区8栋101',0"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_goods", "goodsid", "6", "tablecode,name,unit_name,price,barcode",
                                       "'SV01','上门保洁','次',50,'6901'"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_goods", "goodsid", "6",
                                       "tablecode,name,unit_name,price,goodsmodal",
                                       "'SV02','空调清洗','台',33.35,'挂机'"),
             QString());
}

void TestServiceWindows::pickItem(TFrame_SS_Service_ShowDetail1* frame, int row, const QString& typed)
{
    frame->StringGrid1->setCurrentCell(row - 1, frame->columnOf(service::Code) - 1);
    QVERIFY(frame->BoxGoods->isVisible());
    frame->BoxGoods->setFocus();
    testsupport::typeText(frame->BoxGoods->lineEdit(), typed);
    QVERIFY(frame->GoodsDB->isVisible());
    QTest::keyClick(frame->BoxGoods->lineEdit(), Qt::Key_Return);
    QVERIFY(!frame->GoodsDB->isVisible());
}

bool TestServiceWindows::clickIntoItemBox(TFrame_SS_Service_ShowDetail1* frame)
{
    frame->StringGrid1->setCurrentCell(0, frame->columnOf(service::Code) - 1);
    QTest::mouseClick(frame->BoxGoods->lineEdit(), Qt::LeftButton);
    return frame->BoxGoods->hasFocus();
}

void TestServiceWindows::newBillWithSeveralItems()
{
    TForm_AA_AddBill1 window;
    window.show();
    TFrame_SS_Service_ShowDetail1* frame = window.Frame;
    QVERIFY(frame);
    QCOMPARE(window.windowTitle(), QStringLiteral("服务开单"));
    QCOMPARE(frame->Edit1->text(), QStringLiteral("系统默认编号"));
    QCOMPARE(frame->EditOP->text(), OperatorName);
    // 开单人 and both totals only show, and look so.
    for (QLineEdit* shown : {frame->EditOP, frame->Edit3, frame->Edit5})
        QVERIFY2(testsupport::ReadOnlyLookFault(shown).isEmpty(),
                 qPrintable(shown->objectName() + QLatin1Char(' ') + testsupport::ReadOnlyLookFault(shown)));
    QCOMPARE(frame->Edit5->text(), QStringLiteral("零元整"));

    // The room from its list: area and paying unit follow.
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("YGXQ"));
    QVERIFY(frame->AdrDB->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(frame->AdrDB->rowCount(), 1, 20000); // searched once the keys are taken
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("阳光小区8栋101"));
    QCOMPARE(frame->Edit17->text().toDouble(), 88.5);
    QCOMPARE(frame->Edit15->text(), QStringLiteral("王五公司"));
    QCOMPARE(frame->Edit7->text(), QStringLiteral("王五"));

    pickItem(frame, 1, QStringLiteral("SV01"));
    QCOMPARE(frame->cell(service::Name, 1), QStringLiteral("上门保洁"));
    QCOMPARE(frame->cell(service::Qty, 1), QStringLiteral("1"));
    QCOMPARE(frame->cell(service::Amount, 1), QStringLiteral("50.00"));
    pickItem(frame, 2, QStringLiteral("空调"));
    QCOMPARE(frame->cell(service::Code, 2), QStringLiteral("SV02"));
    // Three units of the second item, and a negative correction line typed by hand.
    frame->StringGrid1->item(1, frame->columnOf(service::Qty) - 1)->setText(QStringLiteral("3"));
    QCOMPARE(frame->cell(service::Amount, 2), QStringLiteral("100.05"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("150.05"));
    QCOMPARE(frame->Edit5->text(), QStringLiteral("壹佰伍拾元零伍分"));

    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(frame->BillId > 0);
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(frame->Edit1->text() != QStringLiteral("系统默认编号") && !frame->Edit1->text().isEmpty());
    const QString where = QStringLiteral("serviceid=%1").arg(frame->BillId);
    const auto master = m_session->rows(
        "ss_service", "adrname,acreage,companyname,linkman,totalamt,cnamt,y1,s1,b1,opname,billcode", where);
    QCOMPARE(master.size(), 1);
    QCOMPARE(master[0][0], QStringLiteral("阳光小区8栋101"));
    QCOMPARE(master[0][1].toDouble(), 88.5);
    QCOMPARE(master[0][2], QStringLiteral("王五公司"));
    QCOMPARE(master[0][4].toDouble(), 150.05);
    QCOMPARE(master[0][5], QStringLiteral("壹佰伍拾元零伍分"));
    QCOMPARE((QStringList{master[0][6], master[0][7], master[0][8]}), (QStringList{"0", "5", "1"}));
    QCOMPARE(master[0][9], OperatorName);
    QCOMPARE(master[0][10], frame->Edit1->text());
    const auto details = m_session->rows("ss_servicedetail", "tablecode,qty,price,amt,barcode,goodsmodal",
                                         where, "servicedetailid asc");
    QCOMPARE(details.size(), 2);
    QCOMPARE(details[0][0], QStringLiteral("SV01"));
    QCOMPARE(details[0][3].toDouble(), 50.0);
    QCOMPARE(details[0][4], QStringLiteral("6901"));
    QCOMPARE(details[1][1].toDouble(), 3.0);
    QCOMPARE(details[1][2].toDouble(), 33.35);
    QCOMPARE(details[1][3].toDouble(), 100.05);
    QCOMPARE(details[1][5], QStringLiteral("挂机"));

    // 新单 starts over.
    frame->BitBtn4->click();
    QCOMPARE(frame->BillId, 0);
    QVERIFY(frame->BitBtn1->isEnabled());
    QCOMPARE(frame->cell(service::Code, 1), QString());
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
}

void TestServiceWindows::saveRefusals()
{
    TForm_AA_AddBill1 window;
    window.show();
    TFrame_SS_Service_ShowDetail1* frame = window.Frame;
    frame->BitBtn1->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("房间地址不能为空！"));
    frame->BoxAdr->setEditText(QStringLiteral("临时地址"));
    frame->BitBtn1->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("服务明细不能为空！"));
    frame->setCell(service::Code, 2, QStringLiteral("X1"));
    frame->setCell(service::Qty, 2, QStringLiteral("2"));
    frame->BitBtn1->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("第2行，单价不能为空！"));
    QCOMPARE(frame->StringGrid1->currentRow(), 1);
    QCOMPARE(frame->StringGrid1->currentColumn(), frame->columnOf(service::Price) - 1);
    QCOMPARE(frame->BillId, 0);
}

void TestServiceWindows::roomTypedOverAfterAPickIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    // Another room, and an address no room carries.
    QTest::newRow("another room") << QStringLiteral("阳光小区8栋102");
    QTest::newRow("no room") << QStringLiteral("临时地址");
}

void TestServiceWindows::roomTypedOverAfterAPickIsRefused()
{
    QFETCH(QString, typed);
    static bool inserted = false;
    if (!inserted) {
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage",
                                           "'R902','阳光小区8栋102','YGXQB',60"),
                 QString());
        inserted = true;
    }
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("阳光小区8栋101"));
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    QCOMPARE(frame->Edit15->text(), QStringLiteral("王五公司"));
    pickItem(frame, 1, QStringLiteral("SV01"));

    // The box typed over and saved before it is left (Alt+S in the box):
    // the payer and area are still the picked room's.
    frame->BoxAdr->setFocus();
    frame->BoxAdr->lineEdit()->selectAll();
    testsupport::typeText(frame->BoxAdr->lineEdit(), typed);
    QVERIFY(frame->AdrDB->isVisible());
    frame->BitBtn1->click();
    QCOMPARE(m_messages->lastText(),
             QStringLiteral(
                 "房间地址“%1”不是所填交款单位和房间面积的房间“阳光小区8栋101”，请从房间列表中重新选择房间！")
                 .arg(typed));
    QVERIFY(frame->BoxAdr->hasFocus());
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(m_session->rows("ss_service", "serviceid", "adrname='" + typed + "'").size(), 0);

    // Left, the box fills the bill from the room it names; an address no
    // room carries keeps nothing of the room picked before.
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Tab);
    QVERIFY(frame->AdrDB->isVisible()); // Tab leaves the list as it is
    QCOMPARE(frame->BoxAdr->currentText(), typed);
    QCOMPARE(frame->Edit15->text(), QString());
    QCOMPARE(frame->Edit17->text().toDouble(), typed == QStringLiteral("临时地址") ? 0.0 : 60.0);

    // Picked again, it saves under the room its data came from.
    frame->BoxAdr->lineEdit()->selectAll();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("YGXQB"));
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("阳光小区8栋102"));
    QCOMPARE(frame->Edit15->text(), QString());
    QCOMPARE(frame->Edit17->text().toDouble(), 60.0);
    const int before = m_messages->texts().size();
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts().size(), before);
    QVERIFY(frame->BillId > 0);
    const auto master = m_session->rows("ss_service", "adrname,companyname,acreage",
                                        QStringLiteral("serviceid=%1").arg(frame->BillId));
    QCOMPARE(master.size(), 1);
    QCOMPARE(master[0][0], QStringLiteral("阳光小区8栋102"));
    QCOMPARE(master[0][1], QString());
    QCOMPARE(master[0][2].toDouble(), 60.0);
}

void TestServiceWindows::roomTypedOverAndSavedWithTheMouse_data()
{
    QTest::addColumn<bool>("edit"); // the stored bill in 修改单据, else a new one
    QTest::newRow("new") << false;
    QTest::newRow("edit") << true;
}

// The room typed over and 保存 pressed with the mouse, the caret still in the
// box: the press leaves the box, which takes the area and payer of the room
// typed, and the bill, whose lines are the operator's own, is saved at once
// with them (the rule of a room typed at the save).
void TestServiceWindows::roomTypedOverAndSavedWithTheMouse()
{
    QFETCH(bool, edit);
    if (m_session->rows("aa_adr", "adrid", "tablecode='R903'").isEmpty())
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage",
                                           "'R903','阳光小区9栋101','YGXQC',42"),
                 QString());
    std::unique_ptr<TForm_AA_AddBill1> window;
    std::unique_ptr<TForm_AA_EditBill1> editor;
    TFrame_SS_Service_ShowDetail1* frame = nullptr;
    int id = 0;
    if (edit) {
        id = storeBill(2);
        QVERIFY(id > 0);
        editor = std::make_unique<TForm_AA_EditBill1>();
        editor->BillId = id;
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        frame = editor->Frame;
    } else {
        window = openActive();
        frame = window->Frame;
        frame->BoxAdr->setFocus();
        testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("阳光小区8栋101"));
        QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
        pickItem(frame, 1, QStringLiteral("SV01"));
    }
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("阳光小区8栋101"));
    const int before = bills();

    frame->BoxAdr->setFocus();
    frame->BoxAdr->lineEdit()->selectAll();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("阳光小区9栋101"));
    QVERIFY(frame->BoxAdr->lineEdit()->hasFocus());
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    if (edit) {
        QTRY_VERIFY(!editor->isVisible());
        QCOMPARE(editor->Saved, 1);
    } else {
        id = frame->BillId;
        QVERIFY(id > 0);
    }
    QCOMPARE(bills(), before + (edit ? 0 : 1));
    const auto master =
        m_session->rows("ss_service", "adrname,companyname,acreage", QStringLiteral("serviceid=%1").arg(id));
    QCOMPARE(master.size(), 1);
    QCOMPARE(master[0][0], QStringLiteral("阳光小区9栋101"));
    QCOMPARE(master[0][1], QString());
    QCOMPARE(master[0][2].toDouble(), 42.0);
}

int TestServiceWindows::storeBill(int lineCount)
{
    service::ServiceHeader h;
    h.billDate = QDate(2026, 3, 5);
    h.adrname = QStringLiteral("阳光小区8栋101");
    h.acreage = QStringLiteral("88.5");
    QVector<ServiceLine> lines;
    for (int i = 1; i <= lineCount; ++i) {
        ServiceLine l;
        l[service::Code] = QStringLiteral("SV01");
        l[service::Name] = QStringLiteral("上门保洁%1").arg(i);
        l[service::Qty] = QString::number(i);
        l[service::Price] = QStringLiteral("10");
        l[service::Amount] = QString::number(i * 10);
        lines << l;
    }
    const service::BillTotal t = service::CalcBillTotal(lines);
    h.totalText = t.totalText;
    h.capitals = t.capitals;
    const receipts::EditBillRequest r =
        service::BuildServiceEditBill(0, service::BuildNewMaster(h, OperatorName), OperatorId, QString(),
                                      service::BuildLineParts(lines), {});
    const connection::JsonArray reply = ServerProxy->AA_EditBill(
        r.master, r.insertCounts, r.insertRows, r.updateCounts, r.updateRows, r.deleteCounts, r.deleteRows);
    if (!reply.text(0).isEmpty())
        qWarning() << reply.text(0);
    return reply.text(1).toInt();
}

void TestServiceWindows::editABillWithMoreLinesThanTheGrid()
{
    const int id = storeBill(7);
    QVERIFY(id > 0);
    const QString where = QStringLiteral("serviceid=%1").arg(id);
    for (int round = 1; round <= 2; ++round) {
        TForm_AA_EditBill1 window;
        window.BillId = id;
        window.show();
        TFrame_SS_Service_ShowDetail1* frame = window.Frame;
        QCOMPARE(window.windowTitle(), QStringLiteral("修改单据"));
        QCOMPARE(frame->Label25->text(), QStringLiteral("修改单据"));
        QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存修改(&S)"));
        QVERIFY(frame->BitBtn2->isHidden() && !frame->BitBtn3->isHidden());
        // Every stored line is shown, beyond the grid's five.
        QCOMPARE(frame->lineRows(), 7);
        QCOMPARE(frame->cell(service::Name, 7), QStringLiteral("上门保洁7"));
        // 280 as stored, then with the price the first round gave line 7.
        QCOMPARE(frame->Edit3->text(), QString::number(210 + 7 * (10 + round - 1)));
        frame->StringGrid1->item(6, frame->columnOf(service::Price) - 1)
            ->setText(QString::number(10 + round));
        frame->Edit16->setText(QStringLiteral("电话%1").arg(round));
        frame->BitBtn1->click();
        QCOMPARE(m_messages->texts(), QStringList());
        QCOMPARE(window.Saved, 1);
        QVERIFY(!window.isVisible());
        const auto details = m_session->rows("ss_servicedetail", "name,amt", where, "servicedetailid asc");
        QCOMPARE(details.size(), 7);
        QCOMPARE(details[6][0], QStringLiteral("上门保洁7"));
        QCOMPARE(details[6][1].toDouble(), 7.0 * (10 + round));
        QCOMPARE(m_session->value("ss_service", "totalamt", where).toDouble(), 210.0 + 7 * (10 + round));
        QCOMPARE(m_session->value("ss_service", "phone", where), QStringLiteral("电话%1").arg(round));
    }
}

// Two operators open one bill: the second to save is told, and the bill
// keeps the first one's save.
void TestServiceWindows::editReadBeforeAnotherIsRefused()
{
    const int id = storeBill(2);
    QVERIFY(id > 0);
    const QString where = QStringLiteral("serviceid=%1").arg(id);
    TForm_AA_EditBill1 first;
    first.BillId = id;
    first.show();
    TForm_AA_EditBill1 second;
    second.BillId = id;
    second.show();
    second.Frame->Edit16->setText(QStringLiteral("先存的电话"));
    second.Frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(second.Saved, 1);
    const auto saved = m_session->rows("ss_service", "*", where);

    first.Frame->Edit16->setText(QStringLiteral("后存的电话"));
    first.Frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据已被其他操作员修改，请重新打开后再改！")});
    QCOMPARE(first.Saved, 0);
    QVERIFY(first.isVisible());
    QCOMPARE(m_session->rows("ss_service", "*", where), saved);
    QCOMPARE(m_session->value("ss_service", "phone", where), QStringLiteral("先存的电话"));
}

void TestServiceWindows::viewOnlyRefusesEdits()
{
    const int id = storeBill(2);
    TForm_AA_EditBill1 window;
    window.BillId = id;
    window.ViewOnly = 1;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("单据明细"));
    QVERIFY(!window.Frame->BitBtn1->isEnabled());
    QVERIFY(!window.Frame->BoxAdr->isEnabled());
    // The rights that open them to an edit do not open a bill shown for reading.
    QVERIFY(!window.Frame->BoxSKR->isEnabled());
    QVERIFY(!window.Frame->BoxDepartment->isEnabled());
    QCOMPARE(window.Frame->StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    window.Frame->BitBtn1Click();
    QCOMPARE(window.Saved, 0);
    QCOMPARE(m_messages->count(), 0);

    // A bill that is gone closes its window, told as gone.
    TForm_AA_EditBill1 gone;
    gone.BillId = 999999;
    gone.show();
    QCOMPARE(m_messages->lastText(), QStringLiteral("单据不存在或已被删除！"));
    QTRY_VERIFY(!gone.isVisible());
    QCOMPARE(gone.Saved, 0);
}

void TestServiceWindows::saveOpensPreviewAndPrintsToPdf()
{
    QStringList shown; // the capital and the figure total of the previewed bill
    const testsupport::BillPrintCapture print(QStringLiteral("service.pdf"), [&](report::Report& report) {
        shown << report.preparedReport().page(0).textOf(QStringLiteral("TotalCN"))
              << report.preparedReport().page(0).textOf(QStringLiteral("TotalAmt"))
              << QFileInfo(report.fileName()).fileName();
    });
    QVERIFY(print.isReady());
    PrintPreview = true;

    TForm_AA_AddBill1 window;
    window.show();
    TFrame_SS_Service_ShowDetail1* frame = window.Frame;
    QVERIFY(frame->BoxPrintStyle->count() > 0);
    QCOMPARE(frame->BoxPrintStyle->currentText(), QStringLiteral("服务收费单"));
    // Preview before saving is refused.
    frame->BitBtn2->click();
    QCOMPARE(m_messages->lastText(), QStringLiteral("请先保存新增后再打印预览！"));
    QVERIFY(shown.isEmpty());
    m_messages->clear();

    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    pickItem(frame, 1, QStringLiteral("SV02"));
    frame->StringGrid1->item(0, frame->columnOf(service::Qty) - 1)->setText(QStringLiteral("2"));
    frame->CheckBox1->setChecked(true);
    frame->BitBtn1->click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], QStringLiteral("陆拾陆元柒角"));
    QVERIFY2(shown[1].contains(QStringLiteral("66.70")), qPrintable(shown[1]));
    QCOMPARE(shown[2], QStringLiteral("ss_service1.fr3"));

    PrintPreview = false;
    frame->BitBtn2->click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(print.pdfSize() > 0);
}

// A saved bill held on the screen whose room another operator has changed
// since: 打印预览 shows it again as stored, and prints what it shows.
void TestServiceWindows::heldBillPrintsAsStoredNow()
{
    QStringList printed; // RoomAddress of the previewed bill
    const testsupport::BillPrintCapture print(QStringLiteral("held.pdf"), [&](report::Report& report) {
        printed << report.preparedReport().page(0).textOf(QStringLiteral("RoomAddress"));
    });
    QVERIFY(print.isReady());
    PrintPreview = true;
    const auto noPreview = qScopeGuard([] { PrintPreview = false; });
    TForm_AA_AddBill1 window;
    window.show();
    TFrame_SS_Service_ShowDetail1* frame = window.Frame;
    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    pickItem(frame, 1, QStringLiteral("SV02"));
    frame->CheckBox1->setChecked(false);
    frame->BitBtn1->click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    QVERIFY(!frame->BitBtn1->isEnabled());
    {
        // Changed by another operator's workstation.
        testsupport::AccountSetDb db(*m_session);
        QVERIFY2(db.exec(QStringLiteral("update %1 set adrname='阳光小区8栋101（改）' where serviceid=%2")
                             .arg(db.table(QStringLiteral("ss_service")))
                             .arg(frame->BillId)),
                 qPrintable(db.error()));
    }
    frame->BitBtn2->click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("阳光小区8栋101（改）"));
    QCOMPARE(frame->cell(service::Code, 1), QStringLiteral("SV02"));
    QCOMPARE(printed.size(), 1);
    QVERIFY2(printed[0].contains(QStringLiteral("阳光小区8栋101（改）")), qPrintable(printed[0]));
    // Still the saved bill, held, in the window of new bills.
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(!frame->BoxAdr->isEnabled());
    QVERIFY(frame->BitBtn2->isVisible());
    QCOMPARE(frame->Label25->text(), QStringLiteral("服务开单"));
}

void TestServiceWindows::headerLabelsTakeTheLayoutCaptionsBesideTheirBoxes()
{
    const connection::JsonArray reply = ServerProxy->AA_Insert1(connection::JsonArray(
        {"xt_lvcfg",
         "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno",
         "'服务查询主表','companyname','承租单位（全称）',120,0,1,'交款单位',120,1", "lvcfgid<0", "",
         "lvcfgid"}));
    QCOMPARE(reply.text(0), QString());
    TForm_AA_AddBill1 window;
    window.show();
    TFrame_SS_Service_ShowDetail1* frame = window.Frame;
    auto* renamed = frame->findChild<QLabel*>(QStringLiteral("Label19"));
    QVERIFY(renamed);
    QCOMPARE(renamed->text(), QStringLiteral("承租单位（全称）："));
    // A caption the layout lacks keeps its own.
    QCOMPARE(frame->findChild<QLabel*>(QStringLiteral("Label18"))->text(), QStringLiteral("交款人："));

    // Every header label ends just left of its box and shows its whole caption, at any width.
    const struct
    {
        const char* label;
        QWidget* box;
    } pairs[] = {{"Label9", frame->BoxAdr}, {"Label19", frame->Edit15}, {"Label18", frame->Edit7},
                 {"Label4", frame->BoxSKR}, {"Label21", frame->Edit17}, {"Label16", frame->BoxRemark1},
                 {"Label5", frame->Edit3},  {"Label6", frame->Edit5}};
    for (const int width : {900, 1500}) {
        window.resize(width, window.height());
        QTRY_COMPARE(window.width(), width);
        QCoreApplication::processEvents();
        for (const auto& p : pairs) {
            auto* label = frame->findChild<QLabel*>(QString::fromLatin1(p.label));
            QVERIFY(label);
            const QRect l(label->mapTo(frame, QPoint(0, 0)), label->size());
            const QRect b(p.box->mapTo(frame, QPoint(0, 0)), p.box->size());
            const int advance = label->fontMetrics().horizontalAdvance(label->text());
            const int textRight = (label->alignment() & Qt::AlignRight)
                                      ? l.right() - label->contentsMargins().right()
                                      : l.left() + advance - 1;
            QVERIFY2(textRight < b.left() && b.left() - textRight <= 12,
                     qPrintable(QStringLiteral("%1 at %2, box at %3, window %4")
                                    .arg(p.label)
                                    .arg(textRight)
                                    .arg(b.left())
                                    .arg(width)));
            QVERIFY2(advance <= l.width(), p.label);
            QVERIFY2(qAbs(l.center().y() - b.center().y()) <= 3, p.label);
        }
    }
    window.close();
}

std::unique_ptr<TForm_AA_AddBill1> TestServiceWindows::openActive()
{
    auto window = std::make_unique<TForm_AA_AddBill1>();
    window->resize(1000, 700);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the service-bill window did not become active");
    return window;
}

void TestServiceWindows::typedCodeGetsItsDefaults()
{
    // A code typed without picking an item (the list shows, empty), left
    // with Tab in line 1 and with a click on another cell in line 2.
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    const int code = frame->columnOf(service::Code) - 1;
    frame->StringGrid1->setCurrentCell(0, code);
    QTest::mouseClick(frame->BoxGoods->lineEdit(), Qt::LeftButton);
    QVERIFY(frame->BoxGoods->hasFocus());
    // A click into the box's own text closes the list; the next key opens it.
    testsupport::typeText(frame->BoxGoods, QStringLiteral("ZZ"));
    QVERIFY(frame->GoodsDB->isVisible());
    QTest::mouseClick(frame->BoxGoods->lineEdit(), Qt::LeftButton);
    QVERIFY(!frame->GoodsDB->isVisible());
    testsupport::typeText(frame->BoxGoods, QStringLiteral("9"));
    QVERIFY(frame->GoodsDB->isVisible());
    QCOMPARE(frame->GoodsDB->rowCount(), 0);
    QTest::keyClick(frame->BoxGoods, Qt::Key_Tab);
    QVERIFY(!frame->BoxGoods->hasFocus());
    QCOMPARE(frame->cell(service::Code, 1), QStringLiteral("ZZ9"));
    QCOMPARE(frame->cell(service::Qty, 1), QStringLiteral("1"));
    QCOMPARE(frame->cell(service::Price, 1), QStringLiteral("0"));
    QCOMPARE(frame->cell(service::Amount, 1), QStringLiteral("0.00"));

    frame->StringGrid1->setCurrentCell(1, code);
    QVERIFY2(frame->BoxGoods->hasFocus(),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
    frame->setCell(service::Price, 2, QStringLiteral("12.5")); // a price typed before stays
    testsupport::typeText(frame->BoxGoods, QStringLiteral("ZZ8"));
    const QRect other = frame->StringGrid1->visualRect(
        frame->StringGrid1->model()->index(3, frame->columnOf(service::Name) - 1));
    QTest::mouseClick(frame->StringGrid1->viewport(), Qt::LeftButton, {}, other.center());
    QVERIFY(!frame->GoodsDB->isVisible());
    QCOMPARE(frame->CurRow, 4);
    QCOMPARE(frame->cell(service::Qty, 2), QStringLiteral("1"));
    QCOMPARE(frame->cell(service::Price, 2), QStringLiteral("12.5"));
    QCOMPARE(frame->cell(service::Amount, 2), QStringLiteral("12.50"));
    QCOMPARE(frame->cell(service::Qty, 4), QString()); // the row clicked into has no code
    QCOMPARE(frame->Edit3->text(), QStringLiteral("12.5"));

    // Both lines save as they show.
    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    frame->BitBtn1->click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const auto details =
        m_session->rows("ss_servicedetail", "tablecode,qty,price",
                        QStringLiteral("serviceid=%1").arg(frame->BillId), "servicedetailid asc");
    QCOMPARE(details.size(), 2);
    QCOMPARE(details[0][0], QStringLiteral("ZZ9"));
    QCOMPARE(details[1][1].toDouble(), 1.0);
    QCOMPARE(details[1][2].toDouble(), 12.5);
}

void TestServiceWindows::billThatCannotBeReadIsNotOpened_data()
{
    QTest::addColumn<QString>("table"); // set aside while the window opens; empty: the bill is deleted
    QTest::addColumn<QString>("told");
    QTest::newRow("lines unread") << "ss_servicedetail" << QStringLiteral("读取单据失败，请刷新列表后重试！");
    QTest::newRow("bill unread") << "ss_service" << QStringLiteral("读取单据失败，请刷新列表后重试！");
    QTest::newRow("deleted") << QString() << QStringLiteral("单据不存在或已被删除！");
}

// A bill whose master or lines cannot be read, or that another operator
// deleted since the list was read, is not opened: an empty grid's save
// would keep the stored lines beside new ones. A deleted bill is told as
// such, not as a read to try again.
void TestServiceWindows::billThatCannotBeReadIsNotOpened()
{
    QFETCH(QString, table);
    QFETCH(QString, told);
    const int id = storeBill(2);
    QVERIFY(id > 0);
    if (table.isEmpty())
        QCOMPARE(
            ServerProxy
                ->AA_NoPassDelBill(billlists::BillOpRequest(billlists::ActionDelete, 2, QString::number(id)))
                .text(0),
            QString());
    int result = 0;
    QStringList messages;
    {
        std::unique_ptr<testsupport::TableAside> aside;
        if (!table.isEmpty()) {
            aside = std::make_unique<testsupport::TableAside>(*m_session, table);
            QVERIFY2(aside->isAside(), qPrintable(aside->error()));
        }
        TForm_AA_EditBill1 window;
        window.BillId = id;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
        result = window.Saved;
        messages = m_messages->texts();
    }
    QCOMPARE(messages, QStringList{told});
    QCOMPARE(result, 0);
    QCOMPARE(
        m_session->rows("ss_servicedetail", "servicedetailid", QStringLiteral("serviceid=%1").arg(id)).size(),
        table.isEmpty() ? 0 : 2);
}

void TestServiceWindows::saveFailuresAreToldApart()
{
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    pickItem(frame, 1, QStringLiteral("SV01"));

    // A quantity that is no number: the grid has the keyboard on that cell.
    frame->setCell(service::Qty, 1, QStringLiteral("两"));
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("第1行，数量应为数字！")});
    QCOMPARE(frame->StringGrid1->currentRow(), 0);
    QCOMPARE(frame->StringGrid1->currentColumn(), frame->columnOf(service::Qty) - 1);
    QVERIFY(frame->StringGrid1->hasFocus());
    frame->setCell(service::Qty, 1, QStringLiteral("1"));
    m_messages->clear();

    // No connection: nothing left the client, the operator is told that
    // nothing was saved and why.
    auto proxy = ServerProxy;
    ServerProxy.reset();
    frame->BitBtn1->click();
    ServerProxy = proxy;
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("保存新增失败！\r\n尚未连接服务器！")});
    QCOMPARE(frame->BillId, 0);
    QVERIFY(frame->BitBtn1->isEnabled());
    QVERIFY(frame->BoxAdr->hasFocus());
    QVERIFY(RequestArray.isNull() && ReplyArray.isNull());
    m_messages->clear();

    // The server refuses a number in use: its word, focus on the room.
    const QString taken = m_session->value("ss_service", "billcode", "serviceid>0");
    QVERIFY(!taken.isEmpty());
    frame->Edit1->setText(taken);
    frame->Edit16->setFocus();
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据编号已存在！")});
    QVERIFY(frame->BoxAdr->hasFocus());
    QVERIFY(frame->BitBtn1->isEnabled());
    m_messages->clear();

    // Saved once the number is left to the server.
    frame->Edit1->setText(QStringLiteral("系统默认编号"));
    frame->BitBtn1->click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);

    // An edit whose connection is gone stays open, unsaved.
    TForm_AA_EditBill1 edit;
    edit.BillId = frame->BillId;
    edit.show();
    ServerProxy.reset();
    edit.Frame->BitBtn1->click();
    ServerProxy = proxy;
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("保存新增失败！\r\n尚未连接服务器！")});
    QVERIFY(edit.isVisible());
    QCOMPARE(edit.Frame->Saved, 0);
    edit.close();
}

void TestServiceWindows::keyboardFromTheDateToTheLastLine()
{
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("commitData called with an editor that does not belong to this view|editing failed")));
    // 条码 hidden by the layout of the lines.
    m_session->execLocal(QStringLiteral(
        "update g_config set colwidth=-1 where gridname='服务录入明细' and defaultcaption='条码'"));
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    QVERIFY(frame->StringGrid1->isColumnHidden(frame->columnOf(service::Barcode) - 1));
    auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

    frame->DateTimePicker1->setFocus();
    const QList<QWidget*> header{frame->Edit1,  frame->EditOP, frame->BoxAdr,        frame->Edit15,
                                 frame->Edit7,  frame->Edit16, frame->BoxSKR,        frame->BoxSKFS,
                                 frame->Edit17, frame->BoxFWR, frame->BoxDepartment, frame->BoxRemark1};
    for (QWidget* next : header) {
        enter();
        QVERIFY2(next->hasFocus(), qPrintable(next->objectName()));
    }
    // A collector the operator may not change is passed over.
    frame->BoxSKR->setEnabled(false);
    frame->Edit16->setFocus();
    enter();
    QVERIFY(frame->BoxSKFS->hasFocus());
    frame->BoxSKR->setEnabled(true);
    frame->BoxRemark1->setFocus();
    enter();
    QVERIFY(frame->BoxGoods->hasFocus());
    QCOMPARE(frame->CurCol, frame->columnOf(service::Code));
    QCOMPARE(frame->CurRow, 1);

    // Line 1: an item picked by Enter, then cell after cell, 条码 skipped.
    testsupport::typeText(frame->BoxGoods, QStringLiteral("SV01"));
    enter();
    QCOMPARE(frame->cell(service::Name, 1), QStringLiteral("上门保洁"));
    QCOMPARE(frame->CurCol, frame->columnOf(service::Name));
    enter();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Model));
    enter();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Unit));
    QVERIFY(frame->BoxUnit->hasFocus());
    frame->BoxUnit->lineEdit()->selectAll();
    testsupport::typeText(frame->BoxUnit, QStringLiteral("小时"));
    QCOMPARE(frame->cell(service::Unit, 1), QStringLiteral("小时"));
    enter();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Qty));
    // The quantity typed into the grid's own editor, the amount following.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    QCOMPARE(frame->cell(service::Qty, 1), QStringLiteral("2"));
    QCOMPARE(frame->cell(service::Amount, 1), QStringLiteral("100.00"));
    enter();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Price));
    // The editor the move closed is not closed again from the event queue,
    // once deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Price));
    enter();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Amount));
    enter();
    QCOMPARE(frame->CurCol, frame->columnOf(service::Remark));
    QVERIFY(frame->BoxRemark2->hasFocus());
    testsupport::typeText(frame->BoxRemark2, QStringLiteral("上午"));
    QCOMPARE(frame->cell(service::Remark, 1), QStringLiteral("上午"));
    enter();
    QCOMPARE(frame->CurRow, 2);
    QCOMPARE(frame->CurCol, frame->columnOf(service::Code));
    QVERIFY(frame->BoxGoods->hasFocus());
    QCOMPARE(frame->Edit3->text(), QStringLiteral("100"));

    // The last line's last cell: nothing moves, the remark box keeps the keys.
    const int last = frame->lineRows();
    frame->StringGrid1->setCurrentCell(last - 1, frame->columnOf(service::Remark) - 1);
    QVERIFY(frame->BoxRemark2->hasFocus());
    enter();
    QCOMPARE(frame->CurRow, last);
    QCOMPARE(frame->CurCol, frame->columnOf(service::Remark));
    QVERIFY(frame->BoxRemark2->hasFocus());

    // "清空当前行数据" from the menu of a cell editor.
    frame->StringGrid1->setCurrentCell(0, frame->columnOf(service::Unit) - 1);
    QVERIFY(frame->BoxUnit->isVisible());
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(5, 5),
                                frame->BoxUnit->lineEdit()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(frame->BoxUnit->lineEdit(), &menuAsked);
    QTRY_VERIFY(frame->PopupMenu2->isVisible());
    frame->PopupMenu2->actions().constFirst()->trigger();
    frame->PopupMenu2->close();
    QCOMPARE(frame->cell(service::Code, 1), QString());
    QCOMPARE(frame->cell(service::Remark, 1), QString());
    QCOMPARE(frame->BoxUnit->currentText(), QString());
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));

    m_session->execLocal(
        QStringLiteral("update g_config set colwidth=defaultwidth where gridname='服务录入明细'"));
}

void TestServiceWindows::listsAndRefresh()
{
    // A staff member both collector and service person, one only an
    // administrator, and a department, a remark and a unit of this test.
    const auto staff = [](const char* code, const char* name, const char* type) {
        return ServerProxy->AA_MutliTB(
            connection::JsonArray{"0", "0", "1", "1"}, connection::JsonArray{"0", "3", FormatInt(OperatorId)},
            connection::JsonArray{"aa_staff", "tablecode,name,type",
                                  QStringLiteral("'%1','%2','%3'").arg(code, name, type),
                                  QStringLiteral("tablecode='%1'").arg(code), "编号", "staffid", "0"},
            connection::JsonArray(), connection::JsonArray{"xt_authoritydetail"}, connection::JsonArray{"1"},
            connection::JsonArray{"tablecode", "'0102202'", "authoritydetailid=0", "", "authoritydetailid"},
            connection::JsonArray(), connection::JsonArray(), connection::JsonArray(),
            connection::JsonArray());
    };
    QCOMPARE(staff("S91", "赵服务", "收款人/服务人").text(0), QString());
    QCOMPARE(staff("S92", "钱管理", "管理员").text(0), QString());
    const auto dictionary = [](const char* table, const char* key, const QString& values) {
        return ServerProxy
            ->AA_Insert1(connection::JsonArray{table, "name,namecode", values,
                                               QStringLiteral("%1<0").arg(key), "名称", key})
            .text(0);
    };
    QCOMPARE(dictionary("aa_department", "departmentid", "'维修部','WXB'"), QString());
    QCOMPARE(dictionary("aa_remark", "remarkid", "'预约上门','YYSM'"), QString());
    QCOMPARE(dictionary("aa_unit", "unitid", "'平方米','PFM'"), QString());

    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    auto check = [&] {
        QCOMPARE(items(frame->BoxSKR).count(QStringLiteral("赵服务")), 1);
        QVERIFY(!items(frame->BoxSKR).contains(QStringLiteral("钱管理")));
        QCOMPARE(items(frame->BoxFWR).count(QStringLiteral("赵服务")), 1);
        QVERIFY(!items(frame->BoxFWR).contains(QStringLiteral("钱管理")));
        QCOMPARE(items(frame->BoxDepartment).count(QStringLiteral("维修部")), 1);
        QCOMPARE(items(frame->BoxRemark1).count(QStringLiteral("预约上门")), 1);
        QCOMPARE(items(frame->BoxRemark2), items(frame->BoxRemark1));
        QCOMPARE(items(frame->BoxUnit).count(QStringLiteral("平方米")), 1);
        for (QComboBox* box : {frame->BoxSKR, frame->BoxSKFS, frame->BoxFWR, frame->BoxDepartment,
                               frame->BoxRemark1, frame->BoxUnit})
            QCOMPARE(items(box).removeDuplicates(), 0);
    };
    check();

    // 刷新 keeps what the boxes show, typed or picked, and the lines.
    pickItem(frame, 1, QStringLiteral("SV01"));
    frame->StringGrid1->setCurrentCell(0, frame->columnOf(service::Remark) - 1);
    testsupport::typeText(frame->BoxRemark2, QStringLiteral("门口"));
    frame->StringGrid1->setCurrentCell(1, frame->columnOf(service::Remark) - 1);
    frame->BoxSKR->setEditText(QStringLiteral("临时收款人"));
    frame->BoxFWR->setEditText(QStringLiteral("赵服务"));
    frame->BoxRemark1->setEditText(QStringLiteral("手写备注"));
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    check();
    QCOMPARE(frame->BoxSKR->currentText(), QStringLiteral("临时收款人"));
    QCOMPARE(frame->BoxFWR->currentText(), QStringLiteral("赵服务"));
    QCOMPARE(frame->BoxRemark1->currentText(), QStringLiteral("手写备注"));
    QCOMPARE(frame->BoxDepartment->currentText(), OperatorDept);
    QCOMPARE(frame->cell(service::Remark, 1), QStringLiteral("门口"));
    QCOMPARE(frame->cell(service::Remark, 2), QString());
    QCOMPARE(frame->cell(service::Unit, 1), QStringLiteral("次"));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

void TestServiceWindows::payWaysReadWhenTheListDrops()
{
    // A payment way added while the bill is open is offered at the next drop-down.
    const auto window = openActive();
    QComboBox* box = window->Frame->BoxSKFS;
    QCOMPARE(box->findText(QStringLiteral("银行汇款")), -1);
    box->setEditText(QStringLiteral("手写方式"));
    const connection::JsonArray reply = ServerProxy->AA_Insert1(
        connection::JsonArray{QStringLiteral("aa_chargetype"), QStringLiteral("name,namecode,defaultflag"),
                              QStringLiteral("'银行汇款','YHHK',0"), QStringLiteral("chargetypeid<0"),
                              QStringLiteral("方式"), QStringLiteral("chargetypeid")});
    QCOMPARE(reply.text(0), QString());
    box->showPopup();
    QVERIFY(box->findText(QStringLiteral("银行汇款")) >= 0);
    box->hidePopup();
    QCOMPARE(box->currentText(), QStringLiteral("手写方式"));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// 保存新增 with the number left to the server, the server dying right after
// its commit: the frame is locked until the outcome is known and settles
// with the request it sent, pressed again or once the server answers; one
// bill, its number shown. A bill alike made later is a second one.
void TestServiceWindows::loseTheAnswer(TFrame_SS_Service_ShowDetail1* frame)
{
    // The client gives up on the lost answer sooner than an office's would.
    const int window = ShareDM1->ShareConn.resendWindowMs();
    ShareDM1->ShareConn.setResendWindowMs(1000);
    const auto resend = qScopeGuard([window] { ShareDM1->ShareConn.setResendWindowMs(window); });
    restartServer("write-after-commit");
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    m_messages->clear();
    QVERIFY(!frame->BoxAdr->isEnabled());
    QVERIFY(!frame->StringGrid1->isEnabled());
    QVERIFY(!frame->BitBtn4->isEnabled());
    QVERIFY(frame->BitBtn1->isEnabled());
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
}

void TestServiceWindows::lostAnswerStoresOneBill_data()
{
    QTest::addColumn<bool>("pressedAgain"); // else settled when the server answers
    QTest::addColumn<bool>("againLater");   // then a bill alike after 新单
    QTest::newRow("the same press again") << true << false;
    QTest::newRow("settled by itself") << false << false;
    QTest::newRow("a bill alike later") << false << true;
}

void TestServiceWindows::lostAnswerStoresOneBill()
{
    QFETCH(bool, pressedAgain);
    QFETCH(bool, againLater);
    TForm_AA_AddBill1 bill;
    bill.show();
    TFrame_SS_Service_ShowDetail1* frame = bill.Frame;
    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    pickItem(frame, 1, QStringLiteral("SV01"));
    const int before = bills();
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(bills(), before + 1);

    if (pressedAgain)
        frame->BitBtn1->click();
    else
        QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && frame->BillId > 0, 30000);
    // Settled by itself, it is told; pressed again, the frame shows it.
    if (pressedAgain)
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    else
        QTRY_VERIFY2(testsupport::toldDoneOnce(m_messages->texts()), qPrintable(m_messages->texts().join('|')));
    m_messages->clear();
    QCOMPARE(bills(), before + 1);
    QVERIFY(frame->BillId > 0);
    const QString code =
        m_session->value("ss_service", "billcode", QStringLiteral("serviceid=%1").arg(frame->BillId));
    QVERIFY(!code.isEmpty());
    QCOMPARE(frame->Edit1->text(), code);
    QVERIFY(frame->BitBtn4->isEnabled());
    if (againLater) {
        frame->BitBtn4->click();
        frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
        pickItem(frame, 1, QStringLiteral("SV01"));
        frame->BitBtn1->click();
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QCOMPARE(bills(), before + 2);
    }
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
}

// 退出系统 of the reconnect window while the save waits for its answer: the
// save is kept for the next login and the bill stays as it went, held.
void TestServiceWindows::leavingTheProgramKeepsTheBillHeld()
{
    TForm_AA_AddBill1 bill;
    bill.show();
    TFrame_SS_Service_ShowDetail1* frame = bill.Frame;
    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    pickItem(frame, 1, QStringLiteral("SV01"));
    loseTheAnswer(frame);
    if (QTest::currentTestFailed())
        return;
    connection::KeepUnsettledWhileAway(&bill);
    QCOMPARE(m_messages->count(), 1);
    m_messages->clear();
    QVERIFY(!frame->core().saveAction().unsettled());
    QCOMPARE(frame->BillId, 0);
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(!frame->BoxAdr->isEnabled());
    QCOMPARE(frame->cell(service::Code, 1), QStringLiteral("SV01"));
    frame->BitBtn4->click();
    QVERIFY(frame->BitBtn1->isEnabled());
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

void TestServiceWindows::totalHeldToTheFen_data()
{
    QTest::addColumn<int>("decimals");
    QTest::newRow("three decimals") << 3;
    QTest::newRow("four decimals") << 4;
}

// Two lines of 1.001 at three or four amount decimals: the bill stores and
// shows a total of 2, its capitals and digits saying the same sum.
void TestServiceWindows::totalHeldToTheFen()
{
    QFETCH(int, decimals);
    if (m_session->value("aa_goods", "goodsid", "tablecode='SV03'").isNull())
        QCOMPARE(m_session->insertNumbered("aa_goods", "goodsid", "6", "tablecode,name,unit_name,price",
                                           "'SV03','计量服务','次',1.001"),
                 QString());
    AmtPoint = decimals;
    auto restore = qScopeGuard([] { AmtPoint = 2; });
    auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("YGXQ"));
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    pickItem(frame, 1, QStringLiteral("SV03"));
    pickItem(frame, 2, QStringLiteral("SV03"));
    QCOMPARE(frame->cell(service::Amount, 1).toDouble(), 1.001);
    QCOMPARE(frame->Edit3->text(), QStringLiteral("2"));
    QCOMPARE(frame->Edit5->text(), QStringLiteral("贰元整"));
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(frame->BillId > 0);
    const auto master = m_session->rows("ss_service", "totalamt,cnamt,y1,j1,f1",
                                        QStringLiteral("serviceid=%1").arg(frame->BillId));
    QCOMPARE(master.size(), 1);
    QCOMPARE(master[0][0].toDouble(), 2.0);
    QCOMPARE(master[0][1], QStringLiteral("贰元整"));
    QCOMPARE((QStringList{master[0][2], master[0][3], master[0][4]}), (QStringList{"2", "0", "0"}));
}

void TestServiceWindows::boxesTakeWhatTheirColumnsHold_data()
{
    QTest::addColumn<QString>("box"); // a box, or a line field's cell editor
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("holds");
    const std::pair<const char*, int> boxes[] = {
        {"Edit1", 50},    {"BoxAdr", 200}, {"Edit15", 100},    {"Edit7", 50},         {"Edit16", 100},
        {"BoxSKR", 100},  {"BoxSKFS", 50}, {"BoxFWR", 100},    {"BoxDepartment", 50}, {"BoxRemark1", 100},
        {"BoxGoods", 50}, {"BoxUnit", 50}, {"BoxRemark2", 100}};
    for (const auto& [box, holds] : boxes)
        QTest::newRow(box) << box << -1 << holds;
    QTest::newRow("名称 cell") << "" << int(service::Name) << 100;
    QTest::newRow("规格型号 cell") << "" << int(service::Model) << 100;
    QTest::newRow("条码 cell") << "" << int(service::Barcode) << 50;
}

void TestServiceWindows::boxesTakeWhatTheirColumnsHold()
{
    QFETCH(QString, box);
    QFETCH(int, field);
    QFETCH(int, holds);
    auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    QLineEdit* edit = nullptr;
    if (field < 0) {
        edit = frame->findChild<QLineEdit*>(box);
        if (!edit)
            if (auto* combo = frame->findChild<QComboBox*>(box))
                edit = combo->lineEdit();
    } else {
        const int column = frame->columnOf(field) - 1;
        QVERIFY(!frame->StringGrid1->isColumnHidden(column));
        frame->StringGrid1->setCurrentCell(0, column);
        frame->StringGrid1->editItem(frame->StringGrid1->item(0, column));
        edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }
    QVERIFY(edit);
    edit->clear();
    edit->insert(QString(holds + 20, u'长'));
    QCOMPARE(edit->text().size(), holds);
}

void TestServiceWindows::headerBoxesShowTheirWholeText_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("房间地址") << "BoxAdr"
                              << "阳光小区8栋101";
    QTest::newRow("收款人") << "BoxSKR"
                            << "收款员张三丰先生";
    QTest::newRow("业务部门") << "BoxDepartment"
                              << "第一物业管理部门";
}

// In the window as it opens, a room, collector or department of common
// length is shown whole, not cut off by a box sized to its empty contents.
void TestServiceWindows::headerBoxesShowTheirWholeText()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    auto window = openActive();
    auto* combo = window->Frame->findChild<QComboBox*>(box);
    QVERIFY(combo);
    combo->setEditText(text);
    QLineEdit* edit = combo->lineEdit();
    QVERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(text),
             qPrintable(QStringLiteral("%1 px for %2 px")
                            .arg(edit->width())
                            .arg(edit->fontMetrics().horizontalAdvance(text))));
}

// The room list of 服务开单 as receipt entry's: keys typed at 12 ms a key
// all count and Enter picks from the rooms of the whole text; Tab leaves
// the list as it is; a search that fails says so, the list left empty.
void TestServiceWindows::roomListKeepsUpAndTellsAFailure()
{
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    frame->BoxAdr->setFocus();
    QTRY_VERIFY(frame->BoxAdr->hasFocus());
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("R901"), Qt::NoModifier, 12);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("R901"));
    QTest::keyClick(frame->BoxAdr, Qt::Key_Return, Qt::NoModifier, 12);
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("阳光小区8栋101"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("王五公司"));
    QVERIFY(!frame->AdrDB->isVisible());

    frame->BoxAdr->setFocus();
    frame->BoxAdr->lineEdit()->selectAll();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("R90"));
    QTRY_VERIFY_WITH_TIMEOUT(frame->AdrDB->rowCount() > 0, 20000);
    QTest::keyClick(frame->BoxAdr, Qt::Key_Tab);
    QVERIFY(!frame->BoxAdr->hasFocus());
    QVERIFY(frame->AdrDB->isVisible());

    frame->BoxAdr->setFocus();
    QTest::keyClick(frame->BoxAdr, Qt::Key_End);
    m_session->server().stop();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_messages->texts(), QStringList{"查询失败！"}, 20000);
    QVERIFY(m_session->server().start());
    QVERIFY(m_session->loginAsAdministrator());
    m_messages->clear();
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("R901"));
    QVERIFY(frame->AdrDB->isVisible());
    QCOMPARE(frame->AdrDB->rowCount(), 0);
}

// An item search the server cannot answer says so, the list left empty,
// as the room search does: an empty list alone would say no item matches.
void TestServiceWindows::itemListTellsAFailure()
{
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    QVERIFY(clickIntoItemBox(frame));
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("aa_goods"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        testsupport::typeText(frame->BoxGoods, QStringLiteral("G"));
    }
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("数据库操作失败，请稍后重试！")});
    QVERIFY(frame->GoodsDB->isVisible());
    QCOMPARE(frame->GoodsDB->rowCount(), 0);
    testsupport::typeText(frame->BoxGoods, QStringLiteral("0"));
    QCOMPARE(m_messages->count(), 1);
}

// While the server cannot answer, the item search of every key typed into
// 编号 fails: that is told once, not at each key (a message box would take
// the keys that follow), and the keys all stay in the box. A search that
// succeeds again lets the next failure be told.
void TestServiceWindows::itemSearchesTheServerCannotAnswerAreToldOnce()
{
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    QVERIFY(clickIntoItemBox(frame));
    const auto serverBack = qScopeGuard([&] {
        if (!m_session->server().isRunning() && m_session->server().start())
            m_session->loginAsAdministrator();
    });
    m_session->server().stop();
    QTest::keyClicks(frame->BoxGoods, QStringLiteral("SV0"));
    QCOMPARE(frame->BoxGoods->currentText(), QStringLiteral("SV0"));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("查询失败！")});
    QVERIFY(frame->BoxGoods->hasFocus());
    QVERIFY(frame->GoodsDB->isVisible());
    QCOMPARE(frame->GoodsDB->rowCount(), 0);

    QVERIFY(m_session->server().start());
    QVERIFY(m_session->loginAsAdministrator());
    QTest::keyClicks(frame->BoxGoods, QStringLiteral("1"));
    QCOMPARE(frame->GoodsDB->rowCount(), 1);
    QCOMPARE(m_messages->count(), 1);

    m_session->server().stop();
    QTest::keyClick(frame->BoxGoods, Qt::Key_Backspace);
    QTest::keyClicks(frame->BoxGoods, QStringLiteral("2"));
    QCOMPARE(frame->BoxGoods->currentText(), QStringLiteral("SV02"));
    QCOMPARE(m_messages->texts(), (QStringList{QStringLiteral("查询失败！"), QStringLiteral("查询失败！")}));
    QCOMPARE(frame->cell(service::Code, 1), QStringLiteral("SV02"));
}

void TestServiceWindows::saveStoresTheSameBillHoweverItStarts_data()
{
    QTest::addColumn<QString>("box");   // being typed when the save starts
    QTest::addColumn<bool>("keyboard"); // Alt+S, else a click on 保存
    for (const bool keyboard : {true, false}) {
        const char* start = keyboard ? "Alt+S" : "click";
        QTest::addRow("item code, %s", start) << "BoxGoods" << keyboard;
        QTest::addRow("paying unit, %s", start) << "Edit15" << keyboard;
        QTest::addRow("area, %s", start) << "Edit17" << keyboard;
    }
}

// The caret still in a box, 保存 clicked or Alt+S pressed: a click takes the
// focus from the box first, and both store the bill as leaving the box
// makes it (a code that names no item given quantity 1 and price 0, the
// payer taking the paying unit's name, the area a number).
void TestServiceWindows::saveStoresTheSameBillHoweverItStarts()
{
    QFETCH(QString, box);
    QFETCH(bool, keyboard);
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("阳光小区8栋101"));
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    QCOMPARE(frame->Edit7->text(), QStringLiteral("王五"));
    QWidget* typed = nullptr;
    if (box == QLatin1String("BoxGoods")) {
        QVERIFY(clickIntoItemBox(frame));
        QTest::keyClicks(frame->BoxGoods, QStringLiteral("ZZ7"));
        typed = frame->BoxGoods;
    } else {
        pickItem(frame, 1, QStringLiteral("SV01"));
        typed = box == QLatin1String("Edit15") ? frame->Edit15 : frame->Edit17;
        typed->setFocus();
        QTRY_VERIFY(typed->hasFocus());
        if (typed == frame->Edit15)
            frame->Edit7->clear(); // the payer left empty
        QTest::keyClick(typed, Qt::Key_A, Qt::ControlModifier);
        testsupport::typeText(typed, box == QLatin1String("Edit15") ? QStringLiteral("李四公司")
                                                                    : QStringLiteral("大约"));
    }
    QVERIFY(typed->hasFocus());
    if (keyboard)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    else
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(frame->BillId > 0 || m_messages->count() > 0, 20000);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const QString where = QStringLiteral("serviceid=%1").arg(frame->BillId);
    const auto master = m_session->rows("ss_service", "companyname,linkman,acreage", where);
    QCOMPARE(master.size(), 1);
    const auto details =
        m_session->rows("ss_servicedetail", "tablecode,qty,price", where, "servicedetailid asc");
    QCOMPARE(details.size(), 1);
    if (box == QLatin1String("BoxGoods")) {
        QCOMPARE(details[0][0], QStringLiteral("ZZ7"));
        QCOMPARE(details[0][1].toDouble(), 1.0);
        QCOMPARE(details[0][2].toDouble(), 0.0);
    } else if (box == QLatin1String("Edit15")) {
        QCOMPARE(master[0][0], QStringLiteral("李四公司"));
        QCOMPARE(master[0][1], QStringLiteral("李四公司"));
    } else {
        QCOMPARE(master[0][2].toDouble(), 0.0);
    }
}

void TestServiceWindows::unreadAtTheFirstShowingIsTold_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("table"); // set aside while the window first shows
    QTest::addColumn<QString>("told");
    QTest::newRow("new bill, layout") << false << "xt_lvcfg" << receipts::LayoutUnreadText(false);
    QTest::newRow("new bill, lists") << false << "aa_remark" << receipts::kListsUnreadText;
    QTest::newRow("edit, layout") << true << "xt_lvcfg" << receipts::LayoutUnreadText(true);
    QTest::newRow("edit, lists") << true << "aa_remark" << receipts::kListsUnreadText;
}

// What the window cannot read when it first shows is told once; a new
// bill's 新单 reads the layout again, and no save goes out without it.
void TestServiceWindows::unreadAtTheFirstShowingIsTold()
{
    QFETCH(bool, edit);
    QFETCH(QString, table);
    QFETCH(QString, told);
    const int id = edit ? storeBill(2) : 0;
    QVERIFY(!edit || id > 0);
    const int before = bills();
    std::unique_ptr<TForm_AA_AddBill1> added;
    std::unique_ptr<TForm_AA_EditBill1> edited;
    TFrame_SS_Service_ShowDetail1* frame = nullptr;
    {
        testsupport::TableAside aside(*m_session, table);
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        if (edit) {
            edited = std::make_unique<TForm_AA_EditBill1>();
            edited->BillId = id;
            edited->show();
            frame = edited->Frame;
        } else {
            added = std::make_unique<TForm_AA_AddBill1>();
            added->show();
            frame = added->Frame;
        }
        QVERIFY(frame);
    }
    QCOMPARE(m_messages->texts(), QStringList{told});
    const bool layout = table == QLatin1String("xt_lvcfg");
    QCOMPARE(frame->layoutLoaded(), !layout);
    if (!layout)
        return;
    m_messages->clear();
    frame->BoxAdr->setEditText(QStringLiteral("阳光小区8栋101"));
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList{receipts::LayoutUnreadSaveText(edit)});
    QCOMPARE(bills(), before);
    if (edit)
        return;
    QTest::mouseClick(frame->BitBtn4, Qt::LeftButton);
    QVERIFY(frame->layoutLoaded());
    QVERIFY(frame->columnOf(service::Code) < frame->ColumnCount);
}

// A 明细行数 of 0 still gives one line, and a bill of it is saved.
void TestServiceWindows::noLineRowSettingKeepsOne()
{
    const int rows = RowCnt;
    RowCnt = 1;
    auto restore = qScopeGuard([&] { RowCnt = rows; });
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    QCOMPARE(frame->lineRows(), 1);
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("阳光小区8栋101"));
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    pickItem(frame, 1, QStringLiteral("SV01"));
    frame->BitBtn1->click();
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(frame->BillId > 0);
    QCOMPARE(m_session->rows("ss_servicedetail", "tablecode", QStringLiteral("serviceid=%1").arg(frame->BillId)),
             (QList<QStringList>{{"SV01"}}));
}

void TestServiceWindows::escapeClosesADropDownFirst_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::newRow("item list") << "GoodsDB";
    QTest::newRow("empty item list") << "GoodsDB, empty";
    QTest::newRow("room list") << "AdrDB";
    QTest::newRow("department list") << "BoxDepartment";
    QTest::newRow("cell editor") << "editor";
}

// Escape closes what is dropped down and leaves the bill typed; only an
// Escape with nothing dropped closes the window.
void TestServiceWindows::escapeClosesADropDownFirst()
{
    QFETCH(QString, dropped);
    const auto window = openActive();
    TFrame_SS_Service_ShowDetail1* frame = window->Frame;
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("阳光小区8栋101"));
    QTest::keyClick(frame->BoxAdr->lineEdit(), Qt::Key_Return);
    pickItem(frame, 1, QStringLiteral("SV01"));
    QWidget* keys = nullptr;
    std::function<bool()> open;
    if (dropped.startsWith(QLatin1String("GoodsDB"))) {
        frame->StringGrid1->setCurrentCell(1, frame->columnOf(service::Code) - 1);
        QVERIFY(frame->BoxGoods->isVisible());
        frame->BoxGoods->setFocus();
        testsupport::typeText(frame->BoxGoods->lineEdit(),
                              dropped.endsWith(QLatin1String("empty")) ? QStringLiteral("无此项目")
                                                                        : QStringLiteral("SV"));
        QVERIFY(frame->GoodsDB->isVisible());
        keys = frame->BoxGoods->lineEdit();
        open = [&] { return frame->GoodsDB->isVisible(); };
    } else if (dropped == QLatin1String("AdrDB")) {
        frame->BoxAdr->setFocus();
        frame->BoxAdr->lineEdit()->selectAll();
        testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("YGXQ"));
        QVERIFY(frame->AdrDB->isVisible());
        keys = frame->BoxAdr->lineEdit();
        open = [&] { return frame->AdrDB->isVisible(); };
    } else if (dropped == QLatin1String("editor")) {
        frame->StringGrid1->setFocus();
        frame->StringGrid1->setCurrentCell(0, frame->columnOf(service::Qty) - 1);
        frame->StringGrid1->editItem(frame->StringGrid1->item(0, frame->columnOf(service::Qty) - 1));
        QTRY_VERIFY(QApplication::focusWidget() &&
                    QApplication::focusWidget()->parentWidget() == frame->StringGrid1->viewport());
        keys = QApplication::focusWidget();
        open = [editor = QPointer<QWidget>(keys)] { return editor && editor->isVisible(); };
    } else {
        frame->BoxDepartment->addItem(QStringLiteral("维修一部")); // a list to drop
        frame->BoxDepartment->setFocus();
        frame->BoxDepartment->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        keys = QApplication::activePopupWidget();
        open = [] { return QApplication::activePopupWidget() != nullptr; };
    }
    QTest::keyClick(keys, Qt::Key_Escape);
    QTRY_VERIFY(!open());
    QVERIFY(window->isVisible());
    QCOMPARE(frame->cell(service::Code, 1), QStringLiteral("SV01"));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
}

QTEST_MAIN(TestServiceWindows)
#include "tst_service_windows.moc"
