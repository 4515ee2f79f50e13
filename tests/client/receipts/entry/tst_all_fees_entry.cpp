// The all-fees entry frame against a real server, beside the part-grid
// frame: the same receipt entered in either stores the same amounts, a
// receipt opens for editing in the frame of its billtype, copies go to the
// frame of their layout, "listsample" chooses the frame shown, the simple
// and default layouts round trip, and a saved receipt previews and prints.

#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client_support/bill_print_capture.h"
#include "entry_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace receipts;
using testsupport::cell;
using testsupport::pickRoom;
using testsupport::setCell;
using testsupport::shownItems;

namespace {

// The gridname that keys this layout in the workstation's g_config and in the server's xt_lvcfg.
// The server queries below spell the same text out, so the two must change together.
const QString kPrintLayout = QStringLiteral("单据录入打印明细");

// This workstation's rows of the entry layout, key order, every column.
QList<QStringList> localLayoutRows(testsupport::ClientSession& session)
{
    // The columns come back in table order and callers pick them by position: 2 is colname, 3
    // colcaption, 4 colwidth, 6 colno, 7 defaultcaption, 8 defaultwidth and 9 defaultcolno. A
    // column added in the middle of g_config would shift these.
    return session.localRows(QStringLiteral("select * from g_config where gridname=? order by recid"),
                             {kPrintLayout});
}

// The ss_sale columns both frames fill from what the operator entered.
const QString kSaleColumns = QStringLiteral(
    "adrname,acreage,companyname,shareuserqty,yj_amt,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,"
    "qt_amt,df_amt,df_amt1,df_amt2,sf_amt,sf_amt1,sf_amt2,rf_amt,rq_amt,gtdf_amt,gtsf_amt,gtdt_amt,wsclf_amt,"
    "ljqlf_amt,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");

} // namespace

// The cases run in the order declared and build on each other. The first stores the two receipts,
// the edit case leaves both with a rent of 650, and the copy case expects that 650. One window,
// m_form, serves the cases, so a case that changes a global or the stored layout has to put it
// back for those after it.
class TestAllFeesEntry : public testsupport::EntryBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void bothFramesStoreTheSameReceipt();
    void editInTheFrameOfTheBillType_data();
    void editInTheFrameOfTheBillType();
    void copyGoesToTheFrameOfItsLayout();
    void listSampleChoosesTheFrame();
    void areaRowsFollowTheRoomArea();
    void simpleAndDefaultModesRoundTrip();
    void layoutEntriesPastTheRowsReadStay();
    void failedLayoutWriteKeepsLocalRows_data();
    void failedLayoutWriteKeepsLocalRows();
    void defaultModeWithALocalFailureReloads_data();
    void defaultModeWithALocalFailureReloads();
    void saveOpensPreviewAndPrintsToPdf();

private:
    ReceiptEntryFrame* newReceipt(bool allFees);
    QStringList chargedLines(int saleId);
    QString listSample();

    // Both ids stay 0 until bothFramesStoreTheSameReceipt has saved its receipts. The cases that
    // need them check for that first, so they stop there instead of working on receipt 0.
    int m_partId = 0;
    int m_allFeesId = 0;
};

void TestAllFeesEntry::initTestCase()
{
    // startBench has already failed the running case when the server is not up, so there is
    // nothing to report here.
    if (!startBench())
        return;
    // Set before the window is built, because the window picks its first frame from this global.
    ListSample = false;
    // The room behind every amount below: area 20, rent 500, management 50, other 7.5, an
    // electricity reading of 100 at rate 2 and price 0.8, a water reading of 10 at price 3.5, and
    // shared electricity of 30 at price 1.
    QCOMPARE(
        m_session->insertNumbered(
            "aa_adr", "adrid", "1",
            "tablecode,name,namecode,acreage,fz_amt,gl_amt,qt_amt,d_curqty,d_rate,d_price,s_curqty,s_price,"
            "gtdf_qty,gtdf_price",
            "'R201','C栋201','c201',20,500,50,7.5,100,2,0.8,10,3.5,30,1"),
        QString());
    // The company's adr equals the room's name. That link is how picking the room also fills in
    // the company, 李记.
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2",
                                       "tablecode,name,linkman,phone,adr,useflag",
                                       "'C01','李记','李四','139','C栋201',0"),
             QString());
    // The window must really be shown: pickRoom checks that the room list becomes visible, and
    // other cases depend on the keyboard focus.
    m_form = std::make_unique<TForm_SS_Sale>();
    m_form->resize(1000, 800);
    m_form->show();
}

void TestAllFeesEntry::cleanupTestCase()
{
    // Destroys the window before the session ends, so that no frame outlives the server connection
    // it uses.
    stopBench();
}

void TestAllFeesEntry::init()
{
    // This slot takes the place of the base class's init, so the base set-up has to be called by
    // hand.
    SessionTest::init();
    // areaRowsFollowTheRoomArea turns this on and leaves it on. Clearing it before each case keeps
    // the rent at 500 for the others instead of 500 × area.
    MjFzf = false;
}

// Gives null when the switch did not bring up the layout asked for, so callers check the pointer
// before using the frame.
ReceiptEntryFrame* TestAllFeesEntry::newReceipt(bool allFees)
{
    return testsupport::newReceiptIn(*m_form, allFees);
}

QStringList TestAllFeesEntry::chargedLines(int saleId)
{
    // Every line that charges something, as "name=amount" by value.
    QStringList out;
    // Amounts are rewritten with two decimals, so that 80 and 80.00 give the same text, for
    // example "房租费=500.00". Lines of zero are left out, since a receipt also stores the fees it
    // does not charge.
    for (const QStringList& line :
         m_session->rows("ss_saledetail", "defaultname,amt", QStringLiteral("saleid=%1").arg(saleId)))
        if (line[1].toDouble() != 0)
            out << line[0] + QLatin1Char('=') + QString::number(line[1].toDouble(), 'f', 2);
    // The two frames may store their lines in different orders; sorting makes the lists
    // comparable.
    out.sort();
    return out;
}

// The layout choice as the server stores it, "1" for all fees and "0" for the part grid.
// ListSample is the client's own copy, and the cases check both after a switch.
QString TestAllFeesEntry::listSample()
{
    return m_session->value("xt_accountset", "cfgvalues", "accountsetid=24");
}

// Enters one receipt twice with equal consumption. The first save moves the room's readings on, so
// the second entry starts at 150 and 14 and must type 200 and 18 to use 50 and 4 units again. With
// equal use, all stored columns and charged lines must agree, and only the billtype may differ.
void TestAllFeesEntry::bothFramesStoreTheSameReceipt()
{
    // Part grid: the fixed fees are boxes.
    ReceiptEntryFrame* part = newReceipt(false);
    QVERIFY(part && qobject_cast<TFrame_SS_Sale_ShowDetail1*>(part));
    pickRoom(part, QStringLiteral("R201"));
    setCell(part, 1, col::Current, QStringLiteral("150")); // 50 × rate 2 × 0.8
    setCell(part, 3, col::Current, QStringLiteral("14"));  // 4 × 3.5
    part->Edit2->setText(QStringLiteral("100.5"));         // 押金
    part->Edit18->setText(QStringLiteral("3"));            // 公摊电费 30 ÷ 3
    QTest::mouseClick(part->BitBtn1, Qt::LeftButton);
    // A save that works says nothing, so any message here is a failure, and its text is shown as
    // the reason.
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    m_partId = part->BillId;
    QVERIFY(m_partId > 0);
    // 新单 in the other layout ends the saved receipt here too.
    const QString partTotal = part->Edit3->text();
    // Both totals are read now because starting the next receipt clears them from this frame.
    const QString partCapitals = part->Edit5->text();

    // All-fees grid: the same receipt typed into rows 14 to 23.
    ReceiptEntryFrame* all = newReceipt(true);
    QVERIFY(all && qobject_cast<TFrame_SS_Sale_HideDetail1*>(all));
    // One caption row and 23 fee rows.
    QCOMPARE(all->GridRowCount, 24);
    // This frame has no boxes for the fixed fees: the pointer is null and the list empty. Code
    // shared by both frames must check before it uses Edit2.
    QVERIFY(!all->Edit2 && all->fixedFeeEdits().isEmpty());
    pickRoom(all, QStringLiteral("R201"));
    QCOMPARE(all->Edit15->text(), QStringLiteral("李记"));
    QCOMPARE(all->Edit17->text(), QStringLiteral("20"));
    // The rent arrives as quantity 1 at the room's 500, since charging by area is off.
    QCOMPARE(cell(all, 15, col::Qty), QStringLiteral("1"));
    QCOMPARE(cell(all, 15, col::Amount), QStringLiteral("500.00"));
    QCOMPARE(cell(all, 14, col::Amount), QStringLiteral("0.00"));
    // The saved receipt moved the room's readings on to 150 and 14.
    QCOMPARE(cell(all, 1, col::Last), QStringLiteral("150"));
    // 50 units again, from 150 to 200, and so 80.00 as in the part grid. Water goes from 14 to 18,
    // 4 units, 14.00.
    setCell(all, 1, col::Current, QStringLiteral("200"));
    setCell(all, 3, col::Current, QStringLiteral("18"));
    setCell(all, 14, col::Qty, QStringLiteral("1"));
    setCell(all, 14, col::Price, QStringLiteral("100.5"));
    all->Edit18->setText(QStringLiteral("3"));
    // The totals must agree on screen before the save, so a difference found later in the stored
    // rows comes from the saving and not from the calculation.
    QCOMPARE(all->Edit3->text(), partTotal);
    QCOMPARE(all->Edit5->text(), partCapitals);
    QTest::mouseClick(all->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    m_allFeesId = all->BillId;
    QVERIFY(m_allFeesId > m_partId);

    const QList<QStringList> a =
        m_session->rows("ss_sale", kSaleColumns, QStringLiteral("saleid=%1").arg(m_partId));
    const QList<QStringList> b =
        m_session->rows("ss_sale", kSaleColumns, QStringLiteral("saleid=%1").arg(m_allFeesId));
    // Checked before the two are compared, because two empty results would also be equal.
    QCOMPARE(a.size(), 1);
    QCOMPARE(b, a);
    // 80 + 14 + 10 + 100.5 + 500 + 50 + 7.5
    QCOMPARE(a[0][kSaleColumns.split(',').indexOf("totalamt")], QStringLiteral("762"));
    QCOMPARE(m_session->value("ss_sale", "billtype", QStringLiteral("saleid=%1").arg(m_partId)), "0");
    QCOMPARE(m_session->value("ss_sale", "billtype", QStringLiteral("saleid=%1").arg(m_allFeesId)), "1");
    QCOMPARE(chargedLines(m_allFeesId), chargedLines(m_partId));
    // One line for each fee, the uncharged ones included.
    QCOMPARE(lineCount(m_allFeesId), 23);
    QCOMPARE(m_session->value("ss_saledetail", "flag1",
                              QStringLiteral("saleid=%1 and defaultname='房租费'").arg(m_allFeesId)),
             "0");
}

void TestAllFeesEntry::editInTheFrameOfTheBillType_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<bool>("listSample"); // the layout setting must not matter
    QTest::addColumn<int>("billType");
    QTest::newRow("all-fees receipt, part grid chosen") << true << false << 1;
    QTest::newRow("all-fees receipt, all-fees chosen") << true << true << 1;
    QTest::newRow("part-grid receipt, all-fees chosen") << false << true << 0;
    // Opens the stored all-fees receipt as type 2. The frame with every fee must appear, and the
    // save writes billtype 1, the type of the frame and not the 2 it was opened with.
    QTest::newRow("a type of neither grid opens every fee") << true << false << 2;
}

void TestAllFeesEntry::editInTheFrameOfTheBillType()
{
    QFETCH(bool, allFees);
    QFETCH(bool, listSample);
    QFETCH(int, billType);
    const int id = allFees ? m_allFeesId : m_partId;
    QVERIFY(id > 0);
    // Counted before the edits: saving an edited receipt must replace its lines, not add a second
    // set.
    const int lines = lineCount(id);
    const bool saved = ListSample;
    ListSample = listSample;
    // Edit twice: the second edit reads what the first stored.
    for (const QString& rent : {QStringLiteral("600"), QStringLiteral("650")}) {
        // A new form for each pass, so the second one loads from the server what the first saved.
        // The id and type are set before show, and the checks right after it expect the receipt to
        // be loaded.
        TForm_SS_Sale_Edit1 edit;
        edit.BillId = id;
        edit.BillType = billType;
        edit.show();
        // In the edit form this member holds whichever frame the type called for, so feesInGrid
        // tells which one it is.
        ReceiptEntryFrame* frame = edit.ShowDetailFrame;
        QCOMPARE(frame->feesInGrid(), allFees);
        QCOMPARE(frame->BoxAdr->currentText(), QStringLiteral("C栋201"));
        QCOMPARE(frame->Edit18->text(), QStringLiteral("3"));
        if (allFees) {
            QCOMPARE(cell(frame, 14, col::Amount),
                     QStringLiteral("100.50")); // as stored, at the entry's decimals
            QCOMPARE(cell(frame, 1, col::Current), QStringLiteral("200"));
            setCell(frame, 15, col::Price, rent);
            // The quantity is still 1, so the new price is also the amount: 600 gives 600.00.
            QCOMPARE(cell(frame, 15, col::Amount), rent + QStringLiteral(".00"));
        } else {
            QCOMPARE(frame->Edit2->text(), QStringLiteral("100.5"));
            frame->Edit4->setText(rent);
        }
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QCOMPARE(edit.Saved, 1);
        QCOMPARE(lineCount(id), lines);
        QCOMPARE(m_session->value("ss_sale", "fz_amt", QStringLiteral("saleid=%1").arg(id)).toDouble(),
                 rent.toDouble());
        QCOMPARE(m_session->value("ss_sale", "billtype", QStringLiteral("saleid=%1").arg(id)),
                 allFees ? "1" : "0");
    }
    ListSample = saved;
}

void TestAllFeesEntry::copyGoesToTheFrameOfItsLayout()
{
    QVERIFY(m_allFeesId > 0 && m_partId > 0);
    // Puts the part grid up first, so that the copy has to switch the window.
    newReceipt(false);
    // An all-fees receipt while the part grid shows: the window switches.
    CopyBillId = m_allFeesId;
    // N1Click takes the receipt to copy and its type from these two globals; both must be set
    // before the call.
    SelBillType = 1;
    m_form->N1Click();
    QVERIFY(m_form->ShowDetailFrame->isHidden());
    QVERIFY(ListSample);
    QCOMPARE(listSample(), QStringLiteral("1"));
    ReceiptEntryFrame* all = m_form->HideDetailFrame;
    // The copy is a new receipt with no id until it is saved. An id here would mean that saving
    // overwrites the original.
    QCOMPARE(all->BillId, 0);
    QCOMPARE(all->BoxAdr->currentText(), QStringLiteral("C栋201"));
    QCOMPARE(cell(all, 14, col::Amount), QStringLiteral("100.50"));
    // 650 is the rent the last edit stored; the receipt was first saved with 500.
    QCOMPARE(cell(all, 15, col::Amount), QStringLiteral("650.00"));
    // The meters go on from the room's readings: the copy charges every
    // fee of the receipt but what its meters used.
    QCOMPARE(cell(all, 1, col::Last), cell(all, 1, col::Current));
    const QList<QStringList> stored = m_session->rows("ss_sale", "totalamt,df_amt,sf_amt,rf_amt,rq_amt",
                                                      QStringLiteral("saleid=%1").arg(m_allFeesId));
    QCOMPARE(stored.size(), 1);
    double total = stored[0][0].toDouble();
    // Starts at 1 because column 0 is the total the metered amounts are taken from. Here 912 − 80
    // − 14 leaves 818, where 912 is the first total, 762, plus the 150 by which the rent rose.
    for (int i = 1; i < stored[0].size(); ++i)
        total -= stored[0][i].toDouble();
    QCOMPARE(all->Edit3->text().toDouble(), total);
    QTest::mouseClick(all->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(all->BillId > m_allFeesId);
    QCOMPARE(lineCount(all->BillId), 23);
    QStringList unmetered = chargedLines(m_allFeesId);
    // Drops the lines of metered fees by the name before the "=". A name that is no known fee
    // gives a negative index and is kept, so an unexpected line shows up as a difference.
    unmetered.removeIf([](const QString& line) {
        const int item = FeeItemIndex(line.section(QLatin1Char('='), 0, 0));
        return item >= 0 && FeeItems()[item].kind == FeeKind::Metered;
    });
    QCOMPARE(chargedLines(all->BillId), unmetered);

    // A part-grid receipt goes back to the part grid.
    CopyBillId = m_partId;
    SelBillType = 0;
    m_form->N1Click();
    QVERIFY(!m_form->ShowDetailFrame->isHidden());
    QVERIFY(m_form->HideDetailFrame->isHidden());
    QCOMPARE(listSample(), QStringLiteral("0"));
    QCOMPARE(m_form->ShowDetailFrame->Edit2->text(), QStringLiteral("100.5"));
}

void TestAllFeesEntry::listSampleChoosesTheFrame()
{
    // Only the global is set, not the stored setting; a window under construction goes by the
    // global.
    ListSample = true;
    {
        TForm_SS_Sale form;
        form.show();
        QVERIFY(!form.HideDetailFrame->isHidden());
        QVERIFY(form.ShowDetailFrame->isHidden());
        QCOMPARE(form.shownFrame(), form.HideDetailFrame);
        // The button names the layout a click would lead to, not the one shown.
        QCOMPARE(form.SpeedButton1->text(), QStringLiteral("切换到部分费用表格模式"));
        QCOMPARE(form.focusWidget(), form.HideDetailFrame->BoxAdr);
        // A receipt half typed in the hidden frame survives two switches.
        form.HideDetailFrame->Edit15->setText(QStringLiteral("半张"));
        // Each click changes three things together: the frame shown, ListSample and the stored
        // setting.
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(!form.ShowDetailFrame->isHidden());
        QCOMPARE(form.SpeedButton1->text(), QStringLiteral("切换到全部费用表格模式"));
        QCOMPARE(listSample(), QStringLiteral("0"));
        QVERIFY(!ListSample);
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(!form.HideDetailFrame->isHidden());
        QCOMPARE(listSample(), QStringLiteral("1"));
        QCOMPARE(form.HideDetailFrame->Edit15->text(), QStringLiteral("半张"));
    }
    // The stored setting is "1" at this point, yet the new window must open with the part grid: it
    // follows the global. False also matches the frame m_form still shows, which newReceiptIn
    // relies on when it decides whether to switch.
    ListSample = false;
    TForm_SS_Sale form;
    form.show();
    QCOMPARE(form.shownFrame(), form.ShowDetailFrame);
    QVERIFY(form.HideDetailFrame->isHidden());
}

void TestAllFeesEntry::areaRowsFollowTheRoomArea()
{
    MjFzf = true;
    ReceiptEntryFrame* all = newReceipt(true);
    QVERIFY(all);
    pickRoom(all, QStringLiteral("R201"));
    QCOMPARE(cell(all, 15, col::Amount), QStringLiteral("10000.00")); // 500 × 20
    QCOMPARE(cell(all, 16, col::Amount), QStringLiteral("50.00"));    // management: setting off
    // An area of 0 does not make the rent 0; it is charged once, at 500.
    all->Edit17->setText(QStringLiteral("0"));
    QCOMPARE(cell(all, 15, col::Amount), QStringLiteral("500.00"));
    // A lone minus sign is turned into "0" at once, while typing, unlike "1.2.3" below, which is
    // corrected when the focus leaves.
    all->Edit17->setText(QStringLiteral("-"));
    QCOMPARE(all->Edit17->text(), QStringLiteral("0"));
    all->Edit17->setText(QStringLiteral("10.5"));
    QCOMPARE(cell(all, 15, col::Amount), QStringLiteral("5250.00"));
    // Leaving the box with a non-number sets "0".
    all->Edit17->setFocus();
    all->Edit17->setText(QStringLiteral("1.2.3"));
    all->Edit15->setFocus();
    QCOMPARE(all->Edit17->text(), QStringLiteral("0"));
}

// A layout read with fewer rows than the last one leaves the entries past
// its rows as that read gave them.
void TestAllFeesEntry::layoutEntriesPastTheRowsReadStay()
{
    // The server must hold no rows for this layout; otherwise the frame would read those and the
    // local changes below would have no effect.
    QVERIFY(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
    // Sorted as the layout numbers its entries, so the last row's position here is also its index
    // in itemNames.
    const QList<QStringList> order = m_session->localRows(
        QStringLiteral("select recid,defaultcaption from g_config where gridname=? order by colno asc,recid asc"),
        {kPrintLayout});
    QVERIFY(order.size() > 2);
    const QString lastId = order.last().at(0);
    const QString lastName = order.last().at(1);
    const int last = int(order.size()) - 1;
    m_session->execLocal(QStringLiteral("update g_config set colcaption='杂项' where recid=?"), {lastId});
    // Runs on a failed check too, which returns early. It finds the row by recid because the case
    // moves it to another gridname.
    auto restore = qScopeGuard([&] {
        m_session->execLocal(QStringLiteral("update g_config set gridname=?, colcaption=defaultcaption "
                                            "where recid=?"),
                             {kPrintLayout, lastId});
    });
    ReceiptEntryFrame* all = newReceipt(true);
    QVERIFY(all);
    QCOMPARE(all->layout().itemNames[last], lastName);
    QCOMPARE(all->layout().captionOf(lastName), QStringLiteral("杂项"));
    // The layout loses its last row: 新单 reads the others.
    m_session->execLocal(QStringLiteral("update g_config set gridname='—' where recid=?"), {lastId});
    // The same frame must read again, since only its layout object still holds the entries of the
    // longer read.
    QTest::mouseClick(all->BitBtn4, Qt::LeftButton);
    QVERIFY(all->layout().loaded());
    QCOMPARE(all->layout().itemNames[last], lastName);
    QCOMPARE(all->layout().captionOf(lastName), QStringLiteral("杂项"));
    // The last entry may be a header item, which has no row in the grid and gives a negative
    // index.
    const int item = FeeItemIndex(lastName);
    if (item >= 0)
        QCOMPARE(all->grid().cell(0, all->grid().rowOfItem(item)), QStringLiteral("杂项"));
}

void TestAllFeesEntry::simpleAndDefaultModesRoundTrip()
{
    // A caption set earlier in the layout dialog is gone after either mode.
    m_session->execLocal(
        QStringLiteral("update g_config set colcaption='订金' where defaultcaption='押金' and gridname=?"),
        {kPrintLayout});
    ReceiptEntryFrame* all = newReceipt(true);
    QVERIFY(all);
    QVERIFY(shownItems(all).contains(QStringLiteral("订金")));
    // The answer is queued beforehand because the question is asked and answered inside the call.
    m_messages->answerNext(ui::Answer::Ok);
    all->SpeedButton2Click();
    // Just the question; a second message would mean the mode was not applied.
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("“押金”")), qPrintable(m_messages->lastText()));
    const QStringList simple{"电费(度)", "水费(吨)", "押金",   "房租费",  "管理费",
                             "卫生费",   "网络费",   "电视费", "其它费用"};
    QCOMPARE(shownItems(all), simple);
    // The server holds exactly this workstation's rows.
    QList<QStringList> local;
    // Picks the columns in the order the server query below names them, so that the rows compare
    // directly.
    for (const QStringList& row : localLayoutRows(*m_session))
        local << QStringList{row[2], row[3], row[4], row[6], row[7]};
    QList<QStringList> server = m_session->rows(
        "xt_lvcfg", "colname,colcaption,colwidth,colno,defaultcaption", "gridname='单据录入打印明细'");
    std::sort(local.begin(), local.end());
    std::sort(server.begin(), server.end());
    QCOMPARE(server, local);
    QCOMPARE(server.size(), 34);
    // The header keeps every field.
    QVERIFY(all->Edit18->isVisible() && all->Edit19->isVisible());
    // Twice gives the same layout.
    m_messages->answerNext(ui::Answer::Ok);
    all->SpeedButton2Click();
    QCOMPARE(shownItems(all), simple);
    // Still 34: applying the mode again replaces the server's rows and does not add to them.
    QCOMPARE(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").size(), 34);

    // The part grid's button writes its own set to the same layout.
    ReceiptEntryFrame* part = newReceipt(false);
    m_messages->answerNext(ui::Answer::Ok);
    part->SpeedButton2Click();
    QCOMPARE(shownItems(part), (QStringList{"电费(度)", "水费(吨)"}));

    all = newReceipt(true);
    // Both frames read one layout, so the part grid's simple mode also hides the fixed fees here.
    QCOMPARE(shownItems(all), (QStringList{"电费(度)", "水费(吨)"}));
    m_messages->answerNext(ui::Answer::Ok);
    // Default mode removes the server's rows and sets the local ones back to their own default
    // columns.
    all->SpeedButton3Click();
    QVERIFY(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
    for (const QStringList& row : localLayoutRows(*m_session)) {
        QCOMPARE(row[3], row[7]); // colcaption = defaultcaption
        QCOMPARE(row[4], row[8]); // colwidth = defaultwidth
        QCOMPARE(row[6], row[9]); // colno = defaultcolno
    }
    QStringList all23;
    for (const FeeItem& fee : FeeItems())
        all23 << fee.defaultName;
    QStringList shown = shownItems(all);
    // Only the set of fees matters here, so both lists are sorted before they are compared.
    std::sort(shown.begin(), shown.end());
    std::sort(all23.begin(), all23.end());
    QCOMPARE(shown, all23);
}

void TestAllFeesEntry::failedLayoutWriteKeepsLocalRows_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<bool>("simple");
    QTest::addColumn<bool>("connectionLost");
    QTest::newRow("all fees, simple, an insert refused") << true << true << false;
    QTest::newRow("part grid, simple, an insert refused") << false << true << false;
    QTest::newRow("all fees, simple, connection lost") << true << true << true;
    QTest::newRow("part grid, default, connection lost") << false << false << true;
    QTest::newRow("all fees, default, connection lost") << true << false << true;
}

// Neither mode may leave anything behind when the server does not take the change: the local rows,
// the rows on screen and the server's empty layout must all be as they were.
void TestAllFeesEntry::failedLayoutWriteKeepsLocalRows()
{
    QFETCH(bool, allFees);
    QFETCH(bool, simple);
    QFETCH(bool, connectionLost);
    // A custom local layout that a failed mode must not touch, and a row
    // the server cannot take (a caption longer than its column).
    m_session->execLocal(
        QStringLiteral("update g_config set colcaption='订金',colwidth=-1 where defaultcaption='押金' and "
                       "gridname=?"),
        {kPrintLayout});
    const QString tooLong(60, QChar(0x5B57));
    m_session->execLocal(
        QStringLiteral("insert into g_config (gridname,colname,colcaption,colwidth,alignment,colno,"
                       "defaultcaption,defaultwidth,defaultcolno) values (?,?,?,80,0,99,?,80,99)"),
        {kPrintLayout, QStringLiteral("extra"), tooLong, tooLong});
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    const QStringList shownBefore = shownItems(frame);
    // The new caption is absent because a width of -1 hides its row. It must still be hidden after
    // the failure.
    QVERIFY(!shownBefore.contains(QStringLiteral("订金")));
    const QList<QStringList> before = localLayoutRows(*m_session);

    // Keeps the connection alive while the global is empty, so that it can be put back after the
    // click.
    auto proxy = ServerProxy;
    if (connectionLost)
        ServerProxy.reset();
    m_messages->answerNext(ui::Answer::Ok);
    if (simple)
        frame->SpeedButton2Click();
    else
        frame->SpeedButton3Click();
    ServerProxy = proxy;

    // The question and then the failure. The exact wording is checked just for the refused insert.
    QCOMPARE(m_messages->count(), 2);
    if (!connectionLost)
        QCOMPARE(m_messages->lastText(), QStringLiteral("设置失败！"));
    QCOMPARE(localLayoutRows(*m_session), before);
    QCOMPARE(shownItems(frame), shownBefore);
    // No half layout for the other clients.
    QVERIFY(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
    // The global request buffers must be released on the failing path too, or the next request
    // would find old data in them.
    QVERIFY(RequestArray.isNull() && ReplyArray.isNull());

    // Takes the extra row out again, so that later cases find the usual 34 and no caption the
    // server refuses.
    m_session->execLocal(QStringLiteral("delete from g_config where colname='extra' and gridname=?"),
                         {kPrintLayout});
    m_session->execLocal(
        QStringLiteral("update g_config set colwidth=defaultwidth,colcaption=defaultcaption where "
                       "gridname=?"),
        {kPrintLayout});
}

void TestAllFeesEntry::defaultModeWithALocalFailureReloads_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::newRow("all fees") << true;
    QTest::newRow("part grid") << false;
}

// 恢复默认模式 removes the server's rows and then cannot reset this
// workstation's: the operator is told which half did not apply, and the
// frame shows what the readers take now (the local rows), not the layout
// the server no longer holds. Its question shows no icon.
void TestAllFeesEntry::defaultModeWithALocalFailureReloads()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    m_messages->answerNext(ui::Answer::Ok);
    // Simple mode first, so that the server has rows for default mode to remove.
    frame->SpeedButton2Click();
    QVERIFY(!m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
    // This workstation's rows differ from the server's from here on.
    m_session->execLocal(
        QStringLiteral(
            "update g_config set colcaption='公摊电',colwidth=80 where defaultcaption='公摊电费(度)' "
            "and gridname=?"),
        {kPrintLayout});
    // The frame still shows the server's layout, where this fee is hidden. Seeing it at the end
    // therefore proves that the local rows were read.
    QVERIFY(!shownItems(frame).contains(QStringLiteral("公摊电")));
    // The trigger sits in the workstation's own database, so its updates fail while its reads and
    // the server's part go on as usual.
    m_session->execLocal(
        QStringLiteral("create trigger lock_layout before update on g_config when "
                       "old.gridname='单据录入打印明细' begin select raise(abort,'配置文件只读'); end"));
    // Drops the question asked by simple mode, so that the count and the first message below
    // belong to default mode alone.
    m_messages->clear();
    m_messages->answerNext(ui::Answer::Ok);
    frame->SpeedButton3Click();
    // Removed before the clean-up at the end, which updates the same rows and would be refused.
    m_session->execLocal(QStringLiteral("drop trigger lock_layout"));

    QCOMPARE(m_messages->count(), 2);
    QCOMPARE(m_messages->messages().first().icon, ui::Icon::None);
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("服务器上的表格列配置已清除")),
             qPrintable(m_messages->lastText()));
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("配置文件只读")),
             qPrintable(m_messages->lastText()));
    QVERIFY(m_session->rows("xt_lvcfg", "lvcfgid", "gridname='单据录入打印明细'").isEmpty());
    QVERIFY(shownItems(frame).contains(QStringLiteral("公摊电")));
    QVERIFY(RequestArray.isNull() && ReplyArray.isNull());

    m_session->execLocal(
        QStringLiteral(
            "update g_config set colwidth=defaultwidth,colcaption=defaultcaption,colno=defaultcolno "
            "where gridname=?"),
        {kPrintLayout});
}

void TestAllFeesEntry::saveOpensPreviewAndPrintsToPdf()
{
    QStringList shown;
    // The callback gets each report the capture sees and notes its total in capitals from the
    // first page.
    const testsupport::BillPrintCapture print(QStringLiteral("receipt.pdf"), [&](report::Report& report) {
        shown << report.preparedReport().page(0).textOf(QStringLiteral("TotalCN"));
    });
    QVERIFY(print.isReady());
    PrintPreview = true;

    ReceiptEntryFrame* all = newReceipt(true);
    QVERIFY(all);
    // Fills the list of print styles, which the printing below needs.
    all->LoadComboItems();
    QVERIFY(all->BoxPrintStyle->count() > 0);
    pickRoom(all, QStringLiteral("R201"));
    all->CheckBox1->setChecked(true);
    QTest::mouseClick(all->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    // Exactly one report, carrying the same capitals as the frame; a second preview would add an
    // entry.
    QCOMPARE(shown, QStringList{all->Edit5->text()});

    // Without the preview the button prints the receipt just saved straight to the capture's PDF,
    // so a file with content shows that it printed.
    PrintPreview = false;
    all->BitBtn2Click();
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(print.pdfSize() > 0);
}

QTEST_MAIN(TestAllFeesEntry)
#include "tst_all_fees_entry.moc"
