#pragma once
// What the room drop-down of receipt entry asks the server for. Each
// keystroke lists only the columns the list shows and the key a pick needs,
// and only as many rooms as the list can show (one more tells whether the
// list goes on); scrolling to the end asks for a longer window of the same
// ordered result. A pick then reads the whole room by its key.

#include <QString>
#include <exception>
#include <functional>

class QObject;
class QTimer;

class QWidget;

namespace receipts {

// The rooms whose code, address or mnemonic code contain the typed text
// (single quotes doubled; "%" and "_" stay wildcards); empty for no text.
QString RoomSearchCondition(const QString& typed);

// The field list of a search window of `rows` rooms.
QString RoomListFields(int rows);

// The condition that reads one picked room whole.
QString PickedRoomCondition(qint64 adrid);

// The rooms a list of `shownRows` visible rows asks for first.
int FirstRoomWindow(int shownRows);
// The longer window asked for when the operator reaches the end of `loaded`
// rooms.
int NextRoomWindow(int loaded);

// What the operator is told when the rooms of a search could not be read:
// the server's own reason when it refused the search, else "查询失败！".
// A search that failed is told once until one succeeds again: the keys
// typed on while the server cannot answer stay in the box, not in a box of
// the same message each time.
void TellRoomSearchFailure(QWidget* frame, const std::exception_ptr& error);
void RoomSearchSucceeded(QWidget* frame);
QString RoomSearchFailureText(const std::exception_ptr& error);

// The search of a room box that keeps up with keys typed faster than the
// server answers (a quick typist, a scanner, a paste): a change of the text
// only makes a search due, and the search runs once the keys that came
// meanwhile have been taken, for the text as it then stands. What reads the
// list (Enter, the arrow keys) runs a due search first, so that it acts on
// the rooms of the text as typed.
class RoomSearchQueue
{
public:
    RoomSearchQueue(QObject* owner, std::function<void()> search);
    // The text changed: a search is due.
    void request();
    // Runs a due search now; false when none was due.
    bool flush();
    // Drops a due search (the list was hidden, or searched otherwise).
    void cancel();
    bool due() const;

private:
    QTimer* m_timer;
    std::function<void()> m_search;
};

} // namespace receipts
