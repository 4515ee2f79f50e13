#pragma once
// The bill-entry core every frame that writes a bill stands on (both
// receipt-entry layouts and 服务开单): the room whose data the bill holds,
// the hold on a saved bill, the save with its kept write and the reading of
// its reply, and the hand-over of a save still without its answer. A frame
// keeps its widgets and its own calculations; what it does with the room,
// the hold and the save goes through here, so that each frame behaves the
// same and a correction reaches every one of them.

#include "client/connection/json_array.h"
#include "client/connection/write_action.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/entry_reads.h"
#include "client/receipts/entry/receipt_grid.h"
#include "client/receipts/entry/receipt_save.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

namespace receipts {

class RoomSearchQueue;

inline const QString kRoomUnreadText = QStringLiteral("读取房间资料失败，请重新选择房间！");
inline const QString kSaveBeforePrintText = QStringLiteral("请先保存新增后再打印预览！");
// A save stopped because leaving the room box filled the bill again: %1 the room.
inline const QString kRoomRefilledText = QStringLiteral("已按房间“%1”的资料填写单据，请核对后再保存！");

// What a frame names in its messages and notices.
struct BillEntryTexts
{
    QString table;       // the table its save names for the notice of its settling
    QString billName;    // "收据", "服务单": with the number, the bill for the operator
    QString newBillName; // "房间 %1 的新收据": a new bill without a number yet
    // The save refused for a room box typed over: %1 the box, %2 the room filled.
    QString roomRetyped;
    SaveDoubtTexts doubt;
};

// What a room box left by the operator names.
struct RoomLeft
{
    enum Kind
    {
        Unchanged, // the room filled, or nothing
        Unread,    // the room could not be read: the box is emptied, the operator told
        Unknown,   // no room carries the name or code typed
        Found,     // `room` is the room named (the first in code order)
    } kind = Unchanged;
    RoomValues room;
};

// What reading a saved bill again found.
enum class StoredRead
{
    Shown,  // read, and the frame shows it as stored
    Gone,   // no such bill any more
    Unread, // the read failed
};

// How a save ended.
enum class SaveEnd
{
    NotAnswered,    // no answer (told); a save kept waits for the server
    Refused,        // the reply's message says why; the frame tells it
    Edited,         // a stored bill saved over
    Stored,         // a new bill stored under the reply's id
    ProbablyStored, // stored by all signs, without a readable id (told)
};

class BillEntryCore
{
public:
    // `header` is the frame's own, filled in when its boxes are built.
    BillEntryCore(BillEntryTexts texts, const HeaderBoxes* header);

    connection::WriteAction& saveAction() { return m_action; }
    const connection::WriteAction& saveAction() const { return m_action; }

    // ---- the room whose data the bill holds -------------------------------------
    const FilledRoom& room() const { return m_room; }
    void setRoom(const FilledRoom& room) { m_room = room; }
    // A room picked, copied or loaded with the bill.
    void fillRoom(const QString& name) { m_room = FilledRoom{true, name}; }
    void clearRoom() { m_room = FilledRoom(); }
    // The room box left: what it names now, read when it names another room
    // than the one filled (by name or by code). A read that fails empties the
    // box and tells the operator.
    RoomLeft roomBoxLeft();
    // False, the operator told and the box focused, when the room box names
    // another room than the one whose data the bill holds.
    bool roomBoxSaves(QWidget* parent) const;
    // True when the room box of a bill no room filled holds a text not yet
    // looked up (saved with the caret still in the box, Alt+S): the frame
    // looks it up as leaving the box would before it saves, so that a room
    // typed by name or code is saved as that room, with its data.
    bool roomBoxUnread() const;
    // The room `condition` finds (empty when none does); nothing when it
    // could not be read.
    static std::optional<RoomValues> ReadRoom(const QString& condition);
    // Enter in the room box: the room `list` offers for the text as typed
    // (a due `search` runs first) is taken by `pick`; with the list closed
    // the focus moves on to the paying unit.
    void roomBoxEnter(RoomSearchQueue& search, const QWidget* list, const std::function<void()>& pick) const;
    // Tells the operator over `parent` that the bill was filled again from
    // the room its box names, to be looked over before it is saved.
    void tellRefilled(QWidget* parent) const;

    // ---- the start of a save -----------------------------------------------------
    // Every way a save starts (its button clicked, Alt+S, Enter on it, the
    // toolbar) asks here first. A mouse press on `save`, or its Alt+S, takes
    // the focus from the room box before the click comes: leaving the box
    // fills the bill again from the room it names, and the click would store
    // that bill at once, unseen. Such a save stops, the bill shown as filled
    // again (as Tab shows it first) and the operator told so, unless
    // `savesRefill`: a bill whose room gives no more than it would give on
    // leaving the box is saved at once with it. The stop belongs to that
    // press alone: a press whose release never came (a message or the wait
    // for the server took it) stops no later click.
    void watchSave(QAbstractButton* save);
    bool saveStarts(bool savesRefill);
    // Whether what follows a save at the operator's press may open (the
    // preview after the save, the question of the next number): not for a
    // save that settled by itself later, the operator at other work by then.
    static bool operatorWaits();

    // ---- the hold on a saved bill --------------------------------------------
    // A saved bill takes no change it would not save: its boxes and grid are
    // greyed and its save button too, until the frame starts another bill
    // (or shows the stored one for an edit). Holding again brings back
    // nothing the frame greyed itself: it applies its rights afterwards.
    bool held() const { return m_held; }
    void hold(bool held, const QList<QWidget*>& boxes, QAbstractItemView* grid, QWidget* save);
    // A save handed to the client from outside the frame (the program
    // ending, the log-out) leaves the bill as it went, held by `hold`: never
    // a new bill open to a second save. Connected after the frame's lock.
    void holdWhenHandedOver(std::function<void()> hold);

    // ---- the print of a saved bill ---------------------------------------------
    // Whether 打印预览 may print the bill `billId`: not before its save, nor
    // while a save held as probably stored is still to be checked (told).
    bool printable(int billId, QWidget* parent) const;
    // What prints is the bill as stored, which another operator may have
    // changed since its save: a held bill is read again and shown before it
    // prints, through `reread`. False, the operator told, when it is gone;
    // a failed read leaves it to the print, which reports its own failure.
    bool readBeforePrint(const std::function<StoredRead()>& reread, QWidget* parent) const;

    // ---- the save ------------------------------------------------------------------
    // The bill for the operator: its number where it has one, else the room.
    QString billName(bool stored) const;
    // Sends the save (the kept request when one waits), named for its notice;
    // `place` is where the log puts its failures. `reply` takes the answer.
    SaveEnd send(const EditBillRequest& request, bool stored, int billId, const QString& place,
                 EditBillReply* reply);
    // Whether the last send settled a save whose answer had been lost.
    bool settledLostAnswer() const { return m_settled; }

    // ---- hand-over -----------------------------------------------------------------
    // The frame moves on (a new bill, a copy, a transfer, another operator,
    // closed): a save still without its answer goes to the client, which
    // settles it, and the operator is told so at once over `parent`.
    void handOver(QWidget* parent);

private:
    BillEntryTexts m_texts;
    const HeaderBoxes* m_header;
    FilledRoom m_room;
    bool m_held = false;
    bool m_settled = false;
    bool m_probablyStored = false; // the held bill's save is to be checked
    bool m_sending = false;        // a save of the frame's own, or its hand-over
    // What the room box's leaving did to the bill as the focus went to the
    // save: the save that this press (or Alt+S) starts stops.
    enum class Refill
    {
        None,
        Filled, // from the room named: the operator is told at the stop
        Told,   // the room's data gone (not read, or no such room): told already
    };
    void markRefill(Refill refill);
    QPointer<QAbstractButton> m_save;
    Refill m_refill = Refill::None;
    int m_refillPress = -1;   // the press of the save it came with; -1 for the keyboard
    int m_presses = 0;        // presses of the save so far
    int m_releasedPress = -1; // the press whose release is being handled
    // Kept with its request while its answer is unknown.
    connection::WriteAction m_action;
};

} // namespace receipts
