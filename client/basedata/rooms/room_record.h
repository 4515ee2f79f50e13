#pragma once
// One room as the room editor holds it, without a window: the texts of its
// 43 fields and the 已出租 box, the values as last loaded, the input rule of
// the number fields, the checks of a save, and the texts of its requests
// (the insert's field and value lists, the update's set text, the duplicate
// checks). Number fields are compared as the numbers they stand for, never
// as typed texts or raw doubles: "35.50" against a stored 35.5 is no change.

#include "client/basedata/common/record_fields.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace dataset {
class DataSet;
}

namespace rooms {

// aa_adr, read back as it is; a blank code is numbered as a room.
inline const basedata::CatalogueTable kRoomTable{QStringLiteral("aa_adr"), QStringLiteral("adrid"),
                                                 QStringLiteral("aa_adr a"), QStringLiteral("adrid asc"), 1};

// The five text columns, and the 38 number columns in the stored order.
const QStringList& RoomTextColumns();
const QStringList& RoomNumberColumns();
// The two rate columns (d_rate, d_rate2): default 1, never 0 or less.
bool IsRateColumn(const QString& column);

// The editor's fields as the operator left them: every column's text as
// typed, by column name, and the 已出租 box.
struct RoomFields
{
    QHash<QString, QString> texts;
    bool rented = false;
    QString text(const QString& column) const { return texts.value(column); }
};

// The room as last loaded (a new room: empty texts, numbers 0, rates 1,
// not rented).
struct RoomLoaded
{
    QHash<QString, QString> texts;
    QHash<QString, double> numbers; // a NULL as 0, as the server compares it
    // The number columns read NULL: their fields show nothing, and a field
    // left empty there is no change.
    QSet<QString> nullNumbers;
    int useflag = 0; // -1 rented, 0 not
};

RoomLoaded NewRoomLoaded();
// The current row of an aa_adr read.
RoomLoaded RoomLoadedFromRecord(dataset::DataSet& record);
// The room as a save of `fields` stored it (the code trimmed, the numbers
// as the numbers typed): what the editor holds as loaded when the read
// after the save fails.
RoomLoaded RoomLoadedFromFields(const RoomFields& fields);

// Leaving a number field applies basedata::CheckedNumberText (a rate field
// as a rate).

// The code as saved: blanks and control characters around it removed.
QString RoomCode(const RoomFields& fields);

struct RoomSaveCheck
{
    QString message;     // empty: the save may go on
    QString focusColumn; // the field to put the focus in
};
// The checks of a save in mode 0 (new room) or any other mode (change):
// the code (not in mode 0, where a blank code is numbered by the server),
// the address, then every number field, which must hold a number.
RoomSaveCheck CheckRoomSave(const RoomFields& fields, int mode);

// Whether any field differs from the loaded room; with `trimCode` the code
// is compared trimmed (the save's test), else as typed (the question before
// leaving). A number field that holds no number counts as changed, unless
// it is empty over a column read NULL: what was read is no change.
bool RoomChanged(const RoomFields& fields, const RoomLoaded& loaded, bool trimCode);

// The insert of every column. A blank code leaves the code's value out and
// names tablecode last, for the server to number the room.
basedata::InsertTexts RoomInsert(const RoomFields& fields);

// The update's set text: the changed columns only, in the stored set order;
// empty when nothing changed.
QString RoomUpdateSetText(const RoomFields& fields, const RoomLoaded& loaded);
// The values read of the columns the set text changes, for the server to
// refuse a change of a field another operator changed since.
QString RoomUpdateReadText(const RoomFields& fields, const RoomLoaded& loaded);
// The update's duplicate check: the new code when it changed, else a
// condition no room meets.
QString RoomUpdateDuplicateCheck(const RoomFields& fields, const RoomLoaded& loaded);

} // namespace rooms
