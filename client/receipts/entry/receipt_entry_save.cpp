// The commands of the entry frames that write: the save with its checks
// and reply, the print preview, the copy of an issued receipt and the two
// layout modes.

#include "client/receipts/entry/receipt_entry_frame.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/sync_call.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "client/layout/layout_publish.h"
#include "client/printing/bill_printing.h"
#include "client/printing/sms_template.h"
#include "client/receipts/entry/receipt_number.h"
#include "client/receipts/receipt_globals.h"
#include "client/widgets/date_box.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

using namespace receipts;

namespace {

// The table a receipt save names for the notice of its settling.
const QString kReceiptTable = QStringLiteral("ss_sale");
const QString kNotLoadedText = QStringLiteral("单据未能读取，不能保存！请关闭窗口后重新打开。");
const QString kUnmatchedLineText =
    QStringLiteral("单据中有无法对应的收费项目：%1\r\n请联系管理员检查录入费用配置后再修改！");
const QString kDuplicateLineText = QStringLiteral(
    "单据中同一收费项目有多行明细：%1\r\n录入表格每个项目只有一行，保存会丢失其中的金额，不能在此修改！");
const QString kDuplicateCopyText = QStringLiteral(
    "单据中同一收费项目有多行明细：%1\r\n录入表格每个项目只有一行，复制会丢失其中的金额，不能复制此单据！");
const SaveDoubtTexts kSaveDoubt{QStringLiteral("保存后未能读取服务器返回的单据号，单据可能已经保存！\r\n请先"
                                               "在单据查询中核对，确认未保存后再重新保存。")};
const QString kRoomRetypedText =
    QStringLiteral("房间地址“%1”不是所填费用的房间“%2”，请从房间列表中重新选择房间！");
const QString kNextBookNumberText =
    QStringLiteral("%1\r\n票据号“%2”已被使用，是否改用您的下一个未使用的票据号“%3”？");
// The server's refusals of a new receipt's number.
const QStringList kNumberRefusals{QStringLiteral("单据编号已存在！"),
                                  QStringLiteral("票据号不在您领用的票据中或已使用！")};
const QString kChangedBeforePrintText = QStringLiteral("单据已修改，请先保存再打印预览！");
const QString kNoStyleText = QStringLiteral("请先在打印配置中添加收据打印样式！");
const QString kStylesUnreadText = QStringLiteral("读取收据打印样式失败！");

} // namespace

ReceiptHeader ReceiptEntryFrame::header() const
{
    ReceiptHeader h;
    m_header.read(&h);
    h.moveOut = CheckBox2->isChecked();
    h.shareuserqty = Edit18->text();
    h.wifi = Edit19->text();
    h.billType = billType();
    for (int i = 0; i < kFixedFeeCount; ++i) {
        // The all-fees grid stores the 金额 cells of its fixed-fee rows.
        h.fixedFees[i] = m_feesInGrid ? grid().cell(m_layout.column(col::Amount), grid().rowOfItem(i))
                                      : m_fixedFees[i]->text();
    }
    return h;
}

bool ReceiptEntryFrame::storedReceiptChanged() const
{
    if (!editsStored() || !m_stored.read || m_core.held())
        return false;
    // The lines and fixed fees as loaded, then the header and amounts an
    // edit would write.
    return !SameAsSnapshot(m_stored.shown, grid(), m_layout, fixedFeeTexts()) ||
           !BuildEditMaster(header(), grid(), m_layout, m_stored.master).values.isEmpty();
}

bool ReceiptEntryFrame::checkBeforeSave()
{
    if (!HasRight(QStringLiteral("0100603"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("新增")));
        return false;
    }
    if (!m_layout.loaded()) {
        // Closing 单据录入 only minimises it; its 新单 reads the layout again.
        ui::ShowInfo(LayoutUnreadSaveText(EditMode != 0));
        return false;
    }
    if (editsStored() && !m_stored.read) {
        ui::ShowInfo(kNotLoadedText);
        return false;
    }
    if (editsStored() && !m_stored.unmatchedLines.isEmpty()) {
        ui::ShowInfo(kUnmatchedLineText.arg(m_stored.unmatchedLines.join(QStringLiteral("、"))));
        return false;
    }
    if (editsStored() && !m_stored.duplicateLines.isEmpty()) {
        ui::ShowInfo(kDuplicateLineText.arg(m_stored.duplicateLines.join(QStringLiteral("、"))));
        return false;
    }
    // A number that could not be read at 新单 is read again now: the
    // receipt typed meanwhile is not lost to another 新单.
    if (!editsStored() && Edit1->text() == kBookQueryFailedText)
        Edit1->setText(NextReceiptCode());
    if (IsReceiptCodeNotice(Edit1->text())) {
        ui::ShowInfo(Edit1->text());
        return false;
    }
    if (BoxAdr->currentText().isEmpty()) {
        ui::ShowInfo(QStringLiteral("房间地址不能为空！"));
        BoxAdr->setFocus();
        return false;
    }
    if (m_core.roomBoxUnread()) {
        roomBoxLeft();
        // Filled from the room it names, the receipt is shown before it
        // is saved: its readings and fees are the room's now, not the ones
        // the operator saw. A room not read has been told.
        if (BoxAdr->currentText().isEmpty())
            return false;
        if (m_core.room().filled) {
            m_core.tellRefilled(this);
            return false;
        }
    }
    if (!m_core.roomBoxSaves(this))
        return false;
    double total = 0;
    if (!EditMinus && ToNumber(Edit3->text(), &total) && total < 0) {
        ui::ShowInfo(QStringLiteral("总金额不能为负！"));
        return false;
    }
    int row = 0, column = 0;
    if (FindNonNumericCell(grid(), m_layout, &row, &column)) {
        ui::ShowInfo(QStringLiteral("第") + FormatInt(row) + QStringLiteral("行，") + grid().cell(column, 0) +
                     QStringLiteral("应为数字！"));
        StringGrid1->setCurrentCell(row - 1, column);
        StringGrid1->setFocus();
        return false;
    }
    // A save may come while the caret is still in a fee box (Alt+S).
    for (QLineEdit* fee : m_fixedFees)
        holdFixedFee(fee);
    return checkAmountRanges();
}

bool ReceiptEntryFrame::checkAmountRanges()
{
    QList<QLineEdit*> boxes = m_fixedFees;
    boxes << Edit17;
    for (QLineEdit* box : boxes) {
        if (std::fabs(NumberOrZero(box->text())) > kMaxAmount) {
            ui::ShowInfo(tooLargeText(boxCaption(box)));
            box->setFocus();
            return false;
        }
    }
    int row = 0, column = 0;
    if (FindOversizedCell(grid(), m_layout, &row, &column)) {
        ui::ShowInfo(cellTooLargeText(column, row));
        StringGrid1->setCurrentCell(row - 1, column);
        StringGrid1->setFocus();
        return false;
    }
    if (Edit3->text() == kTotalTooLargeText) {
        ui::ShowInfo(tooLargeText(QStringLiteral("总金额")));
        return false;
    }
    return true;
}

void ReceiptEntryFrame::BitBtn1Click()
{
    // The press on the save filled the receipt again from the room typed
    // over: it is shown first, as leaving the box by Tab shows it.
    if (!m_core.saveStarts(false))
        return;
    // A save without its answer is sent again as it went: the boxes it was
    // checked from are locked since.
    if (!m_core.saveAction().unsettled() && (!widgets::TakeTypedDates(this) || !checkBeforeSave()))
        return;
    sendSave();
}

bool ReceiptEntryFrame::offerNextBookNumber(const QString& refusal)
{
    // A new receipt numbered from the operator's books whose number is no
    // longer his first unused one (another window or workstation used it
    // meanwhile) may take that next number instead of being typed again
    // after 新单: its number box is the operator's to change only with
    // the right to.
    // Only a refusal of the number itself: any other is told as it is.
    // Asked only of an operator who waits for his save.
    if (editsStored() || IsAdministrator() || !BillCodeLimit || !kNumberRefusals.contains(refusal) ||
        !BillEntryCore::operatorWaits())
        return false;
    const QString next = NextReceiptCode();
    if (IsReceiptCodeNotice(next) || next == Edit1->text())
        return false;
    if (ui::AskYesNo(kNextBookNumberText.arg(refusal, Edit1->text(), next), ui::kCaptionAsk, this))
        Edit1->setText(next);
    return true;
}

QString ReceiptEntryFrame::layoutUnreadText(bool edit)
{
    return LayoutUnreadText(edit);
}

BillEntryTexts ReceiptEntryFrame::coreTexts()
{
    return BillEntryTexts{kReceiptTable, QStringLiteral("收据"), QStringLiteral("房间 %1 的新收据"),
                          kRoomRetypedText, kSaveDoubt};
}

void ReceiptEntryFrame::sendSave()
{
    const ReceiptHeader h = header();
    QString billCode = Edit1->text();
    QStringList deleteRows;
    // An edit, changed or not, replaces every stored line by what the rows
    // and boxes show, and writes every amount column with them, lest the
    // stored row add up otherwise; so the server looks at the bill at every
    // save and tells one deleted or voided since it was opened.
    const LineParts lines = BuildFeeLines(h, grid(), m_layout, m_stored.fixedLines);
    if (editsStored())
        deleteRows = m_stored.lineKeys;
    MasterTexts master;
    if (!editsStored()) {
        master = BuildNewMaster(h, grid(), m_layout, OperatorName);
        if (billCode == kDefaultCodeText)
            billCode.clear();
    } else {
        master = BuildEditMaster(h, grid(), m_layout, m_stored.master, true);
    }
    BillCodeText = billCode;
    // The edit is based on the receipt as it was loaded: the server refuses
    // it when another save changed the receipt since.
    const EditBillRequest request = BuildEditBillRequest(
        BillId, master, OperatorId, billCode, lines.parts, lines.count, deleteRows, deleteRows.size(),
        editsStored() ? m_stored.master.value(kEditCountColumn) : QString());
    // A save whose answer was lost: the request above is not sent, the
    // action sends the one it kept.
    EditBillReply reply;
    const SaveEnd end = m_core.send(request, editsStored(), BillId, logPlace("BitBtn1Click"), &reply);
    const bool settling = m_core.settledLostAnswer();
    if (end == SaveEnd::NotAnswered)
        return;
    if (end == SaveEnd::Refused) {
        if (!offerNextBookNumber(reply.message))
            ui::ShowInfo(reply.message);
        BoxAdr->setFocus();
        return;
    }
    if (EditMode != 0) {
        Saved = 1;
        window()->close();
        return;
    }
    if (BillId != 0) {
        // The receipt saved here corrected: the frame shows it as stored, the
        // copy the next correction is compared with.
        showSavedReceipt();
        return;
    }
    if (end == SaveEnd::ProbablyStored) {
        holdSavedReceipt(true);
        return;
    }
    BillId = reply.id;
    BillCodeText = reply.billCode;
    if (Edit1->text().isEmpty() || Edit1->text() == kDefaultCodeText)
        Edit1->setText(BillCodeText);
    // Settled after a lost answer, the operator may already have meant to
    // correct it: the frame moves to the stored receipt, so that a save now
    // edits it instead of issuing a second one.
    // A save settled later queues its message where every settled save
    // does, whether or not its window still waits (listenForSettledSaves).
    if (settling) {
        showSavedReceipt();
    } else {
        holdSavedReceipt(true);
        queueReceiptMessage(BillId, logPlace("SendBillSms"));
    }
    if (BillEntryCore::operatorWaits() && CheckBox1->isChecked() && HasRight(QStringLiteral("0100611")))
        BitBtn2Click();
}

void ReceiptEntryFrame::queueReceiptMessage(int billId, const QString& place)
{
    try {
        if (SmsSendType == 1)
            printing::SendBillSms(billId);
    } catch (const std::exception& e) {
        common::WriteErrorLog(place + QString::fromUtf8(e.what()));
    }
}

void ReceiptEntryFrame::ListenForSettledSaves()
{
    // A new receipt whose answer was lost is stored by the server all the
    // same: once the client settles it, the payer is sent the message a
    // save answered at once sends, also when the window that saved it was
    // closed or moved on to 新单 meanwhile.
    static bool listening = false;
    if (listening)
        return;
    listening = true;
    connection::WriteNotices& notices = connection::WriteNotices::instance();
    QObject::connect(&notices, &connection::WriteNotices::writeSettled, &notices,
                     [](const connection::SettledWrite& write) {
                         if (!write.done() || write.table != kReceiptTable || !write.key.isEmpty() ||
                             write.method != QLatin1String("AA_EditBill"))
                             return;
                         connection::JsonArray answer;
                         if (!connection::JsonArray::fromJson(write.reply, answer))
                             return;
                         const EditBillReply reply = ReadEditBillReply(answer);
                         if (reply.newBill() == EditBillReply::NewBill::Stored)
                             queueReceiptMessage(reply.id, QStringLiteral("ReceiptEntryFrame.SendBillSms: "));
                     });
}

void ReceiptEntryFrame::BitBtn2Click()
{
    if (!HasRight(QStringLiteral("0100611"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("单据录入"), QStringLiteral("打印")));
        return;
    }
    if (!m_core.printable(BillId, this))
        return;
    // What prints is the receipt as stored: a correction not saved yet
    // would print as it was, not as the screen shows it.
    if (storedReceiptChanged()) {
        ui::ShowInfo(kChangedBeforePrintText, ui::kCaptionHint, this);
        return;
    }
    if (BoxPrintStyle->currentIndex() < 0) {
        // Styles that could not be read are not missing: the operator is
        // told why, not sent to add them.
        ui::ShowInfo(m_printStyleError.isEmpty()
                         ? kNoStyleText
                         : kStylesUnreadText + QStringLiteral("\r\n") + m_printStyleError);
        return;
    }
    // The receipt may have been deleted or changed in the receipt list since
    // its save: a held receipt is shown again as stored before it prints;
    // one gone is not previewed as an empty form.
    const auto reread = [this] {
        if (m_core.held()) {
            if (!readStoredReceipt())
                return m_storedGone ? StoredRead::Gone : StoredRead::Unread;
            showBill(true, true);
            holdSavedReceipt(true);
            return StoredRead::Shown;
        }
        StoredRead found = StoredRead::Unread;
        if (RunDataSetQuery(0, QStringLiteral("ss_sale"), QStringLiteral("saleid"),
                            QStringLiteral("saleid asc"), 1, QStringLiteral("saleid=") + FormatInt(BillId)) &&
            ReplyDataSet) {
            found = ReplyDataSet->IsEmpty() ? StoredRead::Gone : StoredRead::Shown;
            ReplyDataSet->Close();
        }
        return found;
    };
    if (!m_core.readBeforePrint(reread, this))
        return;
    try {
        // A refused print (no template, no printer) sends no message: the
        // payer would be told of a receipt nobody printed.
        if (printing::PrintBill(0, BillId, QString(), BoxPrintStyle->currentData().toInt(), 1) &&
            SmsSendType == 2)
            printing::SendBillSms(BillId);
    } catch (...) {
        ui::ShowInfo(ExceptionText(std::current_exception()));
    }
}

// ---- copy ---------------------------------------------------------------------------

void ReceiptEntryFrame::CopyBillToNew()
{
    InitBillGrid();
    const QString id = FormatInt(CopyBillId);
    // Both reads come before anything is shown: a copy half read would be
    // a receipt of the copied room without its charges, and saved as such.
    std::optional<StoredMaster> stored;
    bool gone = false;
    if (RunDataSetQuery(0, QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid asc"), 1,
                        QStringLiteral("saleid=") + id) &&
        ReplyDataSet) {
        gone = ReplyDataSet->IsEmpty();
        if (!gone)
            stored = ReadStoredMaster(*ReplyDataSet);
        ReplyDataSet->Close();
    }
    std::optional<QList<StoredLine>> lines;
    if (stored &&
        RunDataSetQuery(0, QStringLiteral("ss_saledetail"), QStringLiteral("*"),
                        QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=") + id) &&
        ReplyDataSet) {
        lines = readLines(*ReplyDataSet);
        ReplyDataSet->Close();
    }
    if (!lines) {
        // The frame stays the clean new receipt it started.
        ui::ShowInfo(gone ? printing::kBillGoneText : kListsUnreadText, ui::kCaptionHint, this);
        CaretToEnd(BoxAdr);
        return;
    }
    const ReceiptHeader copied = HeaderFromStored(*stored);
    showHeader(copied, HeaderBoxes::Use::Copy);
    // The copy is a new receipt of the copied receipt's room.
    m_core.fillRoom(copied.adrname);
    // A new receipt: unknown lines are simply not copied.
    StoredReceipt placed;
    placeLines(*lines, false, &placed);
    if (!placed.duplicateLines.isEmpty()) {
        // A row holds one line of its item, so the copy would show and
        // save only the last of them: the operator would issue a
        // receipt short of a charge. It is refused, as its edit is,
        // and the frame goes back to an empty new receipt.
        const QString items = placed.duplicateLines.join(QStringLiteral("、"));
        InitBillGrid();
        ui::ShowInfo(kDuplicateCopyText.arg(items));
    } else {
        startMetersFromRoom();
    }
    selectFirstShownRow();
    CaretToEnd(BoxAdr);
}

// ---- layout modes ----------------------------------------------------------------

QStringList ReceiptEntryFrame::simpleModeItems() const
{
    // The part grid keeps one electricity and one water row; the all-fees
    // grid keeps them with the fixed fees an office charges most.
    QStringList items{QStringLiteral("电费1(度)"), QStringLiteral("水费1(吨)")};
    if (m_feesInGrid)
        items << QStringLiteral("房租费") << QStringLiteral("押金") << QStringLiteral("电视费")
              << QStringLiteral("网络费") << QStringLiteral("卫生费") << QStringLiteral("管理费")
              << QStringLiteral("其它费用");
    return items;
}

bool ReceiptEntryFrame::resetLayoutRows(bool simple)
{
    // Either mode starts from the factory rows; the simple mode then hides
    // every item it does not keep and shortens the two meter captions.
    const QStringList kept = simpleModeItems();
    auto simpleRow = [&kept](StoredLayoutRow& row) {
        row.colcaption = row.defaultcaption;
        row.colwidth = kept.contains(row.defaultcaption) ? row.defaultwidth : -1;
        row.colno = row.defaultcolno;
        if (row.defaultcaption == QStringLiteral("电费1(度)"))
            row.colcaption = QStringLiteral("电费(度)");
        else if (row.defaultcaption == QStringLiteral("水费1(吨)"))
            row.colcaption = QStringLiteral("水费(吨)");
    };
    LayoutChange change;
    change.gridName = QStringLiteral("单据录入打印明细");
    change.restore = !simple;
    if (simple)
        change.edit = simpleRow;
    change.failedText = QStringLiteral("设置失败！");
    // Whatever half did not apply has been told; the frame shows what the
    // readers take now.
    return ChangeLayout(change, this).layoutChanged();
}

void ReceiptEntryFrame::runLayoutMode(bool simple, const QString& question)
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText);
        return;
    }
    ui::MessageRequest ask{
        QStringLiteral("提示"), question, ui::Icon::None, {ui::Answer::Ok, ui::Answer::Cancel}, this};
    if (ui::showMessage(ask) != ui::Answer::Ok)
        return;
    if (resetLayoutRows(simple))
        InitBillGrid();
}

void ReceiptEntryFrame::SpeedButton2Click()
{
    const QString items =
        m_feesInGrid ? QStringLiteral("“电费”、“水费”、“押金”、“房租费”、“管理费”、“卫生费”、“网络费”、"
                                      "“电视费”和“其它费用”")
                     : QStringLiteral("“电费”和“水费”");
    runLayoutMode(true, QStringLiteral("确定要设置为简易模式吗？\r\n表格收费项目仅包含") + items);
}

void ReceiptEntryFrame::SpeedButton3Click()
{
    runLayoutMode(false, QStringLiteral("确定要恢复为默认模式吗？"));
}
