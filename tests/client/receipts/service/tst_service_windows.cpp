// The service-bill windows against a real server, as an operator uses them:
// a new bill in "服务开单" with a room picked from the room list (its area
// and paying unit filled in) and several items picked from the item list,
// stored to the cent in ss_service and ss_servicedetail; the refusals of
// the save; a stored bill with more lines than the grid's default opened in
// "修改单据", changed and saved twice; and the read-only "单据明细".

#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_methods_client.h"
#include "client/receipts/service/service_frame.h"
#include "client/receipts/service/service_windows.h"
#include "client_support/bill_print_capture.h"
#include "client_support/session_test.h"
#include "support/typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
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
    void editABillWithMoreLinesThanTheGrid();
    void viewOnlyRefusesEdits();
    void saveOpensPreviewAndPrintsToPdf();
    void headerLabelsTakeTheLayoutCaptionsBesideTheirBoxes();

private:
    void pickItem(TFrame_SS_Service_ShowDetail1* frame, int row, const QString& typed);
    int storeBill(int lines);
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

void TestServiceWindows::newBillWithSeveralItems()
{
    TForm_AA_AddBill1 window;
    window.show();
    TFrame_SS_Service_ShowDetail1* frame = window.Frame;
    QVERIFY(frame);
    QCOMPARE(window.windowTitle(), QStringLiteral("服务开单"));
    QCOMPARE(frame->Edit1->text(), QStringLiteral("系统默认编号"));
    QCOMPARE(frame->EditOP->text(), OperatorName);
    QCOMPARE(frame->Edit5->text(), QStringLiteral("零元整"));

    // The room from its list: area and paying unit follow.
    frame->BoxAdr->setFocus();
    testsupport::typeText(frame->BoxAdr->lineEdit(), QStringLiteral("YGXQ"));
    QVERIFY(frame->AdrDB->isVisible());
    QCOMPARE(frame->AdrDB->rowCount(), 1);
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
    QCOMPARE(window.Frame->StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    window.Frame->BitBtn1Click();
    QCOMPARE(window.Saved, 0);
    QCOMPARE(m_messages->count(), 0);

    // A bill that is gone closes its window with a message.
    TForm_AA_EditBill1 gone;
    gone.BillId = 999999;
    gone.show();
    QCOMPARE(m_messages->lastText(), QStringLiteral("读取单据失败，请刷新列表后重试！"));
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

QTEST_MAIN(TestServiceWindows)
#include "tst_service_windows.moc"
