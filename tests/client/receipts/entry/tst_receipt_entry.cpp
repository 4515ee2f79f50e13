// Receipt entry against a real server: an operator picks a room, fills and
// edits the receipt, saves it, edits it again, copies it and issues one on
// a receipt-book number; the stored ss_sale and ss_saledetail rows must
// agree with what the window showed.

#include "../account_set_db.h"
#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/main_commands.h"
#include "client/receipts/entry/receipt_entry_commands.h"
#include "client/receipts/entry/receipt_number.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client_support/bill_print_capture.h"
#include "entry_steps.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "support/typing.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using receipts::col::Amount;
using receipts::col::Current;
using receipts::col::Last;
using receipts::col::Qty;
using testsupport::cell;
using testsupport::pickRoom;
using testsupport::setCell;

namespace {

// The grid's open cell editor; closed ones wait for their deletion.
QLineEdit* openCellEditor(ReceiptEntryFrame* frame)
{
    // Keeps the last visible direct child, so an editor already closed but not yet deleted is
    // passed over. Returns null when no cell is being edited; callers check that before typing.
    QLineEdit* editor = nullptr;
    for (auto* e :
         frame->StringGrid1->viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
        if (e->isVisible())
            editor = e;
    return editor;
}

} // namespace

// The test slots run in the order they are declared, against one server session and one set of
// accounts, and that order matters. The first test stores the receipt that the edit, copy and
// simple mode tests reopen through m_savedId, and saved receipts move the room's meter readings
// on. A new test that saves for R101 therefore changes the starting readings of those after it.
class TestReceiptEntry : public testsupport::EntryBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pickRoomFillEditAndSave();
    void editTwiceKeepsOneSetOfLines();
    void copyIntoNewReceipt();
    void transferRoomWithQuote();
    void refusedSaves_data();
    void refusedSaves();
    void receiptBookNumber();
    void bookNumberUsedMeanwhile();
    void otherRefusalOffersNoNumber();
    void saveOpensPreviewAndPrintsToPdf();
    void simpleModeAndEditOfHiddenItems();
    void storedLineWithoutRowBlocksEditSave();
    void shareUsersTypedAndLeft_data();
    void shareUsersTypedAndLeft();
    void entryWindowIsRegistered();
    void headerEditsOnEnterAndLeaving();
    void gridNavigationRemarkAndClearRow();
    void cellEditorLeftByEnterIsClosedOnce();
    void refreshKeepsTheTextsOfTheBoxes();
    void refreshKeepsThePrintStyle();
    void heldReceiptPrintsAsStoredNow();

private:
    // Starts a new receipt in the entry window and returns its frame, with nothing picked yet.
    ReceiptEntryFrame* openEntry();
    // Issues the operator a book of two numbers; the server's message.
    QString issueTwoNumbers(const QString& start, const QString& end, const QString& first,
                            const QString& second);

    // The receipt saved by pickRoomFillEditAndSave. It stays 0 if that save did not happen, so the
    // tests that build on it check for a value above 0 first.
    int m_savedId = 0;
};

void TestReceiptEntry::initTestCase()
{
    // Without a running bench there is no session to insert into, so the rooms and the company are
    // left out.
    if (!startBench())
        return;
    // The order here fixes the meaning of both rows below. For R101 that gives rent 500, a second
    // fee of 50, an electricity reading of 352 with rate 2 and price 0.8, a water reading of 1150
    // at 3.5, and a shared quantity of 300 at price 1. The expected amounts in the tests follow
    // from these numbers.
    const QString fields = QStringLiteral(
        "tablecode,name,namecode,acreage,fz_amt,gl_amt,d_curqty,d_rate,d_price,s_curqty,s_price,"
        "gtdf_qty,gtdf_price");
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields,
                                       "'R101','A栋101','ad101',35.5,500,50,352,2,0.8,1150,3.5,300,1"),
             QString());
    // The doubled quote is the SQL escape for one, so the stored name is B'102. The room has no
    // shared quantity and no company at its address, which transferRoomWithQuote relies on.
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields,
                                       "'R102','B''102','b102',20,300,0,10,1,1,10,2,0,0"),
             QString());
    // The adr value equals the name of room R101. That match is what fills the company and contact
    // boxes when the room is picked.
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2",
                                       "tablecode,name,linkman,phone,adr,useflag",
                                       "'C01','O''Brien 商行','王五','13800000000','A栋101',0"),
             QString());
}

void TestReceiptEntry::cleanupTestCase()
{
    stopBench();
}

ReceiptEntryFrame* TestReceiptEntry::openEntry()
{
    return testsupport::newReceipt(m_form);
}

// Follows one receipt from the empty form to the stored rows. The amounts are chosen so that
// meter, shared and fixed fees each add something different to the total, and m_savedId is set
// only after the save has been confirmed.
void TestReceiptEntry::pickRoomFillEditAndSave()
{
    ReceiptEntryFrame* frame = openEntry();
    // Before a save the number box holds a placeholder text instead of a number; the final one
    // appears after saving.
    QCOMPARE(frame->Edit1->text(), QStringLiteral("系统默认编号"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
    QCOMPARE(frame->Edit5->text(), QStringLiteral("零元整"));
    // The text is only a part of the room's code and name, and it still has to find A栋101.
    pickRoom(frame, QStringLiteral("101"));
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A栋101"));
    QCOMPARE(frame->Edit4->text(), QStringLiteral("500"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("O'Brien 商行"));
    QCOMPARE(frame->Edit7->text(), QStringLiteral("王五"));
    QCOMPARE(m_form->focusWidget(), frame->Edit15);
    // A picked room starts with both readings at the room's stored 352, so the quantity is 0 until
    // a new reading is typed.
    QCOMPARE(cell(frame, 1, Last), QStringLiteral("352"));
    QCOMPARE(cell(frame, 1, Current), QStringLiteral("352"));
    QCOMPARE(cell(frame, 1, Qty), QStringLiteral("0"));
    QCOMPARE(cell(frame, 9, Amount), QStringLiteral("300.00")); // 公摊电费 300 × 1 for one user

    // The rate multiplies the quantity and the price then applies to that: 402 - 352 = 50, times 2
    // is 100, times 0.8 is 80.00.
    setCell(frame, 1, Current, QStringLiteral("402")); // 50 × rate 2 × 0.8
    QCOMPARE(cell(frame, 1, Qty), QStringLiteral("100"));
    QCOMPARE(cell(frame, 1, Amount), QStringLiteral("80.00"));
    // The water row takes its difference unmultiplied: 1200 - 1150 = 50, and 50 × 3.5 = 175.00.
    setCell(frame, 3, Current, QStringLiteral("1200")); // 50 × 3.5
    QCOMPARE(cell(frame, 3, Amount), QStringLiteral("175.00"));
    // Changing the number of users recalculates the shared row at once: 300 × 1 / 3 = 100.00.
    frame->Edit18->setText(QStringLiteral("3")); // 公摊电费 divided by three
    QCOMPARE(cell(frame, 9, Amount), QStringLiteral("100.00"));
    frame->Edit2->setText(QStringLiteral("300.05"));
    // 300.05 + 500 + 50 + 80 + 175 + 100
    QCOMPARE(frame->Edit3->text(), QStringLiteral("1205.05"));
    // The zero tens and the zero tenths are both read out as 零, which is why the total was made to
    // end in 5.05.
    QCOMPARE(frame->Edit5->text(), QStringLiteral("壹仟贰佰零伍元零伍分"));

    // The message count is checked before anything else so that a refused save shows its own text
    // in the failure, not just a missing id.
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    // A saved receipt can't be saved a second time from the same form; the button stays off until
    // a new one is started.
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(frame->Edit1->text().startsWith(QStringLiteral("SK-")));
    m_savedId = frame->BillId;
    const QString where = QStringLiteral("saleid=%1").arg(m_savedId);
    const QList<QStringList> sale = m_session->rows("ss_sale",
                                                    "billcode,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,yj_amt,df_"
                                                    "amt,df_amt1,gtdf_amt,shareuserqty,companyname",
                                                    where);
    QCOMPARE(sale.size(), 1);
    QCOMPARE(sale[0][0], frame->Edit1->text());
    // The total is also stored digit by digit from the smallest place up: 1205.05 gives 5, 0, 5,
    // 0, 2, 1. The place above the highest digit is an empty text, not 0. The amounts come back
    // without trailing zeros, so 80.00 on the window is 80 here.
    QCOMPARE(sale[0].mid(1), (QStringList{"1205.05", "壹仟贰佰零伍元零伍分", "5", "0", "5", "0", "2", "1", "",
                                          "300.05", "80", "80", "100", "3", "O'Brien 商行"}));
    // Thirteen shown grid rows and three fixed fees that are not zero.
    QCOMPARE(lineCount(m_savedId), 16);
    // The line is looked up by defaultname, which is stored apart from the name shown.
    const QList<QStringList> line =
        m_session->rows("ss_saledetail", "name,lastqty,curqty,rate,qty,price,amt,f1,j1,y1,flag1,printno",
                        where + QStringLiteral(" and defaultname='电费1(度)'"));
    QCOMPARE(line.size(), 1);
    // The same trace as on the window: readings 352 and 402, rate 2, quantity 100, price 0.8,
    // amount 80. The digits of 80 that are read here are all 0. A grid row carries flag1 1, while
    // the deposit checked below carries 0.
    QCOMPARE(line[0],
             (QStringList{"电费1(度)", "352", "402", "2", "100", "0.8", "80", "0", "0", "0", "1", "21"}));
    const QList<QStringList> deposit = m_session->rows("ss_saledetail", "price,amt,flag1,printno",
                                                       where + QStringLiteral(" and defaultname='押金'"));
    // A fixed fee has no quantity to multiply, so price and amount are both the typed 300.05.
    QCOMPARE(deposit, (QList<QStringList>{{"300.05", "300.05", "0", "11"}}));
}

// Saves the stored receipt twice through the edit window. The lines must be replaced and not added
// to, so the count has to stay at 16 after both passes.
void TestReceiptEntry::editTwiceKeepsOneSetOfLines()
{
    QVERIFY(m_savedId > 0);
    // The first pass changes the rent from 500 to 600; the second sets 600 again and so covers an
    // edit that changes nothing.
    for (const QString& rent : {QStringLiteral("600"), QStringLiteral("600")}) {
        TForm_SS_Sale_Edit1 edit;
        // The id has to be set before show(), since the boxes are expected to hold the stored
        // receipt straight afterwards.
        edit.BillId = m_savedId;
        edit.BillType = 0;
        edit.show();
        ReceiptEntryFrame* frame = edit.ShowDetailFrame;
        QCOMPARE(frame->Label25->text(), QStringLiteral("修改单据"));
        QCOMPARE(frame->BitBtn1->text(), QStringLiteral("保存修改(&S)"));
        QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A栋101"));
        QCOMPARE(frame->Edit2->text(), QStringLiteral("300.05"));
        QCOMPARE(cell(frame, 1, Current), QStringLiteral("402"));
        // The stored amount, shown as entry shows amounts, not recalculated.
        QCOMPARE(cell(frame, 9, Amount), QStringLiteral("100.00"));
        const QString code = frame->Edit1->text();
        frame->Edit4->setText(rent);
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QCOMPARE(frame->Saved, 1);
        // A successful save closes the edit window by itself and sets Saved on the frame as well
        // as on the window. The id and the number of the receipt stay as they were.
        QVERIFY(!edit.isVisible());
        QCOMPARE(edit.Saved, 1);
        QCOMPARE(frame->BillId, m_savedId);
        QCOMPARE(frame->Edit1->text(), code);
        QCOMPARE(lineCount(m_savedId), 16);
    }
    // Only the rent moved: 1205.05 - 500 + 600 = 1305.05, and the second pass must not add to it
    // again.
    QCOMPARE(m_session->value("ss_sale", "totalamt", QStringLiteral("saleid=%1").arg(m_savedId)),
             QStringLiteral("1305.05"));
    QCOMPARE(m_session->rows("ss_saledetail", "amt",
                             QStringLiteral("saleid=%1 and defaultname='房租费'").arg(m_savedId)),
             (QList<QStringList>{{"600"}}));
}

// A copy takes over the fees and header of the saved receipt but not its identity or its meter
// usage. It starts with id 0 and the placeholder number, and the save must create a further
// receipt.
void TestReceiptEntry::copyIntoNewReceipt()
{
    QVERIFY(m_savedId > 0);
    openEntry();
    // The receipt to copy is handed over in globals, so both are set before the menu command runs.
    CopyBillId = m_savedId;
    SelBillType = 0;
    m_form->N1Click();
    ReceiptEntryFrame* frame = m_form->ShowDetailFrame;
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->Edit1->text(), QStringLiteral("系统默认编号"));
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A栋101"));
    QCOMPARE(frame->Edit4->text(), QStringLiteral("600"));
    QCOMPARE(frame->Edit18->text(), QStringLiteral("3"));
    QCOMPARE(frame->Edit17->text(), QStringLiteral("35.5")); // the room area goes with the copy
    // The meters go on from where the saved receipt left the room.
    QCOMPARE(cell(frame, 1, Last), QStringLiteral("402"));
    QCOMPARE(cell(frame, 1, Current), QStringLiteral("402"));
    QCOMPARE(cell(frame, 1, Amount), QStringLiteral("0.00"));
    QCOMPARE(cell(frame, 3, Last), QStringLiteral("1200"));
    // The metered amounts fall away because the readings start level: 300.05 deposit + 600 rent +
    // 50 + 100 shared = 1050.05, which is 1305.05 less the 80 and 175.
    QCOMPARE(frame->Edit3->text(), QStringLiteral("1050.05"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > m_savedId);
    // Rows with amount 0.00 are stored too, so the copy has the same 16 lines as its source.
    QCOMPARE(lineCount(frame->BillId), 16);
    QCOMPARE(m_session->value("ss_sale", "totalamt", QStringLiteral("saleid=%1").arg(frame->BillId)),
             QStringLiteral("1050.05"));
}

// Opens a receipt for a room named in TransferAdrName. The apostrophe in the name would end a text
// literal early in any query that took it over unescaped, so finding the rent of 300 shows that
// the lookup copes with it.
void TestReceiptEntry::transferRoomWithQuote()
{
    openEntry();
    TransferAdrName = QStringLiteral("B'102");
    m_form->N2Click();
    ReceiptEntryFrame* frame = m_form->ShowDetailFrame;
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("B'102"));
    QCOMPARE(frame->Edit4->text(), QStringLiteral("300"));
    QCOMPARE(frame->Edit15->text(), QString()); // nobody rents it
}

// Each row breaks one rule. An empty room leaves the room unpicked, and an empty badCell leaves
// the grid as the room filled it.
void TestReceiptEntry::refusedSaves_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("badCell");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty room") << QString() << QString() << "房间地址不能为空！";
    // The message counts the item rows from 1, so the bad text is put into row 2 to match 第2行.
    QTest::newRow("reading that is no number") << "R101"
                                               << "12a"
                                               << "第2行，上月计数应为数字！";
}

// A refused save shows exactly one message, stores nothing and leaves the button enabled, so that
// the operator can correct the entry and save again.
void TestReceiptEntry::refusedSaves()
{
    QFETCH(QString, room);
    QFETCH(QString, badCell);
    ReceiptEntryFrame* frame = openEntry();
    if (!room.isEmpty())
        pickRoom(frame, room);
    if (!badCell.isEmpty())
        setCell(frame, 2, Last, badCell);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QTEST(m_messages->lastText(), "message");
    QCOMPARE(frame->BillId, 0);
    QVERIFY(frame->BitBtn1->isEnabled());
}

// Stores one book with its two numbers in a single server call, bypassing the client's own
// windows. The two codes are passed apart from the start and end number, so a test can choose how
// they sort. An empty result means the server accepted the book.
QString TestReceiptEntry::issueTwoNumbers(const QString& start, const QString& end, const QString& first,
                                          const QString& second)
{
    const QString name = OperatorName;
    // The master record comes first. The "2" after it goes with the two detail groups that follow,
    // five texts each: fields, values, condition, an empty text and the key field. Adding a number
    // to the book means adding a group and raising that count.
    const connection::JsonArray reply = ServerProxy->AA_EditBill(
        connection::JsonArray{"0", "1", "1", "0", "receiptid",
                              "billtype,billdate,opname,billstate,totalqty,startno,endno,skrname",
                              QStringLiteral("0,'2026-03-05','%1',1,2,'%2','%3','%1'").arg(name, start, end),
                              QString::number(OperatorId), "", "1"},
        connection::JsonArray{"2"},
        connection::JsonArray{"billcode,skrname", QStringLiteral("'%1','%2'").arg(first, name),
                              "receiptdetalid=0", "", "receiptdetalid", "billcode,skrname",
                              QStringLiteral("'%1','%2'").arg(second, name), "receiptdetalid=0", "",
                              "receiptdetalid"},
        connection::JsonArray{"0"}, connection::JsonArray::empty(), connection::JsonArray{"0"},
        connection::JsonArray::empty());
    return reply.text(0);
}

// Walks through a whole book. The numbers must be offered in the order they were issued, B-0009
// before A-0010, although sorting by text would turn them round. Once both are used, a further
// receipt can't be saved.
void TestReceiptEntry::receiptBookNumber()
{
    // Issue the operator two numbers, the later-issued one sorting first.
    QCOMPARE(issueTwoNumbers("0009", "0010", "B-0009", "A-0010"), QString());

    // Role, rights and limit are globals shared with the tests that follow, so the old values are
    // kept to be put back at the end.
    const QString role = OperatorRole;
    const QString rights = OperatorRights;
    OperatorRole = QStringLiteral("收款人"); // limited to his own numbers
    OperatorRights = QStringLiteral("0100603");
    BillCodeLimit = true;
    ReceiptEntryFrame* frame = openEntry();
    QCOMPARE(frame->Edit1->text(), QStringLiteral("B-0009"));
    pickRoom(frame, QStringLiteral("R102"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(m_session->value("ss_sale", "billcode", QStringLiteral("saleid=%1").arg(frame->BillId)),
             QStringLiteral("B-0009"));
    // Saving used up B-0009, so the next unused number is the second one issued.
    QCOMPARE(receipts::NextReceiptCode(), QStringLiteral("A-0010"));

    // This receipt takes A-0010, the last number of the book.
    frame = openEntry();
    pickRoom(frame, QStringLiteral("R102"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    frame = openEntry();
    // With no number left, the box shows the notice in place of a number. The form can still be
    // filled in, and the save is then refused with the same text.
    QCOMPARE(frame->Edit1->text(), QStringLiteral("您的票据已使用完，请先领用后再开单！"));
    pickRoom(frame, QStringLiteral("R102"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->lastText(), QStringLiteral("您的票据已使用完，请先领用后再开单！"));
    QCOMPARE(frame->BillId, 0);
    OperatorRole = role;
    OperatorRights = rights;
    BillCodeLimit = false;
}

// Two receipts typed at once on the first unused number of the operator's
// book: the one saved second is refused, and its operator may take the
// next unused number for it instead of typing it again after 新单.
void TestReceiptEntry::bookNumberUsedMeanwhile()
{
    // The numbers of the earlier book are used up, so C-0021 is the first unused one here.
    QCOMPARE(issueTwoNumbers("0021", "0022", "C-0021", "C-0022"), QString());
    const QString role = OperatorRole;
    OperatorRole = QStringLiteral("收款人");
    OperatorRights = QStringLiteral("0100603");
    BillCodeLimit = true;
    // A failed check returns from the function at once. The guard puts the globals back on that
    // path too, so that one failure does not carry the limit into later tests.
    auto restore = qScopeGuard([role] {
        OperatorRole = role;
        OperatorRights.clear();
        BillCodeLimit = false;
    });
    ReceiptEntryFrame* typed = openEntry();
    QCOMPARE(typed->Edit1->text(), QStringLiteral("C-0021"));
    QVERIFY(typed->Edit1->isReadOnly());
    pickRoom(typed, QStringLiteral("R102"));
    // The remark stands for the typing that must survive the refusal; it is looked for again in
    // the box and in the stored row.
    typed->BoxRemark1->setEditText(QStringLiteral("先录的"));

    // The other layout's frame saves on the same number first.
    ReceiptEntryFrame* other = testsupport::newReceiptIn(*m_form, true);
    QVERIFY(other);
    // Nothing is reserved when a receipt is opened: both frames show C-0021, and the first save
    // decides who gets it.
    QCOMPARE(other->Edit1->text(), QStringLiteral("C-0021"));
    pickRoom(other, QStringLiteral("R101"));
    QTest::mouseClick(other->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    m_form->SpeedButton1Click(); // back to the part grid, its receipt as typed
    QCOMPARE(m_form->shownFrame(), typed);

    // The answer has to be queued before the click, because the question is asked and answered
    // inside the save call.
    m_messages->answerNext(ui::Answer::Yes);
    typed->BitBtn1Click();
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("“C-0022”")), qPrintable(m_messages->lastText()));
    // Answering yes only puts the next number into the box. The receipt is still unsaved, and a
    // second click is needed to store it.
    QCOMPARE(typed->BillId, 0);
    QCOMPARE(typed->Edit1->text(), QStringLiteral("C-0022"));
    QCOMPARE(typed->BoxRemark1->currentText(), QStringLiteral("先录的"));
    // Empties the record of messages so that the count after the second save covers that save
    // alone.
    m_messages->clear();
    typed->BitBtn1Click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(typed->BillId > 0);
    const QString where = QStringLiteral("saleid=%1").arg(typed->BillId);
    QCOMPARE(m_session->value("ss_sale", "billcode", where), QStringLiteral("C-0022"));
    QCOMPARE(m_session->value("ss_sale", "remark", where), QStringLiteral("先录的"));
}

// A save the server refuses for anything but its number (a negative total,
// the client set to allow one) is told as it is: the operator is not
// offered another number of his books for it.
void TestReceiptEntry::otherRefusalOffersNoNumber()
{
    QCOMPARE(issueTwoNumbers("0031", "0032", "D-0031", "D-0032"), QString());
    const QString role = OperatorRole;
    OperatorRole = QStringLiteral("收款人");
    OperatorRights = QStringLiteral("0100603");
    BillCodeLimit = true;
    // With this off, the client could stop the negative total itself and the server's refusal
    // would not be reached.
    EditMinus = true;
    auto restore = qScopeGuard([role] {
        OperatorRole = role;
        OperatorRights.clear();
        BillCodeLimit = false;
        EditMinus = false;
    });
    ReceiptEntryFrame* frame = openEntry();
    // The later number of the book, not the first unused one.
    frame->Edit1->setText(QStringLiteral("D-0032"));
    // The check makes sure that the box and the next unused number differ. A save path that looked
    // only at that difference would offer D-0031 here, whatever the server had refused.
    QVERIFY(receipts::NextReceiptCode() != frame->Edit1->text());
    pickRoom(frame, QStringLiteral("R101"));
    // The deposit is made large enough to outweigh the fees of the room, which brings the total
    // below zero.
    frame->Edit2->setText(QStringLiteral("-99999"));
    QVERIFY(frame->Edit3->text().toDouble() < 0);
    frame->BitBtn1Click();
    // The whole list is compared, so an extra question about another number would fail the test as
    // well.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("总金额不能为负！")});
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->Edit1->text(), QStringLiteral("D-0032"));
}

void TestReceiptEntry::saveOpensPreviewAndPrintsToPdf()
{
    // Declared before the capture because its callback writes into this list; locals are destroyed
    // in reverse order, so the list outlives the callback.
    QStringList shown; // TotalCN and TotalAmt of the previewed receipt
    const testsupport::BillPrintCapture print(QStringLiteral("receipt.pdf"), [&](report::Report& report) {
        shown << report.preparedReport().page(0).textOf(QStringLiteral("TotalCN"))
              << report.preparedReport().page(0).textOf(QStringLiteral("TotalAmt"));
    });
    QVERIFY(print.isReady());
    PrintPreview = true;

    ReceiptEntryFrame* frame = openEntry();
    frame->LoadComboItems();
    QVERIFY(frame->BoxPrintStyle->count() > 0);
    pickRoom(frame, QStringLiteral("R101"));
    frame->Edit2->setText(QStringLiteral("12.3"));
    // With this box ticked the save itself opens the preview, so both texts have arrived before
    // the print button is used.
    frame->CheckBox1->setChecked(true);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], frame->Edit5->text());
    const QString stored =
        m_session->value("ss_sale", "totalamt", QStringLiteral("saleid=%1").arg(frame->BillId));
    QCOMPARE(stored, frame->Edit3->text());
    // The window and the stored row show the total without trailing zeros, while the printed text
    // has two decimals, as 12.3 would print as 12.30. The stored value is formatted the same way
    // before it is looked for.
    QVERIFY2(shown[1].contains(QString::number(stored.toDouble(), 'f', 2)), qPrintable(shown[1]));

    // Without the preview the print button goes straight to the printer, which the capture turns
    // into a PDF file; its size shows that something was written.
    PrintPreview = false;
    frame->BitBtn2Click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(print.pdfSize() > 0);
}

// Switches the grid to the short layout, edits a receipt with items that this layout hides, and
// switches back. The hidden items must neither vanish from the window nor from the stored lines.
void TestReceiptEntry::simpleModeAndEditOfHiddenItems()
{
    QVERIFY(m_savedId > 0);
    ReceiptEntryFrame* frame = openEntry();
    // The switch asks for confirmation, so the answer is queued first. The one message counted
    // below is that question.
    m_messages->answerNext(ui::Answer::Ok);
    frame->SpeedButton2Click();
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(testsupport::shownItems(frame), (QStringList{"电费(度)", "水费(吨)"}));
    // The layout is kept on the server, not just in the window, which is why the edit window
    // opened next is under it too.
    QVERIFY(!m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());

    // Editing a receipt whose lines the layout now hides shows them as stored.
    {
        TForm_SS_Sale_Edit1 edit;
        edit.BillId = m_savedId;
        edit.show();
        ReceiptEntryFrame* e = edit.ShowDetailFrame;
        QVERIFY(e->grid().rowShown(9));
        QCOMPARE(cell(e, 9, Amount), QStringLiteral("100.00"));
        QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
        // One message is expected with this save, and the receipt is stored all the same, as Saved
        // shows.
        QVERIFY2(m_messages->count() == 1, qPrintable(m_messages->texts().join('|')));
        QCOMPARE(edit.Saved, 1);
    }
    QCOMPARE(lineCount(m_savedId), 16);
    QCOMPARE(m_session->value("ss_saledetail", "amt",
                              QStringLiteral("saleid=%1 and defaultname='公摊电费(度)'").arg(m_savedId)),
             QStringLiteral("100"));

    // Switching back removes the stored layout and brings back the full set of items under their
    // own names, 电费1(度) instead of 电费(度).
    m_messages->answerNext(ui::Answer::Ok);
    frame->SpeedButton3Click();
    QVERIFY(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
    QVERIFY(frame->grid().rowShown(9));
    // grid().cell takes the column first and then the row, the other way round from the cell()
    // helper used above.
    QCOMPARE(frame->grid().cell(0, 1), QStringLiteral("电费1(度)"));
}

// Stores a receipt whose single line names an item that the grid has no row for. Editing it must
// be refused with a message naming the item, because a save that wrote the lines from the grid
// rows alone would lose it.
void TestReceiptEntry::storedLineWithoutRowBlocksEditSave()
{
    const QString line =
        QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,"
                       "w1,sw1,bw1,qw1,flag1,printno");
    const connection::JsonArray reply = ServerProxy->AA_EditBill(
        connection::JsonArray{"0", "0", "1", "0", "saleid", "billtype,billdate,opname,adrname,totalamt",
                              "0,'2026-03-05','x','A栋101',5", QString::number(OperatorId), "", "1"},
        connection::JsonArray{"1"},
        connection::JsonArray{
            line, "'旧收费项目','旧收费项目',0,0,0,1,5,5,'','0','0','5','','','','','','','',1,35",
            "saledetailid=0", "", "saledetailid"},
        connection::JsonArray{"0"}, connection::JsonArray::empty(), connection::JsonArray{"0"},
        connection::JsonArray::empty());
    QCOMPARE(reply.text(0), QString());
    // On success the second text of the reply is the id of the new receipt.
    const int id = reply.text(1).toInt();
    TForm_SS_Sale_Edit1 edit;
    edit.BillId = id;
    edit.show();
    QTest::mouseClick(edit.ShowDetailFrame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("旧收费项目")),
             qPrintable(m_messages->lastText()));
    QCOMPARE(edit.ShowDetailFrame->Saved, 0);
    // The refused save must leave the stored line in place.
    QCOMPARE(lineCount(id), 1);
}

void TestReceiptEntry::shareUsersTypedAndLeft_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");  // once the box is left
    QTest::addColumn<QString>("amount"); // 公摊电费(度), 300 shared
    QTest::newRow("three users") << "3"
                                 << "3"
                                 << "100.00";
    QTest::newRow("nobody counts as one") << "0"
                                          << "1"
                                          << "300.00";
    QTest::newRow("left empty counts as one") << ""
                                              << "1"
                                              << "300.00";
}

// The count is typed as any text: a box emptied on the way stays empty
// until it is left, and the shared row divides by what is stored.
void TestReceiptEntry::shareUsersTypedAndLeft()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, amount);
    ReceiptEntryFrame* frame = openEntry();
    // Leaving the box is what corrects its text, and focus changes reach the widgets only in an
    // active window.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    pickRoom(frame, QStringLiteral("R101"));
    QCOMPARE(frame->Edit18->text(), QStringLiteral("1"));
    frame->Edit18->setFocus();
    QTRY_VERIFY(frame->Edit18->hasFocus());
    // A picked room starts with 1 user. The caret goes behind that digit without selecting it, so
    // one Backspace empties the box.
    frame->Edit18->end(false);
    QTest::keyClick(frame->Edit18, Qt::Key_Backspace);
    // An emptied box must not jump back to 1 while the operator is still typing, or a typed 3
    // would become 13 or 31.
    QCOMPARE(frame->Edit18->text(), QString());
    QTest::keyClicks(frame->Edit18, typed);
    QCOMPARE(frame->Edit18->text(), typed);
    frame->Edit19->setFocus();
    QTRY_VERIFY(frame->Edit19->hasFocus());
    // Leaving the box turns 0 or an empty text into 1. The shared amount is then 300 / 1 = 300.00,
    // against 300 / 3 = 100.00 for three users.
    QCOMPARE(frame->Edit18->text(), shown);
    QCOMPARE(cell(frame, 9, Amount), amount);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const QString where = QStringLiteral("saleid=%1").arg(frame->BillId);
    QCOMPARE(m_session->value("ss_sale", "shareuserqty", where), shown);
    // Compared as numbers, because the stored amount has no trailing zeros: 100 against 100.00.
    QCOMPARE(m_session->value("ss_sale", "gtdf_amt", where).toDouble(), amount.toDouble());
}

// Registers the entry window under its menu command, opens it through the factory as the main
// window would, and takes the command out again at the end.
void TestReceiptEntry::entryWindowIsRegistered()
{
    RegisterReceiptEntryWindows();
    const mainwindow::WindowFactory factory = mainwindow::CommandWindowFactory(QStringLiteral("N19"));
    QVERIFY(factory);
    // No parent is passed, so the test owns the window and deletes it through the pointer.
    std::unique_ptr<QWidget> window(factory(nullptr));
    QCOMPARE(window->windowTitle(), QStringLiteral("单据录入"));
    auto* menu = window->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"复制单据", "转入开单"}));
    mainwindow::UnregisterCommandWindow(QStringLiteral("N19"));
}

// Enter in a header box moves the focus on to the next box, and losing the focus is what corrects
// the text. No room is picked, so the boxes hold only what is typed here.
void TestReceiptEntry::headerEditsOnEnterAndLeaving()
{
    ReceiptEntryFrame* frame = openEntry();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    frame->Edit6->setFocus();
    QTest::keyClicks(frame->Edit6, QStringLiteral("abc"));
    QTest::keyClick(frame->Edit6, Qt::Key_Return); // Enter moves on; leaving turns letters into 0
    QCOMPARE(QApplication::focusWidget(), frame->Edit8);
    QCOMPARE(frame->Edit6->text(), QStringLiteral("0"));
    frame->Edit18->setFocus();
    // setText alone leaves the -2 in place; moving the focus to the next box replaces it with 1,
    // the smallest count allowed.
    frame->Edit18->setText(QStringLiteral("-2"));
    frame->Edit19->setFocus();
    QCOMPARE(frame->Edit18->text(), QStringLiteral("1"));
    frame->Edit7->setText(QStringLiteral("赵六"));
    frame->Edit7->setFocus();
    QTest::keyClick(frame->Edit7, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), frame->Edit16);
    // The company box was empty, so the contact's name is taken over as the payer.
    QCOMPARE(frame->Edit15->text(), QStringLiteral("赵六"));
    // A disabled box can't take the focus, so Enter has to pass over it to the one after.
    frame->BoxSKR->setEnabled(false);
    QTest::keyClick(frame->Edit16, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), frame->BoxSKFS);
    frame->BoxSKR->setEnabled(true);
}

void TestReceiptEntry::gridNavigationRemarkAndClearRow()
{
    ReceiptEntryFrame* frame = openEntry();
    pickRoom(frame, QStringLiteral("R101"));
    // An item column can sit at a different place in the grid, so the position is asked of the
    // layout and not written as a number.
    const int amountColumn = frame->layout().column(Amount);
    const int remarkColumn = frame->layout().column(receipts::col::Remark);
    const int currentColumn = frame->layout().column(Current);

    // Typing a reading recalculates the row at each keystroke; Enter moves on.
    const int last = cell(frame, 1, Last).toInt();
    // StringGrid1 counts its rows from 0 without a heading row, while cell() counts the items from
    // 1: row 0 here is row 1 there.
    frame->StringGrid1->setCurrentCell(0, currentColumn);
    frame->StringGrid1->editItem(frame->StringGrid1->item(0, currentColumn));
    QLineEdit* editor = openCellEditor(frame);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QString::number(last + 5));
    // Checked while the editor is still open, so the new quantity comes from the typing and not
    // from closing the cell.
    QCOMPARE(cell(frame, 1, Qty), QStringLiteral("10")); // 5 × rate 2
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(frame->StringGrid1->currentColumn(), currentColumn + 1);
    QCOMPARE(cell(frame, 1, Current), QString::number(last + 5));
    frame->StringGrid1->setCurrentCell(0, amountColumn);
    QCOMPARE(frame->CurCol, amountColumn);
    frame->MoveToNextCell();
    QCOMPARE(frame->StringGrid1->currentColumn(), remarkColumn);
    // Remarks are typed into a combo box that is shown over the grid while the remark column is
    // current. It writes into the cell as the text changes and is hidden again once another cell
    // is chosen.
    QVERIFY(frame->BoxRemark2->isVisible());
    testsupport::typeText(frame->BoxRemark2, QStringLiteral("已核对"));
    QCOMPARE(cell(frame, 1, receipts::col::Remark), QStringLiteral("已核对"));
    frame->MoveToNextCell(); // past the last column: column 1 of the next shown row
    QCOMPARE(frame->StringGrid1->currentRow(), 1);
    QCOMPARE(frame->StringGrid1->currentColumn(), 1);
    QVERIFY(!frame->BoxRemark2->isVisible());

    const QString before = frame->Edit3->text();
    // The room's reading moves on with every saved receipt: ten more than the last one.
    setCell(frame, 3, Current, QString::number(cell(frame, 3, Last).toInt() + 10));
    // Ten units at 3.5 make 35.00, and the total must rise by exactly that.
    QCOMPARE(cell(frame, 3, Amount), QStringLiteral("35.00"));
    QCOMPARE(frame->Edit3->text().toDouble(), before.toDouble() + 35);
    frame->StringGrid1->setCurrentCell(2, 1);
    // Clears the current row, item 3, leaving its cells empty and not 0. The item name in column 0
    // stays, and the total falls back to what it was before the reading was typed.
    frame->N4Click();
    QCOMPARE(cell(frame, 3, Last), QString());
    QCOMPARE(cell(frame, 3, Amount), QString());
    QCOMPARE(frame->grid().cell(0, 3), QStringLiteral("水费1(吨)"));
    // The item names are drawn centred as a fixed column; data cells are not.
    QCOMPARE(frame->StringGrid1->item(2, 0)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(frame->StringGrid1->item(2, 0)->background().color() !=
            frame->StringGrid1->item(2, amountColumn)->background().color());
    QCOMPARE(frame->StringGrid1->item(2, amountColumn)->textAlignment() & Qt::AlignHCenter, 0);
    QCOMPARE(frame->Edit3->text(), before);
}

// Enter in a cell editor moves on: the editor the move closed must not be
// committed or closed again later, when the events waiting are handled (a
// dialog's own loop, the editor already deleted by then).
void TestReceiptEntry::cellEditorLeftByEnterIsClosedOnce()
{
    // Qt reports a second commit or close only as a warning, so the test turns those two texts
    // into failures. Without this it would pass even if the editor were closed twice.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("commitData called with an editor that does not belong to this view|editing failed")));
    ReceiptEntryFrame* frame = openEntry();
    pickRoom(frame, QStringLiteral("R101"));
    const int currentColumn = frame->layout().column(Current);
    const int last = cell(frame, 1, Last).toInt();
    for (int row : {0, 2}) {
        frame->StringGrid1->setCurrentCell(row, currentColumn); // opens its editor
        QLineEdit* editor = openCellEditor(frame);
        QVERIFY(editor);
        // The guarded pointer becomes null when the editor is deleted, so it can be checked after
        // the plain pointer is no longer valid.
        const QPointer<QLineEdit> watched = editor;
        editor->selectAll();
        QTest::keyClicks(editor, QString::number(cell(frame, row + 1, Last).toInt() + 5));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(frame->StringGrid1->currentColumn(), currentColumn + 1);
        // The closed editor goes before anything else waiting is handled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watched);
        QCoreApplication::processEvents();
        QCOMPARE(frame->StringGrid1->currentColumn(), currentColumn + 1);
    }
    QCOMPARE(cell(frame, 1, Current), QString::number(last + 5));
    QCOMPARE(cell(frame, 1, Qty), QStringLiteral("10")); // 5 × rate 2
    frame->StringGrid1->setCurrentCell(0, 1);
    frame->N4Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The cleared cell has to stay empty after the waiting events; an editor left over from before
    // would write its old reading back.
    QCOMPARE(cell(frame, 1, Current), QString());
}

void TestReceiptEntry::refreshKeepsTheTextsOfTheBoxes()
{
    // The remark goes straight to the server, past the open lists, so the window can know it only
    // by reading them again.
    const connection::JsonArray reply = ServerProxy->AA_Insert1(
        connection::JsonArray{QStringLiteral("aa_remark"), QStringLiteral("name,namecode,defaultflag"),
                              QStringLiteral("'月底结清','YDJQ',0"), QStringLiteral("remarkid<0"),
                              QStringLiteral("备注"), QStringLiteral("remarkid")});
    QCOMPARE(reply.text(0), QString());
    ReceiptEntryFrame* frame = openEntry();
    pickRoom(frame, QStringLiteral("R101"));
    const int remarkColumn = frame->layout().column(receipts::col::Remark);
    // Differs from the company stored for this room, so a refresh that filled the header from the
    // room again would be noticed.
    frame->Edit15->setText(QStringLiteral("临时单位"));
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton); // the new remark into the lists

    // A remark typed into the first row, Enter to the next row, whose own
    // remark was picked from the list and then left.
    frame->StringGrid1->setCurrentCell(0, remarkColumn);
    QVERIFY(frame->BoxRemark2->isVisible());
    testsupport::typeText(frame->BoxRemark2, QStringLiteral("行一"));
    QCOMPARE(frame->grid().cell(remarkColumn, 1), QStringLiteral("行一"));
    QTest::keyClick(frame->BoxRemark2, Qt::Key_Return);
    // CurRow counts the items from 1, so 2 is row 1 of StringGrid1.
    QCOMPARE(frame->CurRow, 2);
    QVERIFY(!frame->BoxRemark2->isVisible());
    frame->StringGrid1->setCurrentCell(2, remarkColumn);
    const int picked = frame->BoxRemark2->findText(QStringLiteral("月底结清"));
    QVERIFY(picked >= 0);
    {
        // Sets the box one entry before the wanted one without signals, so this step writes
        // nothing into the row. The Down key then makes the choice as an operator would, and only
        // that one reaches the cell.
        const QSignalBlocker quiet(frame->BoxRemark2);
        frame->BoxRemark2->setCurrentIndex(picked - 1);
    }
    QTest::keyClick(frame->BoxRemark2, Qt::Key_Down); // the next remark of the list
    QCOMPARE(frame->grid().cell(remarkColumn, 3), QStringLiteral("月底结清"));
    // Moves to a row without a remark while the box still holds the last choice. If the refresh
    // wrote the text of the box into the current row, row 2 would receive 月底结清.
    frame->StringGrid1->setCurrentCell(1, 1);
    QCOMPARE(frame->CurRow, 2);

    // 刷新 reads the lists again; no remark moves from one row to another
    // and none is wiped, whatever the remark box last showed.
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QVERIFY(frame->BoxRemark2->findText(QStringLiteral("月底结清")) >= 0);
    QCOMPARE(frame->grid().cell(remarkColumn, 1), QStringLiteral("行一"));
    QCOMPARE(frame->grid().cell(remarkColumn, 2), QString());
    QCOMPARE(frame->grid().cell(remarkColumn, 3), QStringLiteral("月底结清"));
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A栋101"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("临时单位"));
    QCOMPARE(frame->BoxSKR->currentText(), OperatorName);

    // What is stored is what the rows show.
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    // flag1=1 limits the result to grid rows, and ordering by the line id gives the order in which
    // they were stored, the same as on the grid.
    const auto remarks = m_session->rows(
        "ss_saledetail", "remark", QStringLiteral("saleid=%1 and flag1=1 and remark<>''").arg(frame->BillId),
        "saledetailid asc");
    QCOMPARE(remarks, (QList<QStringList>{{"行一"}, {"月底结清"}}));

    // 新单 shows no remark of the receipt before in any row.
    frame = openEntry();
    // Item rows start at 1, since row 0 of this grid holds the headings.
    for (int r = 1; r < frame->GridRowCount; ++r)
        QCOMPARE(frame->grid().cell(remarkColumn, r), QString());
}

// 刷新 reads the print styles again and keeps the one the operator chose.
void TestReceiptEntry::refreshKeepsThePrintStyle()
{
    // The print styles are kept in a local database file on the workstation, so the test adds its
    // style there and not on the server.
    localdb::LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
    q.setSQL(
        QStringLiteral("insert into PrintConfig (stylename, MydefineName, PrintFile, type, flag1, flag2) "
                       "values ('收据第二式', '', 'ss_sale2.fr3', 0, 0, 0)"));
    q.ExecSQL();
    ReceiptEntryFrame* frame = openEntry();
    frame->LoadComboItems();
    const int chosen = frame->BoxPrintStyle->findText(QStringLiteral("收据第二式"));
    // The style must not be the first in the list. Otherwise the fallback to index 0, checked at
    // the end, could not be told from keeping the choice.
    QVERIFY(chosen > 0);
    frame->BoxPrintStyle->setCurrentIndex(chosen);
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QCOMPARE(frame->BoxPrintStyle->currentText(), QStringLiteral("收据第二式"));
    // Removes the style behind the window's back, which also leaves the local file without the
    // test's row.
    q.setSQL(QStringLiteral("delete from PrintConfig where stylename='收据第二式'"));
    q.ExecSQL();
    // A style removed meanwhile gives way to the first one.
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QCOMPARE(frame->BoxPrintStyle->currentIndex(), 0);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// A saved receipt held on the screen whose room another operator has
// changed since: 打印预览 shows it again as stored, and prints what it shows.
void TestReceiptEntry::heldReceiptPrintsAsStoredNow()
{
    QStringList printed; // RoomAddress of the previewed receipt
    const testsupport::BillPrintCapture print(QStringLiteral("held.pdf"), [&](report::Report& report) {
        printed << report.preparedReport().page(0).textOf(QStringLiteral("RoomAddress"));
    });
    QVERIFY(print.isReady());
    PrintPreview = true;
    const auto noPreview = qScopeGuard([] { PrintPreview = false; });
    ReceiptEntryFrame* frame = openEntry();
    frame->LoadComboItems();
    pickRoom(frame, QStringLiteral("R101"));
    // Off, so that the save prints nothing and the count below covers the print button alone.
    frame->CheckBox1->setChecked(false);
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    QVERIFY(!frame->BitBtn1->isEnabled());
    {
        // Changed by another operator's workstation.
        testsupport::AccountSetDb db(*m_session);
        QVERIFY2(db.exec(QStringLiteral("update %1 set adrname='A栋101（改）' where saleid=%2")
                             .arg(db.table(QStringLiteral("ss_sale")))
                             .arg(frame->BillId)),
                 qPrintable(db.error()));
    }

    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    // The print button reads the receipt again first: the room box changes along with the printed
    // text, and one click gives one preview.
    QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("A栋101（改）"));
    QCOMPARE(printed.size(), 1);
    QVERIFY2(printed[0].contains(QStringLiteral("A栋101（改）")), qPrintable(printed[0]));
    // Still the saved receipt, held.
    QVERIFY(!frame->BitBtn1->isEnabled());
    QVERIFY(!frame->BoxAdr->isEnabled());

    // Deleted since: not printed, and told.
    {
        testsupport::AccountSetDb db(*m_session);
        // The lines go before the receipt they belong to, so no line is left without its receipt.
        for (const QString table : {QStringLiteral("ss_saledetail"), QStringLiteral("ss_sale")})
            QVERIFY2(
                db.exec(
                    QStringLiteral("delete from %1 where saleid=%2").arg(db.table(table)).arg(frame->BillId)),
                qPrintable(db.error()));
    }
    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据不存在或已被删除！")});
    m_messages->clear();
    // Still the one preview from before: the deleted receipt leads to the message and not to a
    // print of what the window last showed.
    QCOMPARE(printed.size(), 1);
}

// Supplies main() with a QApplication, which the windows need, and runs the slots. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestReceiptEntry)
#include "tst_receipt_entry.moc"
