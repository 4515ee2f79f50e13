// The room search drop-down, the Enter chain and the checks made when the
// operator leaves a box of either entry frame.

#include "client/receipts/entry/receipt_entry_frame.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/receipts/entry/room_search.h"
#include "client/widgets/click_away.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>
#include <cmath>

using namespace receipts;

// ---- room search ---------------------------------------------------------------

void ReceiptEntryFrame::QueryAdrList(const QString& condition)
{
    m_roomSearch.cancel(); // this search is the latest
    m_roomCondition = condition;
    loadRoomWindow(FirstRoomWindow(shownRoomRows()), 0);
}

int ReceiptEntryFrame::shownRoomRows() const
{
    const int rowHeight = qMax(1, AdrDB->verticalHeader()->defaultSectionSize());
    return (AdrDB->height() + rowHeight - 1) / rowHeight;
}

void ReceiptEntryFrame::loadRoomWindow(int rows, int currentRow)
{
    m_roomWindow = rows;
    std::exception_ptr failure;
    try {
        RequestArray =
            connection::JsonArray(DataSetRequest(0, QStringLiteral("aa_adr"), RoomListFields(rows),
                                                 QStringLiteral("tablecode asc"), 1, m_roomCondition));
        AdrQuery.Close();
        RequireServerProxy().AA_GetPackData(RequestArray);
        AdrQuery.Open();
    } catch (const std::exception& e) {
        common::WriteErrorLog(logPlace("QueryAdrList") + QString::fromUtf8(e.what()));
        failure = std::current_exception();
    }
    ResetRequestBuffers();
    fillAdrList(currentRow);
    // No list is left open under the message, and the operator is told why:
    // an empty list alone would say that no room matches. The next key
    // typed searches again.
    if (failure) {
        hideAdrList();
        TellRoomSearchFailure(this, failure);
    } else {
        RoomSearchSucceeded(this);
    }
}

bool ReceiptEntryFrame::moreRooms() const
{
    return AdrQuery.Active() && AdrQuery.RecordCount() >= m_roomWindow;
}

void ReceiptEntryFrame::extendRoomList()
{
    // Text typed since is searched afresh, from its first rooms.
    if (m_roomSearch.flush() || !moreRooms())
        return;
    const int scrolled = AdrDB->verticalScrollBar()->value();
    loadRoomWindow(NextRoomWindow(AdrQuery.RecordCount()), qMax(0, AdrQuery.RecNo() - 1));
    AdrDB->verticalScrollBar()->setValue(scrolled);
}

void ReceiptEntryFrame::fillAdrList(int currentRow)
{
    const QSignalBlocker block(AdrDB);
    const QSignalBlocker blockScroll(AdrDB->verticalScrollBar());
    AdrDB->setUpdatesEnabled(false);
    const auto enable = qScopeGuard([this] { AdrDB->setUpdatesEnabled(true); });
    AdrDB->setRowCount(0);
    if (!AdrQuery.Active())
        return;
    AdrDB->setRowCount(AdrQuery.RecordCount());
    const char* fields[] = {"tablecode", "name", "namecode"};
    for (int c = 0; c < 3; ++c) {
        const int field = AdrQuery.FieldIndex(QString::fromLatin1(fields[c]));
        for (int r = 0; r < AdrQuery.RecordCount(); ++r)
            AdrDB->setItem(
                r, c, new QTableWidgetItem(field >= 0 ? AdrQuery.valueAt(r, field).toString() : QString()));
    }
    if (AdrDB->rowCount() == 0)
        return;
    const int row = qBound(0, currentRow, AdrDB->rowCount() - 1);
    AdrQuery.MoveBy(row);
    AdrDB->setCurrentCell(row, 0);
}

void ReceiptEntryFrame::showAdrList()
{
    const int width = BoxAdr->width() > 333 ? BoxAdr->width() + 1 : 333;
    const QPoint at = BoxAdr->mapTo(this, QPoint(0, BoxAdr->height() - 1));
    AdrDB->setGeometry(at.x(), at.y(), width, 120);
    AdrDB->raise();
    AdrDB->show();
}

void ReceiptEntryFrame::hideAdrList()
{
    m_roomSearch.cancel(); // a list shown again is searched again
    AdrDB->hide();
}

void ReceiptEntryFrame::searchTypedRoom()
{
    QueryAdrList(RoomSearchCondition(BoxAdr->currentText()));
}

void ReceiptEntryFrame::BoxAdrChange()
{
    showAdrList();
    m_roomSearch.request();
}

void ReceiptEntryFrame::BoxAdrDropDown()
{
    if (AdrDB->isVisible()) {
        hideAdrList();
    } else {
        showAdrList();
        QueryAdrList(RoomSearchCondition(BoxAdr->currentText()));
    }
    CaretToEnd(BoxAdr);
}

void ReceiptEntryFrame::moveAdrRow(int step)
{
    m_roomSearch.flush();
    if (!AdrQuery.Active() || AdrQuery.IsEmpty())
        return;
    if (AdrQuery.RecNo() - 1 + step >= AdrQuery.RecordCount() - 1)
        extendRoomList();
    const int row = qBound(0, AdrQuery.RecNo() - 1 + step, AdrQuery.RecordCount() - 1);
    AdrQuery.MoveBy(row);
    const QSignalBlocker block(AdrDB);
    AdrDB->setCurrentCell(row, 0);
}

namespace {

const QString kNoSuchRoomText =
    QStringLiteral("房间资料中没有“%1”，原房间的读数、单价、费用和交款单位已清空！");
const QString kCopyRoomUnreadText =
    QStringLiteral("房间“%1”的资料未能读取，抄表项目的读数已清空，请重新录入！");

} // namespace

void ReceiptEntryFrame::startMetersFromRoom()
{
    // A copy bills on from where the room's meters stand now, as a new
    // receipt of the room does: the copied readings were billed by the
    // receipt copied, and saving them again would set the room back. A room
    // that cannot be read (renamed, deleted, the read failed) gives no
    // reading to start from: the meter rows start empty, as they are in a
    // receipt without a room, and the operator is told.
    const QString name = BoxAdr->currentText();
    const std::optional<RoomValues> read =
        BillEntryCore::ReadRoom(QStringLiteral("name=") + common::SqlText(name));
    const bool known = read && !read->isEmpty();
    const int cLast = m_layout.column(col::Last);
    const int cCurrent = m_layout.column(col::Current);
    const int amount = m_layout.column(col::Amount);
    const int remark = m_layout.column(col::Remark);
    for (int r = 1; r < GridRowCount; ++r) {
        const int item = grid().itemOfRow(r);
        if (item < 0 || FeeItems()[item].kind != FeeKind::Metered)
            continue;
        if (!known) {
            for (int c = 1; c < GridColCount; ++c)
                if (c != remark)
                    grid().setCell(c, r, QString());
            continue;
        }
        if (!grid().rowShown(r) || (grid().cell(cLast, r).isEmpty() && grid().cell(cCurrent, r).isEmpty()))
            continue;
        const QString reading = read->value(FeeItems()[item].roomQty);
        grid().setCell(cLast, r, reading);
        grid().setCell(cCurrent, r, reading);
        grid().setCell(m_layout.column(col::Qty), r, QStringLiteral("0"));
        CalcGridRow(amount, r);
    }
    if (!known) {
        CalcBillTotal();
        ui::ShowInfo(kCopyRoomUnreadText.arg(name), ui::kCaptionHint, this);
    }
}

void ReceiptEntryFrame::clearRoomData()
{
    // As a receipt without a room has it: every row empty, amounts and
    // remarks too, the fixed fees 0, no area, wifi or payer.
    m_stored.untouchedRows.clear();
    Edit17->setText(QStringLiteral("0"));
    Edit19->clear();
    for (QLineEdit* fee : m_fixedFees)
        fee->setText(QStringLiteral("0"));
    for (int r = 1; r < GridRowCount; ++r)
        for (int c = 1; c < GridColCount; ++c)
            grid().setCell(c, r, QString());
    for (QLineEdit* e : {Edit15, Edit7, Edit16})
        e->clear();
    m_core.clearRoom();
}

void ReceiptEntryFrame::recalcRows()
{
    const int amount = m_layout.column(col::Amount);
    for (int r = 1; r < GridRowCount; ++r)
        CalcGridRow(amount, r);
}

void ReceiptEntryFrame::fillFromRoom(const std::optional<RoomValues>& room, const QString& typed)
{
    if (!room || (room->isEmpty() && typed.isEmpty())) {
        // Not read, or the room picked is gone meanwhile: what the entry
        // shows still belongs to the room before, and would be saved under
        // the name typed. The room is left empty, as in a new receipt, for
        // another pick.
        ui::ShowInfo(kRoomUnreadText, ui::kCaptionHint, this);
        clearRoomData();
        BoxAdr->setEditText(QString());
    } else if (room->isEmpty()) {
        // A name typed that no room carries: a receipt without a room's data.
        // Only a room's data is taken away: typed into a receipt no room
        // filled, the readings, prices and payer the operator typed stay.
        if (m_core.room().filled) {
            ui::ShowInfo(kNoSuchRoomText.arg(typed), ui::kCaptionHint, this);
            clearRoomData();
        }
        m_core.setRoom(FilledRoom{false, typed});
    } else {
        m_stored.untouchedRows.clear(); // every row is the room's now
        BoxAdr->setEditText(room->value(QStringLiteral("name")));
        Edit17->setText(room->value(QStringLiteral("acreage")));
        Edit19->setText(room->value(QStringLiteral("wifi")));
        // The deposit is never taken from the room.
        for (int i = 0; i < m_fixedFees.size(); ++i)
            m_fixedFees[i]->setText(i == 0 ? QStringLiteral("0") : room->value(FeeItems()[i].roomPrice));
        FillGridFromRoom(grid(), m_layout, *room);
        m_core.fillRoom(BoxAdr->currentText());
        m_header.showPayerOfRoom(BoxAdr->currentText());
    }
    recalcRows();
}

void ReceiptEntryFrame::FillBillFromAdr()
{
    // The list holds only what it shows; the pick reads the whole room.
    if (AdrQuery.Active() && !AdrQuery.IsEmpty() && !AdrQuery.Eof()) {
        fillFromRoom(BillEntryCore::ReadRoom(
                         PickedRoomCondition(AdrQuery.FieldByName(QStringLiteral("adrid")).AsLargeInt())),
                     QString());
    } else {
        recalcRows();
    }
    Edit15->setFocus();
    Edit15->setCursorPosition(Edit15->text().size());
    hideAdrList();
}

void ReceiptEntryFrame::roomBoxLeft()
{
    // A receipt holds the data of the room its box names: a box typed over
    // after a pick is filled again from the room it now names.
    // A frame being hidden or closed is not left by the operator: its save
    // still refuses a box that names another room than the one filled.
    if (widgets::IsWithin(QApplication::focusWidget(), AdrDB))
        return; // the list's pick fills it
    if (!isVisible())
        return;
    const QString typed = BoxAdr->currentText();
    const RoomLeft left = m_core.roomBoxLeft();
    // While the box keeps the text typed the list stays as it is (only a
    // pick or a click elsewhere closes it, not Tab); a room taken, or the
    // box emptied, leaves it nothing to offer: it closes as after a pick,
    // instead of staying drawn over the boxes the operator moves on to.
    if (left.kind == RoomLeft::Unread || left.kind == RoomLeft::Found)
        hideAdrList();
    if (left.kind == RoomLeft::Unread) {
        clearRoomData();
        recalcRows();
    } else if (left.kind != RoomLeft::Unchanged) {
        fillFromRoom(left.room, typed);
    }
}

// ---- keys and focus ----------------------------------------------------------------

void ReceiptEntryFrame::handleEnter(QWidget* from)
{
    if (from == BoxAdr) {
        m_core.roomBoxEnter(m_roomSearch, AdrDB, [this] { FillBillFromAdr(); });
        return;
    }
    if (from == BoxRemark1) {
        for (int r = 1; r < GridRowCount; ++r) {
            if (grid().rowShown(r)) {
                StringGrid1->setCurrentCell(r - 1, 1);
                StringGrid1->setFocus();
                return;
            }
        }
        return;
    }
    FocusNextInChain(m_enterChain, from);
}

void ReceiptEntryFrame::fixedFeeExit(QLineEdit* edit)
{
    double v = 0;
    if (edit == Edit18) {
        int n = 0;
        if (!ToWholeNumber(edit->text(), &n) || n <= 0)
            edit->setText(QStringLiteral("1"));
    } else if (!ToNumber(edit->text(), &v)) {
        edit->setText(QStringLiteral("0"));
    } else if (std::fabs(v) > kMaxAmount) {
        ui::ShowInfo(tooLargeText(boxCaption(edit)));
        edit->setText(QStringLiteral("0"));
    } else if (edit != Edit17) {
        holdFixedFee(edit);
    }
}

void ReceiptEntryFrame::holdFixedFee(QLineEdit* fee)
{
    // A stored amount the operator has not touched stays as stored.
    const int i = int(m_fixedFees.indexOf(fee));
    if (i < 0 || (m_stored.shown.taken && i < m_stored.shown.fixedFees.size() &&
                  fee->text() == m_stored.shown.fixedFees[i]))
        return;
    const QString held = HeldAmountText(fee->text(), AmtPoint);
    if (held != fee->text())
        fee->setText(held);
}

QString ReceiptEntryFrame::boxCaption(QLineEdit* box) const
{
    const int i = int(m_fixedFees.indexOf(box));
    const QLabel* label = i >= 0 ? m_fixedFeeLabels[i] : box == Edit17 ? m_headerLabels[6] : nullptr;
    QString caption = label ? label->text() : QString();
    caption.remove(QStringLiteral("："));
    return caption;
}

QString ReceiptEntryFrame::tooLargeText(const QString& field)
{
    return field + QStringLiteral("超出范围，不能大于") + kMaxAmountText + QStringLiteral("！");
}

QString ReceiptEntryFrame::cellTooLargeText(int column, int row) const
{
    return QStringLiteral("第") + FormatInt(row) + QStringLiteral("行（") + grid().cell(0, row) +
           QStringLiteral("），") + tooLargeText(grid().cell(column, 0));
}

void ReceiptEntryFrame::leaveCell(int column, int row)
{
    // A number beyond what the database holds, typed into the cell or made
    // from it in 金额, is refused as the cell is left, as a fee box's is.
    if (row < 1 || row >= GridRowCount || column < 1 || column == m_layout.column(col::Remark))
        return;
    const int amount = m_layout.column(col::Amount);
    auto beyond = [this, row](int c) { return std::fabs(NumberOrZero(grid().cell(c, row))) > kMaxAmount; };
    if (!beyond(column) && !beyond(amount))
        return;
    ui::ShowInfo(cellTooLargeText(beyond(column) ? column : amount, row));
    grid().setCell(column, row, QStringLiteral("0"));
    CalcGridRow(column, row);
    if (beyond(amount)) {
        grid().setCell(amount, row, QStringLiteral("0"));
        CalcBillTotal();
    }
}

void ReceiptEntryFrame::watchClick(QObject* watched)
{
    // A click anywhere but on the room list closes it, except on the room
    // box itself (its drop-down button) while it has the focus: a click
    // into the box's text closes it too.
    if (AdrDB->isVisible() && !widgets::IsWithin(watched, AdrDB) &&
        !(watched == BoxAdr && BoxAdr->hasFocus()))
        hideAdrList();
}

bool ReceiptEntryFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LB_Hint1 && event->type() == QEvent::MouseButtonRelease) {
        LB_Hint1Click();
        return true;
    }
    if (watched == BoxAdr && event->type() == QEvent::KeyPress && AdrDB->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            moveAdrRow(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    if (ui::isEnterPress(event)) {
        if (watched == AdrDB) {
            FillBillFromAdr();
            return true;
        }
        const bool cellEditor = watched != BoxRemark2 && watched->parent() == StringGrid1->viewport();
        if (watched == StringGrid1 || watched == BoxRemark2 || cellEditor) {
            MoveToNextCell();
            return true;
        }
        if (auto* w = qobject_cast<QWidget*>(watched); w && m_enterChain.contains(w)) {
            handleEnter(w);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            if (std::find(m_fixedFees.begin(), m_fixedFees.end(), edit) != m_fixedFees.end() ||
                edit == Edit17 || edit == Edit18)
                fixedFeeExit(edit);
            else if (edit == Edit7 || edit == Edit15)
                m_header.pairPayers();
        }
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (a message box, another window) is not leaving the box.
        if ((watched == BoxAdr || watched == BoxAdr->lineEdit()) && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            roomBoxLeft();
    }
    return QWidget::eventFilter(watched, event);
}
