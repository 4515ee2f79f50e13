// A receipt holds the data of one room, the room its box names, in either
// entry layout against a real server: a pick whose room or paying unit
// cannot be read, a room box typed over after a pick, a copy whose room
// cannot be read and a saved receipt leave nothing of another room or of an
// earlier read on the screen, and the save stores only what it shows.

#include "../account_set_db.h"
#include "client/common/globals.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "entry_steps.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace receipts;
using testsupport::cell;
using testsupport::pickRoom;
using testsupport::setCell;

class TestRoomOfReceipt : public testsupport::EntryBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void failedPickLeavesNoCharge_data();
    void failedPickLeavesNoCharge();
    void unreadPayerIsClearedAndTold_data();
    void unreadPayerIsClearedAndTold();
    void roomTypedOverIsFilledAgain_data();
    void roomTypedOverIsFilledAgain();
    void roomTypedOverAndSavedWithTheMouse_data();
    void roomTypedOverAndSavedWithTheMouse();
    void pressWhoseReleaseIsLostStopsNoLaterClick_data();
    void pressWhoseReleaseIsLostStopsNoLaterClick();
    void roomNoneHasKeepsWhatWasTyped_data();
    void roomNoneHasKeepsWhatWasTyped();
    void copyOfAnUnreadRoomStartsEmptyMeters_data();
    void copyOfAnUnreadRoomStartsEmptyMeters();
    void savedReceiptTakesNoChange_data();
    void savedReceiptTakesNoChange();

private:
    ReceiptEntryFrame* newReceipt(bool allFees);
    int receipts() { return int(m_session->rows("ss_sale", "saleid", "saleid>0").size()); }
    static void layouts();
};

void TestRoomOfReceipt::initTestCase()
{
    if (!startBench())
        return;
    ListSample = false;
    const QString fields = QStringLiteral(
        "tablecode,name,namecode,acreage,fz_amt,gl_amt,d_curqty,d_rate,d_price,s_curqty,s_price,"
        "gtdf_qty,gtdf_price");
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields,
                                       "'R101','A101','a101',35.5,500,50,352,2,0.8,1150,3.5,300,1"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields,
                                       "'R102','A102','a102',20,300,0,10,1,1,10,2,0,0"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2",
                                       "tablecode,name,linkman,phone,adr,useflag",
                                       "'C01','一号商行','王五','13800000000','A101',0"),
             QString());
    m_form = std::make_unique<TForm_SS_Sale>();
    m_form->resize(1000, 800);
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestRoomOfReceipt::cleanupTestCase()
{
    stopBench();
}

ReceiptEntryFrame* TestRoomOfReceipt::newReceipt(bool allFees)
{
    return testsupport::newReceiptIn(*m_form, allFees);
}

void TestRoomOfReceipt::layouts()
{
    QTest::addColumn<bool>("allFees");
    QTest::newRow("part grid") << false;
    QTest::newRow("all fees") << true;
}

void TestRoomOfReceipt::failedPickLeavesNoCharge_data()
{
    layouts();
}

// The pick of A102 fails with the server down after A101 was picked and
// charged: no row keeps an amount or a remark of A101, nor does the total.
void TestRoomOfReceipt::failedPickLeavesNoCharge()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R101"));
    setCell(frame, 1, col::Current, QStringLiteral("402"));
    setCell(frame, 1, col::Remark, QStringLiteral("前房备注"));
    QVERIFY(frame->Edit3->text() != QStringLiteral("0"));

    frame->BoxAdr->setEditText(QString());
    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("R102"));
    QVERIFY(frame->AdrDB->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000); // listed while the server runs
    QVERIFY(frame->AdrDB->rowCount() >= 1);
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [frame] { QTest::keyClick(frame->BoxAdr, Qt::Key_Return); }, &told);
    QCOMPARE(told, QStringList{"读取房间资料失败，请重新选择房间！"});

    QCOMPARE(frame->BoxAdr->currentText(), QString());
    const int amount = frame->layout().column(col::Amount);
    const int remark = frame->layout().column(col::Remark);
    for (int r = 1; r < frame->GridRowCount; ++r) {
        const QString a = frame->grid().cell(amount, r);
        QVERIFY2(a.isEmpty() || a.toDouble() == 0, qPrintable(frame->grid().cell(0, r) + ": " + a));
        QVERIFY2(frame->grid().cell(remark, r).isEmpty(), qPrintable(frame->grid().cell(0, r)));
    }
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
    QCOMPARE(frame->Edit15->text(), QString());
}

void TestRoomOfReceipt::unreadPayerIsClearedAndTold_data()
{
    layouts();
}

// A102 reads, its paying unit does not: the payer of A101 is not kept to be
// saved (and texted) with A102's receipt; the operator is told.
void TestRoomOfReceipt::unreadPayerIsClearedAndTold()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R101"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("一号商行"));
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("aa_company"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        frame->BoxAdr->setEditText(QString());
        pickRoom(frame, QStringLiteral("R102"));
    }
    QCOMPARE(m_messages->texts(), QStringList{kPayerUnreadText});
    m_messages->clear();
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A102"));
    QCOMPARE(frame->Edit15->text(), QString());
    QCOMPARE(frame->Edit7->text(), QString());
    QCOMPARE(frame->Edit16->text(), QString());
}

enum class Leave
{
    Tab,   // Tab to the next box
    Click, // a click into 联系电话
    Save,  // 保存 with the caret still in the box (Alt+S)
};
Q_DECLARE_METATYPE(Leave)

void TestRoomOfReceipt::roomTypedOverIsFilledAgain_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("lastReading"); // 电费1 上月计数 shown afterwards
    const QStringList none;
    const QStringList unknown{"房间资料中没有“B999”，原房间的读数、单价、费用和交款单位已清空！"};
    const QStringList refused{"房间地址“A102”不是所填费用的房间“A101”，请从房间列表中重新选择房间！"};
    for (const bool allFees : {false, true}) {
        const char* grid = allFees ? "all fees" : "part grid";
        QTest::addRow("%s: tab to another room", grid) << allFees << "A102" << Leave::Tab << none << "10";
        QTest::addRow("%s: click away from another room", grid)
            << allFees << "A102" << Leave::Click << none << "10";
        QTest::addRow("%s: tab from a name no room has", grid)
            << allFees << "B999" << Leave::Tab << unknown << "";
        QTest::addRow("%s: save in the box", grid) << allFees << "A102" << Leave::Save << refused << "352";
    }
}

// A101 picked, "A102" typed over it: the receipt is filled again from A102
// (readings, prices, payer), emptied for a name no room has, or its save
// refused while the box is not left; never saved with A101's data.
void TestRoomOfReceipt::roomTypedOverIsFilledAgain()
{
    QFETCH(bool, allFees);
    QFETCH(QString, typed);
    QFETCH(Leave, leave);
    QFETCH(QStringList, told);
    QFETCH(QString, lastReading);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R101"));
    QCOMPARE(cell(frame, 1, col::Last), QStringLiteral("352"));
    const int before = receipts();

    frame->BoxAdr->setFocus();
    frame->BoxAdr->lineEdit()->selectAll();
    QTest::keyClicks(frame->BoxAdr, typed);
    QCOMPARE(frame->BoxAdr->currentText(), typed);
    if (leave == Leave::Tab)
        QTest::keyClick(frame->BoxAdr, Qt::Key_Tab);
    else if (leave == Leave::Click)
        QTest::mouseClick(frame->Edit16, Qt::LeftButton);
    else
        frame->BitBtn1Click();
    QCOMPARE(m_messages->texts(), told);
    m_messages->clear();
    QCOMPARE(cell(frame, 1, col::Last), lastReading);
    if (leave == Leave::Save) {
        QCOMPARE(receipts(), before);
        return;
    }
    QCOMPARE(frame->BoxAdr->currentText(), typed);
    // A click elsewhere closes the list, and so does a room taken; Tab
    // from a name no room has leaves it as it is.
    QCOMPARE(frame->AdrDB->isVisible(), leave == Leave::Tab && typed == QStringLiteral("B999"));
    QCOMPARE(frame->Edit15->text(), QString()); // A102 has no paying unit, B999 is no room
    const QString rent = allFees ? cell(frame, frame->grid().rowOfItem(1), col::Price) : frame->Edit4->text();
    QCOMPARE(rent.toDouble(), typed == QStringLiteral("A102") ? 300.0 : 0.0);

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    const QString where = QStringLiteral("saleid=%1").arg(frame->BillId);
    QCOMPARE(m_session->value("ss_sale", "adrname", where), typed);
    QCOMPARE(m_session->value("ss_sale", "companyname", where), QString());
    const QString line = m_session->value("ss_saledetail", "lastqty", where + " and defaultname='电费1(度)'");
    QCOMPARE(line.toDouble(), lastReading.toDouble());
}

void TestRoomOfReceipt::roomTypedOverAndSavedWithTheMouse_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<bool>("edit"); // the stored receipt in 修改单据, else a new one
    for (const bool allFees : {false, true})
        for (const bool edit : {false, true})
            QTest::addRow("%s, %s", allFees ? "all fees" : "part grid", edit ? "edit" : "new")
                << allFees << edit;
}

// A101 picked, this month's reading and a fee typed, "A102" typed over the
// room and 保存 pressed with the mouse, the caret still in the box: the
// press leaves the box, which fills the receipt again from A102, and the
// click stores nothing, the receipt shown as filled (as Tab shows it) and
// the operator told so. The next click stores it as shown.
void TestRoomOfReceipt::roomTypedOverAndSavedWithTheMouse()
{
    QFETCH(bool, allFees);
    QFETCH(bool, edit);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    pickRoom(frame, QStringLiteral("R101"));
    std::unique_ptr<TForm_SS_Sale_Edit1> editor;
    QString where;
    if (edit) {
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QVERIFY(frame->BillId > 0);
        where = QStringLiteral("saleid=%1").arg(frame->BillId);
        editor = std::make_unique<TForm_SS_Sale_Edit1>();
        editor->BillId = frame->BillId;
        editor->BillType = frame->billType();
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        frame = editor->ShowDetailFrame;
        QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A101"));
    }
    const int before = receipts();
    const auto lines = [&] { return m_session->rows("ss_saledetail", "saledetailid", where); };
    const auto storedLines = edit ? lines() : decltype(lines())();
    setCell(frame, 1, col::Current, QStringLiteral("400"));
    if (allFees)
        setCell(frame, frame->grid().rowOfItem(2), col::Amount, QStringLiteral("88"));
    else
        frame->Edit6->setText(QStringLiteral("88"));

    frame->BoxAdr->setFocus();
    frame->BoxAdr->lineEdit()->selectAll();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("A102"));
    QVERIFY(frame->BoxAdr->hasFocus());
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{receipts::kRoomRefilledText.arg("A102")});
    m_messages->clear();
    QCOMPARE(receipts(), before);
    if (edit) {
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->Saved, 0);
        QCOMPARE(m_session->value("ss_sale", "adrname", where), QStringLiteral("A101"));
        QCOMPARE(lines(), storedLines);
        QCOMPARE(
            m_session->value("ss_saledetail", "curqty", where + " and defaultname='电费1(度)'").toDouble(),
            352.0);
    } else {
        QCOMPARE(frame->BillId, 0);
    }
    // Shown as A102's, the reading and the fee typed for A101 gone.
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A102"));
    QCOMPARE(cell(frame, 1, col::Last), QStringLiteral("10"));
    QVERIFY(cell(frame, 1, col::Current) != QStringLiteral("400"));
    const QString rent = allFees ? cell(frame, frame->grid().rowOfItem(1), col::Price) : frame->Edit4->text();
    QCOMPARE(rent.toDouble(), 300.0);

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    if (edit) {
        QTRY_VERIFY(!editor->isVisible());
        QCOMPARE(editor->Saved, 1);
    } else {
        QVERIFY(frame->BillId > 0);
        where = QStringLiteral("saleid=%1").arg(frame->BillId);
    }
    QCOMPARE(m_session->value("ss_sale", "adrname", where), QStringLiteral("A102"));
    QCOMPARE(m_session->value("ss_saledetail", "lastqty", where + " and defaultname='电费1(度)'").toDouble(),
             10.0);
}

void TestRoomOfReceipt::pressWhoseReleaseIsLostStopsNoLaterClick_data()
{
    layouts();
}

// "A102" typed over the room of a receipt and 保存 pressed while the room
// cannot be read: the box is emptied and the operator told, and the mouse
// is let go while the message is up, so that the button never sees the
// release. That press stops no later click: the next one saves, or says
// why it does not.
void TestRoomOfReceipt::pressWhoseReleaseIsLostStopsNoLaterClick()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    pickRoom(frame, QStringLiteral("R101"));
    frame->BoxAdr->setFocus();
    frame->BoxAdr->lineEdit()->selectAll();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("A102"));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->roomSearchDue(), 20000);
    const int before = receipts();

    // The message holds the window as a modal box does: the release made
    // meanwhile does not reach it.
    ui::MessageHandler recorder;
    recorder = ui::setMessageHandler([&recorder, frame](const ui::MessageRequest& request) {
        QWidget box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QTest::mouseRelease(frame->BitBtn1, Qt::LeftButton);
        box.hide();
        return recorder(request);
    });
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [frame] { QTest::mousePress(frame->BitBtn1, Qt::LeftButton); }, &told);
    ui::setMessageHandler(recorder);
    QCOMPARE(told, QStringList{kRoomUnreadText});
    QCOMPARE(frame->BoxAdr->currentText(), QString());

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{"房间地址不能为空！"});
    m_messages->clear();
    pickRoom(frame, QStringLiteral("R102"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(receipts(), before + 1);
    QVERIFY(frame->BillId > 0);
    QCOMPARE(m_session->value("ss_sale", "adrname", QStringLiteral("saleid=%1").arg(frame->BillId)),
             QStringLiteral("A102"));
}

void TestRoomOfReceipt::roomNoneHasKeepsWhatWasTyped_data()
{
    layouts();
}

// A new receipt no room filled: the fees and the payer typed first, then a
// name no room carries typed into the room box and left. Nothing of another
// room is on the screen to clear, so what the operator typed is kept, and
// saved.
void TestRoomOfReceipt::roomNoneHasKeepsWhatWasTyped()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    setCell(frame, 1, col::Current, QStringLiteral("120"));
    setCell(frame, 1, col::Price, QStringLiteral("2"));
    frame->Edit15->setText(QStringLiteral("临时商户"));

    frame->BoxAdr->setFocus();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("B998"));
    QTest::mouseClick(frame->Edit16, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("B998"));
    QCOMPARE(cell(frame, 1, col::Current), QStringLiteral("120"));
    QCOMPARE(cell(frame, 1, col::Price), QStringLiteral("2"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("临时商户"));

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    const QString where = QStringLiteral("saleid=%1").arg(frame->BillId);
    QCOMPARE(m_session->value("ss_sale", "adrname", where), QStringLiteral("B998"));
    QCOMPARE(m_session->value("ss_sale", "companyname", where), QStringLiteral("临时商户"));
    const QString line = m_session->value("ss_saledetail", "curqty", where + " and defaultname='电费1(度)'");
    QCOMPARE(line.toDouble(), 120.0);
}

void TestRoomOfReceipt::copyOfAnUnreadRoomStartsEmptyMeters_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<bool>("renamed"); // else its read fails
    for (const bool allFees : {false, true}) {
        const char* grid = allFees ? "all fees" : "part grid";
        QTest::addRow("%s: room renamed", grid) << allFees << true;
        QTest::addRow("%s: room unread", grid) << allFees << false;
    }
}

// A receipt of a room billed on since is copied when the room can no longer
// be read: its meters do not start from the copied 本月计数 (that would
// bill again what later receipts billed) but empty, and the operator is told.
void TestRoomOfReceipt::copyOfAnUnreadRoomStartsEmptyMeters()
{
    QFETCH(bool, allFees);
    QFETCH(bool, renamed);
    const QString code = QStringLiteral("C%1%2").arg(int(allFees)).arg(int(renamed));
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1",
                                       "tablecode,name,namecode,d_curqty,d_rate,d_price",
                                       QStringLiteral("'%1','%1室','%2',860,1,1").arg(code, code.toLower())),
             QString());
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, code);
    setCell(frame, 1, col::Current, QStringLiteral("900"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const int saved = frame->BillId;
    QVERIFY(saved > 0);
    if (renamed) {
        const QString id = m_session->value("aa_adr", "adrid", QStringLiteral("tablecode='%1'").arg(code));
        QCOMPARE(m_session->update("aa_adr", QStringLiteral("name='%1新'").arg(code), "adrid", id.toInt()),
                 QString());
    }

    CopyBillId = saved;
    SelBillType = allFees ? 1 : 0;
    {
        std::unique_ptr<testsupport::TableAside> aside;
        if (!renamed) {
            aside = std::make_unique<testsupport::TableAside>(*m_session, QStringLiteral("aa_adr"));
            QVERIFY2(aside->isAside(), qPrintable(aside->error()));
        }
        m_form->N1Click();
    }
    frame = m_form->shownFrame();
    QCOMPARE(frame->BoxAdr->currentText(), code + QStringLiteral("室"));
    QCOMPARE(m_messages->texts(),
             QStringList{
                 QStringLiteral("房间“%1室”的资料未能读取，抄表项目的读数已清空，请重新录入！").arg(code)});
    m_messages->clear();
    for (const QString& column : {col::Last, col::Current, col::Qty, col::Amount})
        QCOMPARE(cell(frame, 1, column), QString());
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
}

void TestRoomOfReceipt::savedReceiptTakesNoChange_data()
{
    layouts();
}

// After 保存新增 the frame shows what it stored and takes no change it
// would not save: the boxes and the grid take no typing until 新单.
void TestRoomOfReceipt::savedReceiptTakesNoChange()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R101"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    const QString where = QStringLiteral("saleid=%1").arg(frame->BillId);
    const QString total = frame->Edit3->text();
    QCOMPARE(QString::number(m_session->value("ss_sale", "totalamt", where).toDouble()),
             QString::number(total.toDouble()));

    QTest::keyClicks(frame->Edit15, QStringLiteral("x"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("一号商行"));
    const int amount = frame->layout().column(col::Amount);
    const int row = allFees ? frame->grid().rowOfItem(1) : 1; // 房租费, or 电费1
    frame->StringGrid1->setFocus();
    frame->StringGrid1->setCurrentCell(row - 1, amount);
    const QString shown = frame->grid().cell(amount, row);
    QTest::keyClicks(frame->StringGrid1, QStringLiteral("1"));
    QTest::keyClick(frame->StringGrid1, Qt::Key_Return);
    QCOMPARE(frame->grid().cell(amount, row), shown);
    QCOMPARE(frame->Edit3->text(), total);
    QVERIFY(!frame->BoxAdr->isEnabled());
    QVERIFY(!frame->BitBtn1->isEnabled());

    frame->BitBtn4Click(); // 新单
    QTest::keyClicks(frame->Edit15, QStringLiteral("y"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("y"));
    QVERIFY(frame->BoxAdr->isEnabled());
}

QTEST_MAIN(TestRoomOfReceipt)
#include "tst_room_of_receipt.moc"
