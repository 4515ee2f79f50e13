// Stored receipts opened again in the entry frames against a real server:
// an imported receipt edited and saved without a change stays as it was to
// the byte, an edit keeps every charge it does not change, a copy takes every
// line and the room area, and neither an edit nor a copy goes on with two
// lines of one grid row; amounts and the total are held at the account set's
// precision in both layouts, a usage keeps no binary residue, an amount the
// database cannot hold is refused with the name of its field (also when
// Enter leaves its cell for the next row), and the entry window shows no
// receipt that is gone.

#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"
#include "client/import/receipt_import.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/lists/bill_conditions.h"
#include "client/receipts/receipt_globals.h"
#include "client_support/bill_print_capture.h"
#include "entry_steps.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "support/rpc_client.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace receipts;
using testsupport::cell;
using testsupport::pickRoom;
using testsupport::setCell;

namespace {

// The headings stand in the same order as the cells of each row built in importReceipt. The preset
// field map is made from these names, so a heading added or moved here must be added or moved
// there too, or values land under the wrong column.
const QStringList kSheetColumns{"明细行数",     "收据模式(0-输入框模式 1-列表模式)",
                                "房间地址",     "房间面积",
                                "系统项目名称", "自定义项目名称",
                                "上月计数",     "本月计数",
                                "电表倍率",     "实用",
                                "单价",         "公摊用户数",
                                "明细备注"};

// One line of a receipt sheet: item, last and current reading, meter rate,
// usage and price, and the caption (the item's name when empty) and remark.
struct SheetLine
{
    // All values are text, so a reading or rate that does not apply goes into the sheet as an
    // empty cell and not as 0. Trailing members left out of an initialiser are empty strings,
    // which is how most lines below have neither caption nor remark.
    QString item, last, current, rate, usage, price, caption, remark;
};

// The lines of every kind a receipt stores: two meters, the five shared and
// usage-priced fees, and two fixed fees.
const QList<SheetLine> kEveryKind{
    {"电费1(度)", "100", "150", "2", "", "0.6"},
    {"水费1(吨)", "10", "12.5", "", "", "3.5"},
    {"公摊电费(度)", "", "", "", "30", "1"},
    {"公摊水费(吨)", "", "", "", "4", "2.5"},
    {"公摊电梯费", "", "", "", "1", "15"},
    {"污水处理费", "", "", "", "1", "5"},
    {"生活垃圾清理费", "", "", "", "1", "8"},
    {"房租费", "", "", "", "1", "500"},
    {"押金", "", "", "", "1", "300"},
};

// Built anew for each import, because the operator globals are read at that moment; a namespace
// constant would be initialised before main and so before any session. The precision is fixed at 2
// decimals and does not follow the global AmtPoint that one of the cases changes.
importing::ReceiptImportSettings importSettings()
{
    importing::ReceiptImportSettings s;
    s.operatorId = OperatorId;
    s.operatorName = OperatorName;
    s.amtPoint = 2;
    return s;
}

} // namespace

// The slots run in the order of their declaration and share one server session, one entry form and
// the stored rooms. An import for D栋301 moves that room's meter readings, so a case must not
// assume the readings it was created with. Cases with a _data slot run once per row, usually once
// for the grid that holds only part of the fees and once for the one that holds them all.
class TestStoredReceiptEdit : public testsupport::EntryBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void importedReceiptSavedUnchanged_data();
    void importedReceiptSavedUnchanged();
    void importedSharedFeeWalkedThrough_data();
    void importedSharedFeeWalkedThrough();
    void lineChangeKeepsTheFixedFeeLines();
    void copyStartsFromTheRoomsReadings_data();
    void copyStartsFromTheRoomsReadings();
    void unreadPrintStylesSaySo();
    void editOfOneFeeKeepsTheOthers_data();
    void editOfOneFeeKeepsTheOthers();
    void editReadBeforeAnotherIsRefused_data();
    void editReadBeforeAnotherIsRefused();
    void unchangedSaveOfABillEndedMeanwhile_data();
    void unchangedSaveOfABillEndedMeanwhile();
    void escapeClosesTheRoomListFirst_data();
    void escapeClosesTheRoomListFirst();
    void linesARowCannotHold_data();
    void linesARowCannotHold();
    void copyTakesEveryLineAndTheArea();
    void copyOfLinesARowCannotHold_data();
    void copyOfLinesARowCannotHold();
    void amountsHeldAtThePrecision_data();
    void amountsHeldAtThePrecision();
    void usageKeepsNoResidue();
    void amountBeyondTheDatabase_data();
    void amountBeyondTheDatabase();
    void enterToTheNextRowChecksTheCell_data();
    void enterToTheNextRowChecksTheCell();
    void numberWithWideSpaceNamesItsCell();
    void newReceiptEndsADeletedOneInTheOtherLayout();
    void previewOfADeletedReceipt();
    void headerTabOrder();
    void remarkBoxOffersClearRow();
    void payWaysReadWhenTheListDrops();
    void failedRefreshKeepsWhatIsTyped_data();
    void boxesTakeWhatTheirColumnsHold_data();
    void boxesTakeWhatTheirColumnsHold();
    void failedRefreshKeepsWhatIsTyped();

private:
    // Imports one receipt of `lines` in the layout `allFees` through the
    // client's import; its saleid, 0 when it failed.
    int importReceipt(bool allFees, const QList<SheetLine>& lines, const QString& area = QStringLiteral("0"),
                      const QString& shareUsers = QStringLiteral("1"));
    // A receipt of `first` at 200, a deposit of 300 and `third` at 50.
    int importAroundDeposit(bool allFees, const QString& first, const QString& third);
    // Every column of the receipt and of its lines, lines by key.
    QList<QStringList> storedReceipt(int saleId);
    // What a save that changes nothing keeps: every column of the receipt
    // the operator sees and the charged lines, apart from their keys.
    QList<QStringList> chargedReceipt(int saleId);
    // Imports a receipt of every kind of fee and opens it in `edit`; its id.
    int editImported(TForm_SS_Sale_Edit1& edit, bool allFees);
    ReceiptEntryFrame* newReceipt(bool allFees);
    int lastSaleId();
};

// Runs once before the cases. The bench comes first, since the room is inserted through its
// session, and the entry form is made last, when the room already exists. If the bench cannot
// start, nothing further is set up.
void TestStoredReceiptEdit::initTestCase()
{
    if (!startBench())
        return;
    ListSample = false;
    // The room most cases pick by its code R301 or import under its name D栋301. Its rent is 0, so
    // picking it adds no fixed fee and the totals expected below come from the typed amounts
    // alone. An empty string returned means that the insert succeeded.
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1",
                                       "tablecode,name,namecode,acreage,fz_amt,d_curqty,d_rate,d_price",
                                       "'R301','D栋301','d301',92,0,1385.6,1,1"),
             QString());
    m_form = std::make_unique<TForm_SS_Sale>();
    m_form->resize(1000, 800);
    m_form->show();
}

void TestStoredReceiptEdit::cleanupTestCase()
{
    stopBench();
}

// Takes the highest saleid by sorting downwards and reading the first row, 0 when there is no
// receipt. importReceipt compares the value before and after its run, which relies on new receipts
// getting higher ids.
int TestStoredReceiptEdit::lastSaleId()
{
    const QList<QStringList> rows = m_session->rows("ss_sale", "saleid", "saleid>0", "saleid desc");
    return rows.isEmpty() ? 0 : rows.first().first().toInt();
}

// Builds a sheet in memory with one row per line and runs it through the client's own import and
// the server, so the stored receipt is one an import really produces. A result of 0 stands for any
// failure; callers check for an id above 0 before they go on.
int TestStoredReceiptEdit::importReceipt(bool allFees, const QList<SheetLine>& lines, const QString& area,
                                         const QString& shareUsers)
{
    spreadsheet::SheetTable sheet;
    sheet.columns = kSheetColumns;
    for (int i = 0; i < lines.size(); ++i) {
        const SheetLine& l = lines[i];
        // Only the first row carries the number of lines, for example 9 for kEveryKind, and the
        // following rows leave that cell empty. They are thereby read as further lines of the same
        // receipt; a number in each row would start a new receipt each time.
        sheet.rows << QStringList{i == 0 ? QString::number(lines.size()) : QString(),
                                  allFees ? "1" : "0",
                                  "D栋301",
                                  area,
                                  l.item,
                                  l.caption.isEmpty() ? l.item : l.caption,
                                  l.last,
                                  l.current,
                                  l.rate,
                                  l.usage,
                                  l.price,
                                  shareUsers,
                                  l.remark};
    }
    const int before = lastSaleId();
    // The import does not reach the server by itself but calls the function handed to it for each
    // receipt. Here that function passes the parts of the request to AA_EditBill in the order
    // master, inserts, updates, deletes.
    importing::ReceiptImport run(
        sheet, importing::PresetFieldMap(importing::ReceiptImportKeys(), sheet.columns), importSettings(),
        [proxy = ServerProxy](const EditBillRequest& r) {
            return proxy->AA_EditBill(r.master, r.insertCounts, r.insertRows, r.updateCounts, r.updateRows,
                                      r.deleteCounts, r.deleteRows);
        });
    const importing::ReceiptImportResult result = run.run();
    // Exactly one success is asked for, so a sheet split into two receipts by mistake counts as
    // failed as well.
    if (!result.failures.isEmpty() || result.successes.size() != 1)
        return 0;
    const int id = lastSaleId();
    // The id must have grown: without this test a run that stored nothing would hand back an older
    // receipt, and the case would go on with the wrong one.
    return id > before ? id : 0;
}

// The total is 200 + 300 + 50 = 550. When first and third name the same item, its two lines are
// not neighbours, so a case also covers duplicates that another line separates.
int TestStoredReceiptEdit::importAroundDeposit(bool allFees, const QString& first, const QString& third)
{
    return importReceipt(
        allFees,
        {{first, "", "", "", "1", "200"}, {"押金", "", "", "", "1", "300"}, {third, "", "", "", "1", "50"}});
}

// Takes every column, keys included, with the lines in the order of their keys. It serves the
// cases where a save is refused: even a rewrite of the same lines under new keys would show up as
// a difference. The result is empty when the receipt and its lines are gone.
QList<QStringList> TestStoredReceiptEdit::storedReceipt(int saleId)
{
    const QString where = QStringLiteral("saleid=%1").arg(saleId);
    QList<QStringList> all = m_session->rows("ss_sale", "*", where);
    all += m_session->rows("ss_saledetail", "*", where, "saledetailid asc");
    return all;
}

// The looser comparison for saves that go through. Such a save raises editqty and replaces the
// lines, so neither the edit count nor any key is among the columns; the rest must match as text,
// digit for digit.
QList<QStringList> TestStoredReceiptEdit::chargedReceipt(int saleId)
{
    const QString where = QStringLiteral("saleid=%1").arg(saleId);
    QList<QStringList> all = m_session->rows(
        "ss_sale",
        "billtype,billdate,billcode,opname,billstate,useflag,adrname,acreage,companyname,linkman,phone,skrname,"
        "skfsname,shareuserqty,departmentname,remark,wifi,yj_amt,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,"
        "tc_amt,cf_amt,qt_amt,df_amt,df_amt1,df_amt2,sf_amt,sf_amt1,sf_amt2,rf_amt,rf_amt1,rf_amt2,rq_amt,"
        "rq_amt1,rq_amt2,gtdf_amt,gtsf_amt,gtdt_amt,wsclf_amt,ljqlf_amt,totalamt,cnamt",
        where);
    // Lines without an amount are left out, since they charge nothing. Sorting by defaultname
    // gives a stable order although the keys change with the save; this works as long as each item
    // occurs once in the receipt, as in kEveryKind.
    all += m_session->rows("ss_saledetail", "defaultname,name,lastqty,curqty,rate,qty,price,amt,remark",
                           where + QStringLiteral(" and amt<>0"), "defaultname asc");
    return all;
}

// BillId and BillType must be set before show, because showing the window loads the receipt. The
// id is returned even when the import failed and is then 0, so the caller has to check it before
// it trusts what the window shows.
int TestStoredReceiptEdit::editImported(TForm_SS_Sale_Edit1& edit, bool allFees)
{
    const int id = importReceipt(allFees, kEveryKind);
    edit.BillId = id;
    edit.BillType = allFees ? 1 : 0;
    edit.show();
    return id;
}

// Brings up the layout asked for in the shared form with a receipt not yet saved. The frames
// belong to the form, so callers neither delete the pointer nor keep it beyond the form.
ReceiptEntryFrame* TestStoredReceiptEdit::newReceipt(bool allFees)
{
    return testsupport::newReceiptIn(*m_form, allFees);
}

// These two rows are also used by other cases, whose _data slots call this one. A column or row
// added here therefore reaches all of them, and each would have to fetch it.
void TestStoredReceiptEdit::importedReceiptSavedUnchanged_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::newRow("part grid") << false;
    QTest::newRow("all-fees grid") << true;
}

void TestStoredReceiptEdit::importedReceiptSavedUnchanged()
{
    QFETCH(bool, allFees);
    const int id = importReceipt(allFees, kEveryKind);
    QVERIFY(id > 0);
    const QList<QStringList> before = chargedReceipt(id);
    // One row of ss_sale and nine charged lines, ten in all. The check makes sure that no kind of
    // fee got lost in the import, which a mere comparison of before and after would not notice.
    QCOMPARE(before.size(), 1 + kEveryKind.size());
    // The meters give (150 - 100) x 2 x 0.6 = 60 and 2.5 x 3.5 = 8.75, the shared and usage-priced
    // fees 30 + 10 + 15 + 5 + 8 = 68, the fixed fees 500 + 300 = 800. Together that is 936.75, the
    // figure the later cases start from.
    QCOMPARE(m_session->value("ss_sale", "totalamt", QStringLiteral("saleid=%1").arg(id)),
             QStringLiteral("936.75"));

    TForm_SS_Sale_Edit1 edit;
    edit.BillId = id;
    edit.BillType = allFees ? 1 : 0;
    edit.show();
    ReceiptEntryFrame* frame = edit.ShowDetailFrame;
    QCOMPARE(frame->feesInGrid(), allFees);
    QCOMPARE(cell(frame, 9, col::Amount), QStringLiteral("30.00")); // 公摊电费(度), stored with flag1 0
    QCOMPARE(frame->Edit3->text(), QStringLiteral("936.75"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    // The messages are checked before Saved, so that a refused save fails with the text the
    // operator would have seen and not just with a wrong number.
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(edit.Saved, 1);
    // Saved as any edit, its lines replaced by what the frame shows: what
    // the receipt charges stays.
    QCOMPARE(m_session->value("ss_sale", "editqty", QStringLiteral("saleid=%1").arg(id)), QStringLiteral("1"));
    QCOMPARE(chargedReceipt(id), before);
}

void TestStoredReceiptEdit::importedSharedFeeWalkedThrough_data()
{
    importedReceiptSavedUnchanged_data();
}

void TestStoredReceiptEdit::importedSharedFeeWalkedThrough()
{
    // The import stores a shared fee undivided among its three users; the
    // edit divides a row it recalculates. Walking through every cell with
    // Enter changes nothing, and neither does the save.
    QFETCH(bool, allFees);
    // The last argument sets three sharing users. If walking through row 9 recalculated it, its
    // 30.00 would be divided to 10.00 and the total would drop by 20 to 916.75; the checks after
    // the walk would catch this.
    const int id = importReceipt(allFees, kEveryKind, QStringLiteral("0"), QStringLiteral("3"));
    QVERIFY(id > 0);
    const QList<QStringList> before = chargedReceipt(id);

    TForm_SS_Sale_Edit1 edit;
    edit.BillId = id;
    edit.BillType = allFees ? 1 : 0;
    edit.show();
    edit.activateWindow();
    // The walk sends each key to the widget that has the focus, and Qt gives the focus only within
    // an active window. Without this wait focusWidget could be null or belong to another window.
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    ReceiptEntryFrame* frame = edit.ShowDetailFrame;
    QCOMPARE(frame->Edit18->text(), QStringLiteral("3"));
    QCOMPARE(cell(frame, 1, col::Amount), QStringLiteral("60.00")); // the first row, selected by the load
    QCOMPARE(cell(frame, 9, col::Amount), QStringLiteral("30.00"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("936.75"));
    frame->BoxAdr->setFocus();
    QTRY_VERIFY(frame->BoxAdr->hasFocus());
    // Grid rows are counted from 0 by currentRow but from 1 by cell and setCell, hence the + 1
    // when a visited row is noted below. The walk ends in the remark column of this row.
    const int lastRow = frame->GridRowCount - 2;
    QSet<int> rowsVisited;
    // The focus is asked for again before each key, because Enter moves it from box to box and
    // then into the grid. The limit of 400 keeps a focus that goes in circles from hanging the
    // test; the checks on the visited rows then tell whether the grid was really crossed.
    for (int presses = 0; presses < 400; ++presses) {
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at);
        QTest::keyClick(at, Qt::Key_Return);
        // While a remark is being edited the focus is in BoxRemark2 and not in the grid, so a
        // visible BoxRemark2 counts as being in the grid too.
        if (frame->StringGrid1->hasFocus() || frame->BoxRemark2->isVisible())
            rowsVisited << frame->StringGrid1->currentRow() + 1;
        if (frame->StringGrid1->currentRow() == lastRow &&
            frame->StringGrid1->currentColumn() == frame->layout().column(col::Remark))
            break;
    }
    // Row 1 is the one selected by the load and row 9 is the shared fee at risk. Without these two
    // checks the case would pass even if Enter never entered the grid and so never tested
    // anything.
    QVERIFY(rowsVisited.contains(1));
    QVERIFY(rowsVisited.contains(9));
    QCOMPARE(cell(frame, 9, col::Amount), QStringLiteral("30.00"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("936.75"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(edit.Saved, 1);
    // Saved as any edit, its lines replaced by what the frame shows: what
    // the receipt charges stays.
    QCOMPARE(m_session->value("ss_sale", "editqty", QStringLiteral("saleid=%1").arg(id)), QStringLiteral("1"));
    QCOMPARE(chargedReceipt(id), before);
}

// The deposit shows what is at stake: it is stored as 2 x 150 with its own caption and remark,
// while the box shows only 300. A save that rebuilt the line from the box would turn it into 1 x
// 300 under the default name.
void TestStoredReceiptEdit::lineChangeKeepsTheFixedFeeLines()
{
    // The part grid shows a fixed fee as its amount in a box; an edit that
    // rewrites the lines keeps what else an imported fixed-fee line holds.
    const int id = importReceipt(false, {{"电费1(度)", "100", "150", "1", "", "0.6"},
                                         {"房租费", "", "", "", "1", "500", "三月房租", "含物业"},
                                         {"押金", "", "", "", "2", "150", "押金两月", "退房时退"}});
    QVERIFY(id > 0);
    // Of the three imported lines this picks two, the rent and the deposit. The electricity line,
    // which the edit changes on purpose, stays out of the comparison.
    const QString where = QStringLiteral("saleid=%1 and flag1=0").arg(id);
    const QString fields = QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark");
    const QList<QStringList> before = m_session->rows("ss_saledetail", fields, where, "defaultname asc");
    QCOMPARE(before.size(), 2);
    {
        TForm_SS_Sale_Edit1 edit;
        edit.BillId = id;
        edit.BillType = 0;
        edit.show();
        ReceiptEntryFrame* frame = edit.ShowDetailFrame;
        setCell(frame, 1, col::Current, QStringLiteral("160"));
        // The usage grows from 50 to 60, so electricity costs 60 x 0.6 = 36 and the total is 36 +
        // 500 + 300 = 836. The fixed fees take part in the total although they are not in this
        // grid.
        QCOMPARE(frame->Edit3->text(), QStringLiteral("836"));
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QCOMPARE(edit.Saved, 1);
    }
    QCOMPARE(m_session->value("ss_saledetail", "curqty",
                              QStringLiteral("saleid=%1 and defaultname='电费1(度)'").arg(id)),
             QStringLiteral("160"));
    QCOMPARE(m_session->rows("ss_saledetail", fields, where, "defaultname asc"), before);
}

void TestStoredReceiptEdit::copyStartsFromTheRoomsReadings_data()
{
    importedReceiptSavedUnchanged_data();
}

void TestStoredReceiptEdit::copyStartsFromTheRoomsReadings()
{
    // Room A102 at 860; two receipts take it to 900 and 960. A copy of the
    // first bills from 960, as a new receipt of the room does, and its save
    // leaves the room there.
    QFETCH(bool, allFees);
    // Each layout gets a room of its own, so the second run starts again at 860 and not at the 960
    // the first run left behind. The code is what is typed to pick the room, the name is what the
    // box then shows.
    const QString code = allFees ? QStringLiteral("R103") : QStringLiteral("R102");
    const QString room = allFees ? QStringLiteral("A103") : QStringLiteral("A102");
    QCOMPARE(
        m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,d_curqty,d_rate,d_price",
                                  QStringLiteral("'%1','%2','%3',860,1,1").arg(code, room, code.toLower())),
        QString());
    QList<int> saved;
    // The two receipts are chained: the second expects 900 as its last reading, which proves that
    // saving the first moved the room on. The copy below then has three distinct readings to
    // choose from, 860, 900 and 960, and only the last is right.
    for (const auto& [from, to] : {std::pair{"860", "900"}, std::pair{"900", "960"}}) {
        ReceiptEntryFrame* frame = newReceipt(allFees);
        QVERIFY(frame);
        pickRoom(frame, code);
        QCOMPARE(cell(frame, 1, col::Last), QString::fromLatin1(from));
        setCell(frame, 1, col::Current, QString::fromLatin1(to));
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QVERIFY(frame->BillId > 0);
        saved << frame->BillId;
    }
    const int first = saved.first();
    const QString atRoom = QStringLiteral("name='%1'").arg(room);
    QCOMPARE(m_session->value("aa_adr", "d_curqty", atRoom), QStringLiteral("960"));

    // N1Click takes the receipt to copy and its layout from these two globals, so both must be set
    // before the call. The frame is fetched afterwards through shownFrame, as the copy decides
    // which layout is shown.
    CopyBillId = first;
    SelBillType = allFees ? 1 : 0;
    m_form->N1Click();
    ReceiptEntryFrame* frame = m_form->shownFrame();
    QCOMPARE(frame->feesInGrid(), allFees);
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->BoxAdr->currentText(), room);
    // The copied receipt itself ran from 860 to 900. Taking over those readings would charge the
    // same usage again, so the copy starts with last and current both at 960, a usage of 0 and a
    // total of 0.
    QCOMPARE(cell(frame, 1, col::Last), QStringLiteral("960"));
    QCOMPARE(cell(frame, 1, col::Current), QStringLiteral("960"));
    QCOMPARE(cell(frame, 1, col::Qty), QStringLiteral("0"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > first);
    // Saving the copy writes its current reading to the room. Had the copy kept 900, the room
    // would have been set back and the next receipt would charge the 60 between 900 and 960 a
    // second time.
    QCOMPARE(m_session->value("aa_adr", "d_curqty", atRoom), QStringLiteral("960"));
}

// A receipt is saved first, so that printing gets as far as the styles and does not stop at an
// unsaved receipt. The case then takes the styles' table away, refreshes and prints, and finally
// checks that a refresh brings the styles back.
void TestStoredReceiptEdit::unreadPrintStylesSaySo()
{
    ReceiptEntryFrame* frame = newReceipt(false);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R301"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    // The styles' table cannot be read when 刷新 reads them again.
    auto printDb = [](const QString& sql) {
        localdb::LocalQuery q;
        q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
        q.setSQL(sql);
        q.ExecSQL();
    };
    printDb(QStringLiteral("alter table PrintConfig rename to PrintConfigAway"));
    // Puts the table back should a check fail half way, since a failed check leaves the function
    // at once and the later cases need the print styles. The refresh also fills the frame's list
    // again.
    auto back = qScopeGuard([&] {
        printDb(QStringLiteral("alter table PrintConfigAway rename to PrintConfig"));
        frame->SpeedButton1Click();
    });
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QCOMPARE(frame->BoxPrintStyle->count(), 0);
    QTest::mouseClick(frame->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("读取收据打印样式失败！\r\n")),
             qPrintable(m_messages->lastText()));
    // The heading alone is not enough: some text has to follow it, so that the operator also
    // learns the reason for the failure.
    QVERIFY(m_messages->lastText().size() > QStringLiteral("读取收据打印样式失败！\r\n").size());
    // From here the table is renamed back in plain sight. The guard is dismissed because it would
    // otherwise run the same rename again at the end, when PrintConfigAway no longer exists.
    back.dismiss();
    printDb(QStringLiteral("alter table PrintConfigAway rename to PrintConfig"));
    QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton);
    QVERIFY(frame->BoxPrintStyle->count() > 0);
}

void TestStoredReceiptEdit::editOfOneFeeKeepsTheOthers_data()
{
    importedReceiptSavedUnchanged_data();
}

void TestStoredReceiptEdit::editOfOneFeeKeepsTheOthers()
{
    QFETCH(bool, allFees);
    const int id = importReceipt(allFees, kEveryKind);
    QVERIFY(id > 0);
    {
        TForm_SS_Sale_Edit1 edit;
        edit.BillId = id;
        edit.BillType = allFees ? 1 : 0;
        edit.show();
        ReceiptEntryFrame* frame = edit.ShowDetailFrame;
        if (allFees)
            setCell(frame, 15, col::Price, QStringLiteral("600")); // 房租费, one month
        else
            frame->Edit4->setText(QStringLiteral("600"));
        // The rent goes from 500 to 600, so the total is 936.75 + 100 = 1036.75. It includes fees
        // the operator did not touch, whether they are shown in a box or in the grid.
        QCOMPARE(frame->Edit3->text(), QStringLiteral("1036.75"));
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
        QCOMPARE(edit.Saved, 1);
    }
    const QString where = QStringLiteral("saleid=%1").arg(id);
    const QList<QStringList> sale = m_session->rows(
        "ss_sale",
        "fz_amt,yj_amt,df_amt,sf_amt,gtdf_amt,gtsf_amt,gtdt_amt,wsclf_amt,ljqlf_amt,totalamt,cnamt", where);
    // Checks each fee column by itself and not only the total, as two mistakes could cancel out in
    // the sum. The amount in capitals must belong to the new total.
    QCOMPARE(sale, (QList<QStringList>{{"600", "300", "60", "8.75", "30", "10", "15", "5", "8", "1036.75",
                                        "壹仟零叁拾陆元柒角伍分"}}));
    QList<QStringList> charged;
    for (const QStringList& line : m_session->rows("ss_saledetail", "defaultname,amt",
                                                   where + QStringLiteral(" and amt<>0"), "defaultname asc"))
        charged << line;
    // Nine charged lines must still be there, and their sum must equal the total of the master
    // row. QCOMPARE compares doubles with a small relative tolerance, so adding them up in binary
    // does no harm.
    QCOMPARE(charged.size(), kEveryKind.size());
    double sum = 0;
    for (const QStringList& line : charged)
        sum += line[1].toDouble();
    QCOMPARE(sum, 1036.75);
}

void TestStoredReceiptEdit::editReadBeforeAnotherIsRefused_data()
{
    importedReceiptSavedUnchanged_data();
}

// Two operators open one receipt; the second to save is told, and the
// receipt keeps the first one's save whole: its columns, total and lines
// agree. Opened again, the receipt takes the second one's change.
void TestStoredReceiptEdit::editReadBeforeAnotherIsRefused()
{
    QFETCH(bool, allFees);
    const int id = importReceipt(allFees, kEveryKind);
    QVERIFY(id > 0);
    auto open = [&](TForm_SS_Sale_Edit1& edit) {
        edit.BillId = id;
        edit.BillType = allFees ? 1 : 0;
        edit.show();
        return edit.ShowDetailFrame;
    };
    auto raiseRent = [&](ReceiptEntryFrame* frame) {
        if (allFees)
            setCell(frame, 15, col::Price, QStringLiteral("600")); // 房租费, one month
        else
            frame->Edit4->setText(QStringLiteral("600"));
    };
    const QString where = QStringLiteral("saleid=%1").arg(id);
    // Both windows load the receipt before either one saves, so both hold the same earlier state.
    // The names follow the order of saving and not of opening: late was opened first but saves
    // second.
    TForm_SS_Sale_Edit1 first;
    TForm_SS_Sale_Edit1 second;
    ReceiptEntryFrame* late = open(first);
    ReceiptEntryFrame* early = open(second);
    raiseRent(early);
    QTest::mouseClick(early->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(second.Saved, 1);
    // Taken after the first save with all columns and keys. The refused save must leave exactly
    // this behind, so it may neither replace lines nor raise the edit count before it is turned
    // down.
    const QList<QStringList> saved = storedReceipt(id);

    setCell(late, 1, col::Current, QStringLiteral("160")); // 电费1(度), 20 more
    QTest::mouseClick(late->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据已被其他操作员修改，请重新打开后再改！")});
    QCOMPARE(first.Saved, 0);
    QVERIFY(first.isVisible());
    QCOMPARE(storedReceipt(id), saved);
    // The late window still shows a rent of 500. Had its save gone through, it would have undone
    // the other operator's change without a word, although only a meter reading was edited there.
    QCOMPARE(m_session->value("ss_sale", "fz_amt", where), QStringLiteral("600"));

    m_messages->clear();
    TForm_SS_Sale_Edit1 again;
    ReceiptEntryFrame* frame = open(again);
    setCell(frame, 1, col::Current, QStringLiteral("160"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(again.Saved, 1);
    const QList<QStringList> sale = m_session->rows("ss_sale", "fz_amt,df_amt1,totalamt,cnamt", where);
    // Electricity is now (160 - 100) x 2 x 0.6 = 72, which is 12 more than before, so the total is
    // 1036.75 + 12 = 1048.75. The 600 for rent shows that the window opened again started from the
    // other operator's save.
    QCOMPARE(sale, (QList<QStringList>{{"600", "72", "1048.75", "壹仟零肆拾捌元柒角伍分"}}));
    double sum = 0;
    for (const QStringList& line : m_session->rows("ss_saledetail", "amt", where))
        sum += line[0].toDouble();
    QCOMPARE(sum, 1048.75);
}

void TestStoredReceiptEdit::unchangedSaveOfABillEndedMeanwhile_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QString>("action"); // AA_NoPassDelBill action and target
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("told");
    for (const bool allFees : {false, true}) {
        const char* grid = allFees ? "all-fees grid" : "part grid";
        // Action and target go to AA_NoPassDelBill as text. The expected message differs by case:
        // a deleted receipt is reported as missing, a voided one as no longer open to changes.
        QTest::addRow("%s, deleted", grid) << allFees << "0"
                                           << "0" << QStringLiteral("单据不存在或已被删除！");
        QTest::addRow("%s, voided", grid) << allFees << "1"
                                          << "1" << QStringLiteral("单据已审核或已作废，不能修改！");
    }
}

// Another operator deletes or voids a receipt while it is open for editing
// here; 保存修改 without a change says so and keeps the window open.
void TestStoredReceiptEdit::unchangedSaveOfABillEndedMeanwhile()
{
    QFETCH(bool, allFees);
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QString, told);
    TForm_SS_Sale_Edit1 edit;
    const int id = editImported(edit, allFees);
    QVERIFY(id > 0);
    ReceiptEntryFrame* frame = edit.ShowDetailFrame;
    QCOMPARE(frame->Edit3->text(), QStringLiteral("936.75"));

    // A separate client with its own login plays the other operator. Going through the shown
    // windows instead would let this client know about the change, and the case is about it not
    // knowing.
    testsupport::RpcClient other(m_session->server());
    const testsupport::TestServer& server = m_session->server();
    QCOMPARE(other.login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
    QCOMPARE(other
                 .callArray("AA_NoPassDelBill",
                            {"0", action, target, QString::number(id), QString::number(server.adminStaffId())})
                 .at(0),
             QString());
    // The state after the other operator's action is what has to last. For the deleted receipt the
    // save must not write it back, and for the voided one it must not touch a single column.
    const QList<QStringList> ended = storedReceipt(id);

    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{told});
    QCOMPARE(edit.Saved, 0);
    QVERIFY(edit.isVisible());
    QCOMPARE(storedReceipt(id), ended);
}

void TestStoredReceiptEdit::escapeClosesTheRoomListFirst_data()
{
    importedReceiptSavedUnchanged_data();
}

// Escape in 修改单据 closes the room list dropped under the room box, not
// the window; an Escape with nothing dropped closes it.
void TestStoredReceiptEdit::escapeClosesTheRoomListFirst()
{
    QFETCH(bool, allFees);
    TForm_SS_Sale_Edit1 edit;
    QVERIFY(editImported(edit, allFees) > 0);
    edit.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    ReceiptEntryFrame* frame = edit.ShowDetailFrame;
    frame->BoxAdr->setFocus();
    QTRY_VERIFY(frame->BoxAdr->hasFocus());
    // Selects the address already in the box, so that the typed text replaces it. Otherwise R30
    // would be added to D栋301 and the list would look for something else.
    frame->BoxAdr->lineEdit()->selectAll();
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("R30"));
    QVERIFY(frame->AdrDB->isVisible());
    QTest::keyClick(frame->BoxAdr, Qt::Key_Escape);
    QVERIFY(!frame->AdrDB->isVisible());
    QVERIFY(edit.isVisible());
    // The key goes to whatever has the focus now, because closing the list may have moved it. The
    // window may take a moment to close, hence the check that tries again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!edit.isVisible());
    QCOMPARE(edit.Saved, 0);
}

// Each row names the items of the first and third line around a deposit. The refused column tells
// whether the save must be turned down; the message then has to name the item in question.
void TestStoredReceiptEdit::linesARowCannotHold_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("second"); // the item of the third line
    QTest::addColumn<bool>("refused");
    // A grid row holds one line: its second line would be lost.
    QTest::newRow("part grid, a shared fee twice") << false << "公摊电费(度)"
                                                   << "公摊电费(度)" << true;
    QTest::newRow("all-fees grid, a fixed fee twice") << true << "房租费"
                                                      << "房租费" << true;
    QTest::newRow("all-fees grid, a shared fee twice") << true << "公摊电费(度)"
                                                       << "公摊电费(度)" << true;
    // A line of no fee item has no row to stand in.
    QTest::newRow("part grid, an item of no row") << false << "旧收费项目"
                                                  << "公摊水费(吨)" << true;
    // The part grid shows a fixed fee's sum from the master, in its box.
    QTest::newRow("part grid, a fixed fee twice") << false << "房租费"
                                                  << "房租费" << false;
}

void TestStoredReceiptEdit::linesARowCannotHold()
{
    QFETCH(bool, allFees);
    QFETCH(QString, item);
    QFETCH(QString, second);
    QFETCH(bool, refused);
    const int id = importAroundDeposit(allFees, item, second);
    QVERIFY(id > 0);
    const QList<QStringList> before = storedReceipt(id);
    {
        TForm_SS_Sale_Edit1 edit;
        edit.BillId = id;
        edit.BillType = allFees ? 1 : 0;
        edit.show();
        ReceiptEntryFrame* frame = edit.ShowDetailFrame;
        QCOMPARE(frame->feesInGrid(), allFees);
        // The part grid takes the rent from the master row, where 200 and 50 are already added up
        // to 250. Two lines are thus no obstacle here, and changing the deposit from 300 to 310
        // gives the save something real to write.
        if (!refused) {
            QCOMPARE(frame->Edit4->text(), QStringLiteral("250"));
            frame->Edit2->setText(QStringLiteral("310"));
        }
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        if (refused) {
            QCOMPARE(m_messages->count(), 1);
            QVERIFY2(m_messages->lastText().contains(item), qPrintable(m_messages->lastText()));
            QCOMPARE(edit.Saved, 0);
        } else {
            QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
            QCOMPARE(edit.Saved, 1);
        }
    }
    if (refused) {
        // Strict comparison including the keys: a refused save must not have replaced or merged
        // any line.
        QCOMPARE(storedReceipt(id), before);
        return;
    }
    const QString where = QStringLiteral("saleid=%1").arg(id);
    QCOMPARE(m_session->rows("ss_sale", "fz_amt,yj_amt,totalamt", where),
             (QList<QStringList>{{"250", "310", "560"}}));
    // The two rent lines have become one of 250. This loses no money, since the box shows their
    // sum, and 250 + 310 = 560 agrees with the total in the master row.
    QCOMPARE(m_session->rows("ss_saledetail", "defaultname,amt", where + QStringLiteral(" and amt<>0"),
                             "defaultname asc"),
             (QList<QStringList>{{"房租费", "250"}, {"押金", "310"}}));
}

void TestStoredReceiptEdit::copyTakesEveryLineAndTheArea()
{
    const int id = importReceipt(false, kEveryKind, QStringLiteral("92"));
    QVERIFY(id > 0);
    newReceipt(false);
    CopyBillId = id;
    SelBillType = 0;
    m_form->N1Click();
    ReceiptEntryFrame* frame = m_form->ShowDetailFrame;
    QCOMPARE(frame->BillId, 0);
    QCOMPARE(frame->Edit17->text(), QStringLiteral("92"));
    QCOMPARE(cell(frame, 10, col::Amount), QStringLiteral("10.00")); // 公摊水费(吨)
    // The meters go on from where the import left the room: nothing used yet.
    QCOMPARE(cell(frame, 1, col::Last), QStringLiteral("150"));
    QCOMPARE(cell(frame, 1, col::Amount), QStringLiteral("0.00"));
    QCOMPARE(cell(frame, 3, col::Last), QStringLiteral("12.5"));
    // The total of the original less its two meter fees: 936.75 - 60 - 8.75 = 868. All other fees
    // are copied in full, whereas the meters start at the room's present readings with no usage.
    QCOMPARE(frame->Edit3->text(), QStringLiteral("868"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > id);
    QCOMPARE(m_session->rows("ss_sale", "acreage,gtsf_amt,totalamt",
                             QStringLiteral("saleid=%1").arg(frame->BillId)),
             (QList<QStringList>{{"92", "10", "868"}}));
}

void TestStoredReceiptEdit::copyOfLinesARowCannotHold_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("refused");
    QTest::newRow("part grid, a shared fee twice") << false << "公摊电费(度)" << true;
    QTest::newRow("all-fees grid, a fixed fee twice") << true << "房租费" << true;
    QTest::newRow("all-fees grid, a shared fee twice") << true << "公摊电费(度)" << true;
    // The part grid copies a fixed fee's sum from the master, into its box.
    QTest::newRow("part grid, a fixed fee twice") << false << "房租费" << false;
}

void TestStoredReceiptEdit::copyOfLinesARowCannotHold()
{
    QFETCH(bool, allFees);
    QFETCH(QString, item);
    QFETCH(bool, refused);
    // The same item is given twice, so there is one receipt with 200 and 50 for it and a deposit
    // of 300.
    const int id = importAroundDeposit(allFees, item, item);
    QVERIFY(id > 0);
    QVERIFY(newReceipt(allFees));
    CopyBillId = id;
    SelBillType = allFees ? 1 : 0;
    m_form->N1Click();
    ReceiptEntryFrame* frame = m_form->shownFrame();
    QCOMPARE(frame->feesInGrid(), allFees);
    QCOMPARE(frame->BillId, 0);
    if (refused) {
        // Never a new receipt short of the line the row could not show.
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(m_messages->lastText().contains(QStringLiteral("多行明细")) &&
                     m_messages->lastText().contains(item),
                 qPrintable(m_messages->lastText()));
        // After the refusal the frame must be an empty new receipt. A half-filled one could be
        // saved by mistake and would charge less than the receipt it was copied from.
        QVERIFY(frame->BoxAdr->currentText().isEmpty());
        QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
        return;
    }
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(frame->Edit4->text(), QStringLiteral("250"));
    // The sum of both rent lines, 200 + 50 = 250, plus the deposit of 300.
    QCOMPARE(frame->Edit3->text(), QStringLiteral("550"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > id);
    QCOMPARE(m_session->value("ss_sale", "totalamt", QStringLiteral("saleid=%1").arg(frame->BillId)),
             QStringLiteral("550"));
}

// The values are halves in decimal that binary cannot hold exactly: 1.005 is stored as slightly
// less, so plain rounding of the double would give 1.00 and not 1.01. An amount that already fits
// keeps its text, as 12.3 does, while a rounded one shows all its decimals, as 1.00 does.
void TestStoredReceiptEdit::amountsHeldAtThePrecision_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("total"); // of two such fees
    QTest::addColumn<QString>("capitals");
    QTest::addColumn<int>("amtPoint");
    const struct
    {
        const char* typed;
        const char* held;
        const char* total;
        const char* capitals;
        int amtPoint;
    } amounts[] = {
        {"1.005", "1.01", "2.02", "贰元零贰分", 2},
        {"2.675", "2.68", "5.36", "伍元叁角陆分", 2},
        {"0.125", "0.13", "0.26", "贰角陆分", 2},
        {"1.0049", "1.00", "2", "贰元整", 2},
        {"12.3", "12.3", "24.6", "贰拾肆元陆角", 2},
        // The amounts keep their tenths of a fen; the total, its capitals
        // and its digits stop at the fen.
        {"1.0005", "1.001", "2", "贰元整", 3},
        {"0.1235", "0.124", "0.25", "贰角伍分", 3},
        {"1.00049", "1.0005", "2", "贰元整", 4},
    };
    for (bool allFees : {false, true})
        for (const auto& a : amounts)
            QTest::addRow("%s %s at %d decimals", allFees ? "all-fees grid" : "part grid", a.typed,
                          a.amtPoint)
                << allFees << a.typed << a.held << a.total << a.capitals << a.amtPoint;
}

void TestStoredReceiptEdit::amountsHeldAtThePrecision()
{
    QFETCH(bool, allFees);
    QFETCH(QString, typed);
    QFETCH(QString, held);
    QFETCH(QString, total);
    QFETCH(QString, capitals);
    QFETCH(int, amtPoint);
    // The precision is a global, so it is set before the receipt is started. The guard puts back 2
    // even when a check fails, because the other cases expect that precision.
    AmtPoint = amtPoint;
    const auto restore = qScopeGuard([] { AmtPoint = 2; });
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R301"));
    setCell(frame, 1, col::Current, cell(frame, 1, col::Last)); // nothing used
    if (allFees) {
        // 房租费 and 管理费 typed straight into 金额 of rows without a price.
        for (int row : {15, 16}) {
            // Quantity and price are emptied first, as an amount would otherwise be worked out
            // from them and not be free to type.
            setCell(frame, row, col::Qty, QString());
            setCell(frame, row, col::Price, QString());
            setCell(frame, row, col::Amount, typed);
            QCOMPARE(cell(frame, row, col::Amount), held);
        }
    } else {
        frame->Edit4->setText(typed);
        frame->Edit6->setText(typed);
    }
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    if (!allFees) {
        QCOMPARE(frame->Edit4->text(), held);
        QCOMPARE(frame->Edit6->text(), held);
    }
    // The total is made from the held amounts and then rounded to the fen: at 3 decimals 1.001 +
    // 1.001 = 2.002 shows as 2, and 0.124 + 0.124 = 0.248 shows as 0.25.
    QCOMPARE(frame->Edit3->text(), total);
    QCOMPARE(frame->Edit5->text(), capitals);
    const QString where = QStringLiteral("saleid=%1").arg(frame->BillId);
    const double value = held.toDouble();
    const QList<QStringList> sale = m_session->rows("ss_sale", "fz_amt,gl_amt,totalamt,cnamt", where);
    QCOMPARE(sale.size(), 1);
    // Compared as numbers, since the database does not keep trailing zeros and 1.00 comes back as
    // 1. The total and its capitals are compared as text, because there the exact form matters.
    QCOMPARE(sale[0][0].toDouble(), value);
    QCOMPARE(sale[0][1].toDouble(), value);
    QCOMPARE(sale[0][2], total);
    QCOMPARE(sale[0][3], capitals);
    const QList<QStringList> lines =
        m_session->rows("ss_saledetail", "amt",
                        where + QStringLiteral(" and (defaultname='房租费' or defaultname='管理费')"));
    QCOMPARE(lines.size(), 2);
    for (const QStringList& line : lines)
        QCOMPARE(line[0].toDouble(), value);
}

void TestStoredReceiptEdit::usageKeepsNoResidue()
{
    ReceiptEntryFrame* frame = newReceipt(false);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R301"));
    // The last reading is typed and not taken from the room, since imports by earlier cases have
    // moved the room's meter.
    setCell(frame, 1, col::Last, QStringLiteral("1385.6"));
    setCell(frame, 1, col::Current, QStringLiteral("1400"));
    // In binary 1400 - 1385.6 gives a little more than 14.4, with stray digits far behind the
    // point. The cell must show 14.4, and with a rate of 1.25 exactly 18.
    QCOMPARE(cell(frame, 1, col::Qty), QStringLiteral("14.4"));
    setCell(frame, 1, col::Rate, QStringLiteral("1.25"));
    QCOMPARE(cell(frame, 1, col::Qty), QStringLiteral("18"));
    setCell(frame, 1, col::Rate, QStringLiteral("1"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    // The stored usage is read back as text, so that a residue kept behind the rounded display
    // would show here.
    QCOMPARE(m_session->value("ss_saledetail", "qty",
                              QStringLiteral("saleid=%1 and defaultname='电费1(度)'").arg(frame->BillId)),
             QStringLiteral("14.4"));
}

void TestStoredReceiptEdit::amountBeyondTheDatabase_data()
{
    importedReceiptSavedUnchanged_data();
}

void TestStoredReceiptEdit::amountBeyondTheDatabase()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    pickRoom(frame, QStringLiteral("R301"));
    // The amount has sixteen digits; rounded to fifteen it becomes 100000000000000, a sum nobody
    // typed. Neither the total nor its capitals may show that figure.
    const QString huge = QStringLiteral("99999999999999.99");
    if (allFees) {
        setCell(frame, 15, col::Qty, QString());
        setCell(frame, 15, col::Price, QString());
        setCell(frame, 15, col::Amount, huge);
    } else {
        frame->Edit4->setText(huge);
    }
    // Never the rounded 100000000000000 (壹佰万亿元整).
    QVERIFY2(frame->Edit3->text() != QStringLiteral("100000000000000"), qPrintable(frame->Edit3->text()));
    QVERIFY(frame->Edit5->text().isEmpty());
    // Two moments of refusal are covered: first the save, with the caret still in the field, and
    // then leaving the field. The message names the fee and not the column, so the operator can
    // find it.
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("房租费")) &&
                 m_messages->lastText().contains(QStringLiteral("超出范围")),
             qPrintable(m_messages->lastText()));
    QCOMPARE(frame->BillId, 0);
    // Leaving the box or the cell (where the refusal put the caret) refuses
    // it at once.
    if (allFees) {
        // Row 15 counted from 1 is index 14 here. The refusal has put the caret into this cell,
        // and moving to index 15 leaves it.
        QCOMPARE(frame->StringGrid1->currentRow(), 14);
        frame->StringGrid1->setCurrentCell(15, 1);
    } else {
        // A box notices that it is left only through a focus change, and these happen only in an
        // active window. The grid needs no such wait, because its current cell is changed
        // directly.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        frame->Edit4->setFocus();
        frame->Edit6->setFocus();
    }
    QCOMPARE(m_messages->count(), 2);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("房租费")), qPrintable(m_messages->lastText()));
    // The refused value is replaced by 0 when the field is left, so the total is a usable number
    // again.
    QCOMPARE(allFees ? cell(frame, 15, col::Amount) : frame->Edit4->text(), QStringLiteral("0"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
}

void TestStoredReceiptEdit::enterToTheNextRowChecksTheCell_data()
{
    importedReceiptSavedUnchanged_data();
}

void TestStoredReceiptEdit::enterToTheNextRowChecksTheCell()
{
    QFETCH(bool, allFees);
    // Without the 备注 column, Enter in 金额 goes on to the next row.
    const QVariantList layoutGrid{QStringLiteral("单据录入明细")};
    // A width of -1 hides the column. It is written before the receipt is started, and the check
    // on isColumnHidden below confirms that the frame has taken it over.
    m_session->execLocal(
        QStringLiteral("update g_config set colwidth=-1 where defaultcaption='备注' and gridname=?"),
        layoutGrid);
    // The layout is kept in the local database and would outlast this case, so the default width
    // is written back even after a failed check.
    const auto restore = qScopeGuard([&] {
        m_session->execLocal(
            QStringLiteral(
                "update g_config set colwidth=defaultwidth where defaultcaption='备注' and gridname=?"),
            layoutGrid);
    });
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    const int amount = frame->layout().column(col::Amount);
    QVERIFY(frame->StringGrid1->isColumnHidden(frame->layout().column(col::Remark)));
    setCell(frame, 2, col::Qty, QString());
    setCell(frame, 2, col::Price, QString());
    frame->StringGrid1->setCurrentCell(1, amount);
    frame->StringGrid1->setFocus();
    setCell(frame, 2, col::Amount, QStringLiteral("99999999999999.99"));
    QTest::keyClick(frame->StringGrid1, Qt::Key_Return);
    // Enter moved from index 1 to index 2, that is from row 2 to row 3. The message must still
    // name row 2, the one just left, and not the row that is current by then.
    QCOMPARE(frame->StringGrid1->currentRow(), 2);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("第2行")) &&
                 m_messages->lastText().contains(QStringLiteral("超出范围")),
             qPrintable(m_messages->lastText()));
    QCOMPARE(cell(frame, 2, col::Amount), QStringLiteral("0"));
    QCOMPARE(frame->Edit3->text(), QStringLiteral("0"));
}

void TestStoredReceiptEdit::numberWithWideSpaceNamesItsCell()
{
    // The ideographic space and the no-break space both look like an ordinary blank. The number is
    // refused with its row and column named, so the operator can find a character that cannot be
    // seen.
    for (const QChar space : {QChar(0x3000), QChar(0x00a0)}) {
        ReceiptEntryFrame* frame = newReceipt(false);
        QVERIFY(frame);
        pickRoom(frame, QStringLiteral("R301"));
        setCell(frame, 2, col::Last, QStringLiteral("12") + space);
        QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages->lastText(), QStringLiteral("第2行，上月计数应为数字！"));
        QCOMPARE(frame->BillId, 0);
    }
}

void TestStoredReceiptEdit::newReceiptEndsADeletedOneInTheOtherLayout()
{
    ReceiptEntryFrame* part = newReceipt(false);
    QVERIFY(part);
    pickRoom(part, QStringLiteral("R301"));
    QTest::mouseClick(part->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const int id = part->BillId;
    QVERIFY(id > 0);

    // Switches the form to the other layout, while the frame left behind keeps its receipt. The
    // later calls switch back and forth in the same way.
    m_form->SpeedButton1Click();
    ReceiptEntryFrame* all = m_form->shownFrame();
    QVERIFY(all->feesInGrid());
    const connection::JsonArray reply = ServerProxy->AA_NoPassDelBill(
        billlists::BillOpRequest(billlists::ActionDelete, 0, QString::number(id)));
    QCOMPARE(reply.text(0), QString());
    QVERIFY(m_session->rows("ss_sale", "saleid", QStringLiteral("saleid=%1").arg(id)).isEmpty());
    // 新单 is pressed in the layout now shown. The hidden frame still holds the deleted receipt and
    // has to let go of it too, which the checks after switching back confirm: no id, the default
    // number text, an enabled save button and no room.
    QTest::mouseClick(all->BitBtn4, Qt::LeftButton);
    m_form->SpeedButton1Click();
    QCOMPARE(m_form->shownFrame(), part);
    QCOMPARE(part->BillId, 0);
    QCOMPARE(part->Edit1->text(), QStringLiteral("系统默认编号"));
    QVERIFY(part->BitBtn1->isEnabled());
    QVERIFY(part->BoxAdr->currentText().isEmpty());

    // A receipt being typed in the other layout is not wiped by 新单 here.
    pickRoom(part, QStringLiteral("R301"));
    m_form->SpeedButton1Click();
    QTest::mouseClick(all->BitBtn4, Qt::LeftButton);
    m_form->SpeedButton1Click();
    QCOMPARE(part->BoxAdr->currentText(), QStringLiteral("D栋301"));
}

void TestStoredReceiptEdit::previewOfADeletedReceipt()
{
    int previews = 0;
    // Catches the report before it is shown and counts it. Since PrintPreview is on, a receipt
    // that still existed would raise the count; for the deleted one it must stay 0.
    const testsupport::BillPrintCapture print(QStringLiteral("gone.pdf"),
                                              [&](report::Report&) { ++previews; });
    QVERIFY(print.isReady());
    PrintPreview = true;
    ReceiptEntryFrame* frame = newReceipt(false);
    QVERIFY(frame);
    // The list of print styles is filled before printing, so that the only reason left for
    // refusing is the missing receipt.
    frame->LoadComboItems();
    QVERIFY(frame->BoxPrintStyle->count() > 0);
    pickRoom(frame, QStringLiteral("R301"));
    QTest::mouseClick(frame->BitBtn1, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(frame->BillId > 0);
    const connection::JsonArray reply = ServerProxy->AA_NoPassDelBill(
        billlists::BillOpRequest(billlists::ActionDelete, 0, QString::number(frame->BillId)));
    QCOMPARE(reply.text(0), QString());
    frame->BitBtn2Click();
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->lastText(), QStringLiteral("单据不存在或已被删除！"));
    QCOMPARE(previews, 0);
    PrintPreview = false;
}

void TestStoredReceiptEdit::headerTabOrder()
{
    ReceiptEntryFrame* frame = newReceipt(false);
    QVERIFY(frame);
    const QList<QWidget*> expected{
        frame->DateTimePicker1, frame->Edit1,  frame->EditOP,    frame->BoxAdr,        frame->Edit15,
        frame->Edit7,           frame->Edit16, frame->CheckBox2, frame->BoxSKR,        frame->BoxSKFS,
        frame->Edit17,          frame->Edit2,  frame->Edit4,     frame->Edit6,         frame->Edit8,
        frame->Edit9,           frame->Edit10, frame->Edit11,    frame->Edit13,        frame->Edit14,
        frame->Edit12,          frame->Edit18, frame->Edit19,    frame->BoxDepartment, frame->BoxRemark1,
        frame->StringGrid1};
    // The order in which Tab meets them (a box's own inner widgets between).
    QList<QWidget*> met;
    QWidget* w = frame->DateTimePicker1;
    // Follows Qt's focus chain from the first field and notes each expected widget when it is
    // first met; widgets in between are passed over. The chain is a ring, so the limit on steps
    // ends the walk if a field is not part of it.
    for (int steps = 0; steps < 500 && met.size() < expected.size(); ++steps, w = w->nextInFocusChain())
        if (expected.contains(w) && !met.contains(w))
            met << w;
    QCOMPARE(met, expected);
}

void TestStoredReceiptEdit::remarkBoxOffersClearRow()
{
    ReceiptEntryFrame* frame = newReceipt(true);
    QVERIFY(frame);
    auto* menu = frame->findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    QVERIFY(menu);
    QCOMPARE(frame->BoxRemark2->lineEdit()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The signal is emitted directly, as a right click would do under the custom policy checked
    // above. The menu may open with a delay, so its visibility is waited for.
    emit frame->BoxRemark2->lineEdit()->customContextMenuRequested(QPoint(2, 2));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
    QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("清空当前行数据"));
    menu->hide();
}

void TestStoredReceiptEdit::payWaysReadWhenTheListDrops()
{
    ReceiptEntryFrame* frame = newReceipt(false);
    QVERIFY(frame);
    frame->LoadComboItems();
    QCOMPARE(frame->BoxSKFS->findText(QStringLiteral("支票转账")), -1);
    const QString typed = frame->BoxSKFS->currentText();
    // Adds a way of payment behind the client's back, after the list was read. The list must not
    // know it yet, which was checked above, and must find it once it is dropped down.
    const connection::JsonArray reply = ServerProxy->AA_Insert1(
        connection::JsonArray{QStringLiteral("aa_chargetype"), QStringLiteral("name,namecode,defaultflag"),
                              QStringLiteral("'支票转账','ZPZZ',0"), QStringLiteral("chargetypeid<0"),
                              QStringLiteral("方式"), QStringLiteral("chargetypeid")});
    QCOMPARE(reply.text(0), QString());
    frame->BoxSKFS->showPopup();
    QVERIFY(frame->BoxSKFS->findText(QStringLiteral("支票转账")) >= 0);
    frame->BoxSKFS->hidePopup();
    // Reading the list again must not change the choice: filling a combo box anew can easily
    // select another entry.
    QCOMPARE(frame->BoxSKFS->currentText(), typed);
}

void TestStoredReceiptEdit::failedRefreshKeepsWhatIsTyped_data()
{
    importedReceiptSavedUnchanged_data();
}

// 刷新 while the server is down: the operator is told, the lists stay as
// read last and the receipt being typed keeps its 收款方式 and 备注.
void TestStoredReceiptEdit::failedRefreshKeepsWhatIsTyped()
{
    QFETCH(bool, allFees);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    QVERIFY(frame->LoadComboItems());
    // The number of entries is kept for the end, since a failed refresh must not empty the list
    // before it knows that new entries have arrived.
    const int payWays = frame->BoxSKFS->count();
    QVERIFY(payWays > 0);
    // None of the three texts has to be in a list; they are free entries, which a refill could not
    // restore by selecting an item again.
    frame->BoxSKFS->setEditText(QStringLiteral("现金加转账"));
    frame->BoxRemark1->setEditText(QStringLiteral("三月房租"));
    frame->Edit15->setText(QStringLiteral("临时单位"));
    // The messages raised during the outage are collected here. Exactly one is expected, although
    // the refresh reads several lists, so the operator is not told once per list.
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [frame] { QTest::mouseClick(frame->SpeedButton1, Qt::LeftButton); }, &told);
    QCOMPARE(told, QStringList{"查询失败！"});
    QCOMPARE(frame->BoxSKFS->currentText(), QStringLiteral("现金加转账"));
    QCOMPARE(frame->BoxRemark1->currentText(), QStringLiteral("三月房租"));
    QCOMPARE(frame->Edit15->text(), QStringLiteral("临时单位"));
    QCOMPARE(frame->BoxSKFS->count(), payWays);
}

void TestStoredReceiptEdit::boxesTakeWhatTheirColumnsHold_data()
{
    QTest::addColumn<bool>("allFees");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("holds");
    // The numbers are the lengths of the database columns behind the boxes, in characters. If a
    // column is made longer or shorter, its number here has to follow.
    const std::pair<const char*, int> boxes[] = {
        {"Edit1", 50},         {"BoxAdr", 200},     {"Edit15", 100},    {"Edit7", 50},
        {"Edit16", 100},       {"BoxSKR", 100},     {"BoxSKFS", 50},    {"Edit19", 100},
        {"BoxDepartment", 50}, {"BoxRemark1", 100}, {"BoxRemark2", 100}};
    for (const bool allFees : {false, true})
        for (const auto& [box, holds] : boxes)
            QTest::addRow("%s: %s", allFees ? "all fees" : "part grid", box) << allFees << box << holds;
}

// Typed or pasted, a box takes at most what its column holds, instead of
// a save refused as "remark内容太长！" for a column the operator does not know.
void TestStoredReceiptEdit::boxesTakeWhatTheirColumnsHold()
{
    QFETCH(bool, allFees);
    QFETCH(QString, box);
    QFETCH(int, holds);
    ReceiptEntryFrame* frame = newReceipt(allFees);
    QVERIFY(frame);
    // A name belongs either to a plain edit or to a combo box. The first search finds nothing for
    // a combo box, and then its inner line edit is tested instead.
    QLineEdit* edit = frame->findChild<QLineEdit*>(box);
    if (!edit)
        if (auto* combo = frame->findChild<QComboBox*>(box))
            edit = combo->lineEdit();
    QVERIFY(edit);
    edit->clear();
    // insert works as typing or pasting does and respects the maximum length. For Edit1 70
    // characters are offered and 50 remain; a Chinese character is used because the limit counts
    // characters and not bytes.
    edit->insert(QString(holds + 20, u'长'));
    QCOMPARE(edit->text().size(), holds);
}

QTEST_MAIN(TestStoredReceiptEdit)
#include "tst_stored_receipt_edit.moc"
