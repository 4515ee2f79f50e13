#include "client/receipts/entry/bill_entry_core.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/printing/bill_printing.h"
#include "client/receipts/entry/receipt_number.h"
#include "client/receipts/entry/room_search.h"
#include "client/widgets/record_editor.h"
#include "client/widgets/unsettled_lock.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTimer>
#include <utility>

namespace receipts {

namespace {

const QString kPrintUncheckedText =
    QStringLiteral("%1的保存结果尚未确定，请先核对单据是否已保存，再打印预览！");

} // namespace

BillEntryCore::BillEntryCore(BillEntryTexts texts, const HeaderBoxes* header)
    : m_texts(std::move(texts)), m_header(header)
{
}

// ---- the room ---------------------------------------------------------------------

std::optional<RoomValues> BillEntryCore::ReadRoom(const QString& condition)
{
    if (!RunDataSetQuery(0, QStringLiteral("aa_adr"), QStringLiteral("*"), QStringLiteral("tablecode asc"), 1,
                         condition) ||
        !ReplyDataSet)
        return std::nullopt;
    RoomValues room;
    if (!ReplyDataSet->IsEmpty())
        for (int f = 0; f < ReplyDataSet->FieldCount(); ++f)
            room.insert(ReplyDataSet->fieldDef(f).name, ReplyDataSet->Fields(f).AsString());
    ReplyDataSet->Close();
    return room;
}

RoomLeft BillEntryCore::roomBoxLeft()
{
    // A bill holds the data of the room its box names: a box typed over
    // names the room whose name or code it holds now (an operator types
    // either), the first one in code order.
    QComboBox* box = m_header->room;
    const QString typed = box->currentText();
    if (typed.isEmpty() || typed == m_room.name)
        return {};
    const QString quoted = common::SqlText(typed);
    const std::optional<RoomValues> read =
        ReadRoom(QStringLiteral("name=") + quoted + QStringLiteral(" or tablecode=") + quoted);
    if (!read) {
        // Never read, the bill would be saved under the text typed with
        // the data of the room before: the box is emptied for another pick.
        // Marked before the message, which takes the mouse and the focus.
        markRefill(Refill::Told);
        ui::ShowInfo(kRoomUnreadText, ui::kCaptionHint, box);
        box->setEditText(QString());
        return RoomLeft{RoomLeft::Unread, {}};
    }
    // The bill takes the room found, or loses the data of the room it held
    // (the frame says so); a bill no room filled keeps what was typed into it.
    if (read->isEmpty()) {
        if (m_room.filled)
            markRefill(Refill::Told);
        return RoomLeft{RoomLeft::Unknown, {}};
    }
    markRefill(Refill::Filled);
    return RoomLeft{RoomLeft::Found, *read};
}

bool BillEntryCore::roomBoxSaves(QWidget* parent) const
{
    QComboBox* box = m_header->room;
    if (!m_room.filled || box->currentText() == m_room.name)
        return true;
    // Typed over and not left (Alt+S in the box): the bill holds the data
    // of the room it was filled from, not of the one named.
    ui::ShowInfo(m_texts.roomRetyped.arg(box->currentText(), m_room.name), ui::kCaptionHint, parent);
    box->setFocus();
    return false;
}

bool BillEntryCore::roomBoxUnread() const
{
    const QString typed = m_header->room->currentText();
    return !m_room.filled && !typed.isEmpty() && typed != m_room.name;
}

void BillEntryCore::roomBoxEnter(RoomSearchQueue& search, const QWidget* list,
                                 const std::function<void()>& pick) const
{
    search.flush(); // the pick is from the rooms of the text as typed
    if (list->isVisible())
        pick();
    else
        m_header->company->setFocus();
}

void BillEntryCore::tellRefilled(QWidget* parent) const
{
    ui::ShowInfo(kRoomRefilledText.arg(m_room.name), ui::kCaptionHint, parent);
}

// ---- the start of a save -----------------------------------------------------------

namespace {

// Hands the mouse presses and releases of a button to `seen` before the
// button takes them.
class PressWatch : public QObject
{
public:
    PressWatch(QObject* button, std::function<void(QEvent::Type)> seen)
        : QObject(button), m_seen(std::move(seen))
    {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
            type == QEvent::MouseButtonRelease)
            m_seen(type);
        return false;
    }

private:
    std::function<void(QEvent::Type)> m_seen;
};

} // namespace

void BillEntryCore::markRefill(Refill refill)
{
    if (!m_save || QApplication::focusWidget() != m_save)
        return;
    m_refill = refill;
    // A mouse press moves the focus before the button sees the press: the
    // mark is the press that comes next. Alt+S takes the focus without one.
    m_refillPress = QGuiApplication::mouseButtons() != Qt::NoButton ? m_presses + 1 : -1;
}

void BillEntryCore::watchSave(QAbstractButton* save)
{
    m_save = save;
    new PressWatch(save, [this, save](QEvent::Type type) {
        if (type != QEvent::MouseButtonRelease) {
            // A later press: what an earlier one marked (its release taken by
            // a message or the wait for the server) stops nothing more.
            ++m_presses;
            if (m_refillPress != m_presses)
                m_refill = Refill::None;
            return;
        }
        // The click comes within its release; a release off the button
        // leaves nothing for a later save either.
        const int press = m_presses;
        m_releasedPress = press;
        QTimer::singleShot(0, save, [this, press] {
            if (m_releasedPress == press)
                m_releasedPress = -1;
            if (m_refillPress >= 0 && m_refillPress <= press)
                m_refill = Refill::None;
        });
    });
}

bool BillEntryCore::saveStarts(bool savesRefill)
{
    const Refill refill = std::exchange(m_refill, Refill::None);
    // A press's mark stops the click of its own release only.
    const bool refilled = refill != Refill::None && (m_refillPress < 0 || m_refillPress == m_releasedPress);
    if (!refilled || savesRefill)
        return true;
    if (refill == Refill::Filled)
        tellRefilled(m_header->room);
    return false;
}

bool BillEntryCore::operatorWaits()
{
    return !widgets::SettlingByItself();
}

// ---- the hold ---------------------------------------------------------------------

void BillEntryCore::hold(bool held, const QList<QWidget*>& boxes, QAbstractItemView* grid, QWidget* save)
{
    m_held = held;
    // Greyed, not only closed to typing: a held bill looks held.
    for (QWidget* w : boxes)
        w->setEnabled(!held);
    if (grid) {
        // The grid still scrolls through the lines it shows.
        grid->setEditTriggers(held ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
        if (held) {
            QPalette p = grid->palette();
            p.setBrush(QPalette::Base, p.brush(QPalette::Window));
            grid->setPalette(p);
        } else {
            grid->setPalette(QPalette()); // the window's own again
        }
    }
    if (held && save)
        save->setEnabled(false);
    if (!held)
        m_probablyStored = false;
}

void BillEntryCore::holdWhenHandedOver(std::function<void()> hold)
{
    QObject::connect(&m_action, &connection::WriteAction::unsettledChanged, &m_action,
                     [this, hold = std::move(hold)](bool unsettled) {
                         if (!unsettled && !m_sending)
                             hold();
                     });
}

// ---- the print --------------------------------------------------------------------

bool BillEntryCore::printable(int billId, QWidget* parent) const
{
    if (billId != 0)
        return true;
    // Told as the notice of its save told it, not as a bill never saved.
    ui::ShowInfo(m_probablyStored ? kPrintUncheckedText.arg(billName(false)) : kSaveBeforePrintText,
                 ui::kCaptionHint, parent);
    return false;
}

bool BillEntryCore::readBeforePrint(const std::function<StoredRead()>& reread, QWidget* parent) const
{
    if (reread() != StoredRead::Gone)
        return true;
    ui::ShowInfo(printing::kBillGoneText, ui::kCaptionHint, parent);
    return false;
}

// ---- the save ---------------------------------------------------------------------

QString BillEntryCore::billName(bool stored) const
{
    const QString code = m_header->code->text();
    if (stored || (!code.isEmpty() && code != kDefaultCodeText && !IsReceiptCodeNotice(code)))
        return m_texts.billName + QLatin1Char(' ') + code;
    return m_texts.newBillName.arg(m_header->room->currentText());
}

SaveEnd BillEntryCore::send(const EditBillRequest& request, bool stored, int billId, const QString& place,
                            EditBillReply* reply)
{
    // Settled here, the save is the frame's own: nothing to hold for.
    const QScopedValueRollback<bool> sending(m_sending, true);
    m_probablyStored = false;
    // A save whose answer was lost keeps its name: the request given is not
    // sent, the action sends the one it kept.
    m_settled = m_action.unsettled();
    if (!m_settled) {
        m_action.setWhat(billName(stored));
        m_action.setRecord(m_texts.table, stored ? FormatInt(billId) : QString());
    }
    connection::JsonArray answer;
    const std::optional<EditBillReply> sent = SendBillSave(
        [&] {
            const connection::WriteScope scope(m_action);
            answer = RequireServerProxy().AA_EditBill(
                request.master, request.insertCounts, request.insertRows, request.updateCounts,
                request.updateRows, request.deleteCounts, request.deleteRows);
            return answer;
        },
        m_texts.doubt, place, m_header->room);
    if (!sent)
        return SaveEnd::NotAnswered;
    *reply = *sent;
    if (!reply->message.isEmpty())
        return SaveEnd::Refused;
    if (stored)
        return SaveEnd::Edited;
    switch (reply->newBill()) {
    case EditBillReply::NewBill::ProbablyStored:
        // Saved by all signs, but without its key the frame cannot tell; a
        // second save would store the bill twice, so it waits for 新单.
        TellUnreadBillId(answer, m_texts.doubt, place, m_header->room);
        m_probablyStored = true;
        return SaveEnd::ProbablyStored;
    default:
        return SaveEnd::Stored;
    }
}

// ---- hand-over ------------------------------------------------------------------------

void BillEntryCore::handOver(QWidget* parent)
{
    if (!m_action.unsettled())
        return;
    const QString what = m_action.what();
    {
        // The frame moves on itself: it shows the next bill, not this one held.
        const QScopedValueRollback<bool> sending(m_sending, true);
        m_action.handOver();
    }
    // Told at once, so that nobody types the bill again meanwhile.
    ui::ShowInfo(widgets::ClosedUnsettledText(what), ui::kCaptionHint, parent);
}

} // namespace receipts
