#pragma once
// What the room drop-down of receipt entry asks the server for. Each
// keystroke lists only the columns the list shows and the key a pick needs,
// and only as many rooms as the list can show (one more tells whether the
// list goes on); scrolling to the end asks for a longer window of the same
// ordered result. A pick then reads the whole room by its key.

#include <QString>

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

} // namespace receipts
