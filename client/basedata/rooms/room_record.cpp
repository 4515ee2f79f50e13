/*
 * Compares the editor's fields with the room last loaded and builds the request texts from the
 * difference. The column lists drive the work: kUpdateColumns sets what is compared and in which
 * order, while kNumberColumns decides whether a column is handled as a number or as text.
 * columnDiffers serves both the question whether a room changed and the update itself. The set
 * text and the read text both come from updateColumns, so they cover the same columns.
 * CheckRoomSave has to pass before a request is built, because numbers are written into it
 * unquoted.
 */
#include "client/basedata/rooms/room_record.h"

#include "client/basedata/common/record_fields.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"

namespace rooms {

namespace {

// Splits at the comma only and trims nothing: a blank after a comma in the lists below would
// become part of a column name.
QStringList columnList(const QString& names)
{
    return names.split(QLatin1Char(','));
}

// The insert's column order after the code.
const QStringList kInsertColumns = columnList(
    QStringLiteral("name,namecode,acreage,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
                   "d_curqty,d_price,d_curqty2,d_price2,s_curqty,s_price,s_curqty2,s_price2,r_curqty,r_"
                   "price,r_curqty2,r_price2,"
                   "rq_curqty,rq_price,rq_curqty2,rq_price2,gtdf_price,gtsf_price,wsclf_price,ljqlf_"
                   "price,gtdtf_price,"
                   "gtdf_qty,gtsf_qty,wsclf_qty,ljqlf_qty,gtdtf_qty,useflag,wifi,remark,d_rate,d_rate2"));

// The update's set order.
const QStringList kUpdateColumns = columnList(QStringLiteral(
    "tablecode,name,namecode,acreage,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
    "d_curqty,d_price,d_rate,d_curqty2,d_price2,d_rate2,s_curqty,s_price,s_curqty2,s_price2,"
    "r_curqty,r_price,r_curqty2,r_price2,rq_curqty,rq_price,rq_curqty2,rq_price2,"
    "gtdf_qty,gtdf_price,gtsf_qty,gtsf_price,wsclf_qty,wsclf_price,ljqlf_qty,ljqlf_price,gtdtf_qty,"
    "gtdtf_price,"
    "useflag,wifi,remark"));

// The text columns to load. A text column in kUpdateColumns that is absent here would have no
// loaded value and be compared with an empty text.
const QStringList kTextColumns = columnList(QStringLiteral("tablecode,name,namecode,remark,wifi"));

// Membership here makes a column compare by value and go into requests unquoted. A numeric column
// left out would be compared and quoted as text.
const QStringList kNumberColumns = columnList(QStringLiteral(
    "fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,d_curqty,d_price,s_curqty,s_"
    "price,"
    "rq_curqty,rq_price,d_curqty2,d_price2,s_curqty2,s_price2,rq_curqty2,rq_price2,acreage,gtdf_"
    "price,"
    "gtsf_price,wsclf_price,ljqlf_price,gtdtf_price,gtdf_qty,gtsf_qty,wsclf_qty,ljqlf_qty,gtdtf_qty,"
    "r_curqty,r_price,r_curqty2,r_price2,d_rate,d_rate2"));

bool isNumberColumn(const QString& column)
{
    return kNumberColumns.contains(column);
}

// A typed number against a stored one; a text that is no number differs.
bool sameNumber(const QString& typed, double stored)
{
    double value = 0;
    return ParseRequestNumber(typed, value) && basedata::SameNumber(value, stored);
}

// Uses the same -1 and 0 as RoomLoaded::useflag, so the two can be compared directly.
int flagOf(const RoomFields& fields)
{
    return fields.rented ? -1 : 0;
}

bool columnDiffers(const RoomFields& fields, const RoomLoaded& loaded, const QString& column, bool trimCode)
{
    if (column == QLatin1String("useflag"))
        return flagOf(fields) != loaded.useflag;
    if (isNumberColumn(column)) {
        // A NULL is held as 0 in numbers, so an untouched empty field needs this test of its own.
        // For r_price read as NULL, an empty field is no change, a typed 0 is none either because
        // it equals the held 0, and 12.5 is one.
        if (fields.text(column).trimmed().isEmpty() && loaded.nullNumbers.contains(column))
            return false;
        return !sameNumber(fields.text(column), loaded.numbers.value(column));
    }
    // With a loaded code "A01", a typed " A01" is no change when trimmed but is one when compared
    // as typed.
    if (trimCode && column == QLatin1String("tablecode"))
        return RoomCode(fields) != loaded.texts.value(column);
    return fields.text(column) != loaded.texts.value(column);
}

// How a column's value is written: texts quoted, numbers as typed (trimmed),
// the flag as -1 or 0.
QString written(const RoomFields& fields, const QString& column)
{
    if (column == QLatin1String("useflag"))
        return QString::number(flagOf(fields));
    if (column == QLatin1String("tablecode"))
        return basedata::SqlText(RoomCode(fields));
    // Goes into the request without quotes, which is why CheckRoomSave must have accepted the
    // field first.
    if (isNumberColumn(column))
        return fields.text(column).trimmed();
    return basedata::SqlText(fields.text(column));
}

// How the update writes the value of a column as loaded: what the editor
// read in it.
QString writtenLoaded(const RoomLoaded& loaded, const QString& column)
{
    if (column == QLatin1String("useflag"))
        return QString::number(loaded.useflag);
    // A column read as NULL is written here as the 0 held for it, not as NULL.
    if (isNumberColumn(column))
        return RequestNumberText(loaded.numbers.value(column));
    return basedata::SqlText(loaded.texts.value(column));
}

// The columns a save changes, with what it writes and what was read.
basedata::FieldValues updateColumns(const RoomFields& fields, const RoomLoaded& loaded)
{
    basedata::FieldValues sets;
    // The code is compared trimmed because written() also trims it; otherwise blanks around an
    // unchanged code would produce a pointless set of the same value.
    for (const QString& column : kUpdateColumns)
        if (columnDiffers(fields, loaded, column, true))
            sets.addChanged(column, written(fields, column), writtenLoaded(loaded, column));
    return sets;
}

// The insert's columns after the code.
basedata::FieldValues insertColumns(const RoomFields& fields)
{
    basedata::FieldValues columns;
    // Takes each column whether or not it was filled in. tablecode is not in this list because
    // RoomInsert passes the code separately.
    for (const QString& column : kInsertColumns)
        columns.add(column, written(fields, column));
    return columns;
}

} // namespace

const QStringList& RoomTextColumns()
{
    return kTextColumns;
}

const QStringList& RoomNumberColumns()
{
    return kNumberColumns;
}

bool IsRateColumn(const QString& column)
{
    // Tests the prefix, so a further column whose name starts with d_rate would also get the
    // default 1.
    return column.startsWith(QLatin1String("d_rate"));
}

// Leaves nullNumbers empty and useflag at 0, so a new room starts with real numbers and as not
// rented.
RoomLoaded NewRoomLoaded()
{
    RoomLoaded loaded;
    for (const QString& t : RoomTextColumns())
        loaded.texts.insert(t, QString());
    for (const QString& n : RoomNumberColumns())
        loaded.numbers.insert(n, IsRateColumn(n) ? 1.0 : 0.0);
    return loaded;
}

RoomLoaded RoomLoadedFromRecord(dataset::DataSet& record)
{
    RoomLoaded loaded;
    for (const QString& t : RoomTextColumns())
        loaded.texts.insert(t, record.FieldByName(t).AsString());
    for (const QString& n : RoomNumberColumns()) {
        const dataset::FieldRef field = record.FieldByName(n);
        loaded.numbers.insert(n, field.AsFloat());
        // Remembered beside the 0 so that columnDiffers can tell a column that was NULL from one
        // that held 0.
        if (field.IsNull())
            loaded.nullNumbers.insert(n);
    }
    loaded.useflag = record.FieldByName(QStringLiteral("useflag")).AsBoolean() ? -1 : 0;
    return loaded;
}

RoomLoaded RoomLoadedFromFields(const RoomFields& fields)
{
    RoomLoaded loaded;
    for (const QString& t : RoomTextColumns())
        loaded.texts.insert(t, fields.text(t));
    // Replaces the raw code the loop has just stored: " A01 " is held as "A01", the form that
    // written() sends.
    loaded.texts.insert(QStringLiteral("tablecode"), RoomCode(fields));
    for (const QString& n : RoomNumberColumns()) {
        double value = 0;
        ParseRequestNumber(fields.text(n), value);
        loaded.numbers.insert(n, value);
    }
    loaded.useflag = flagOf(fields);
    return loaded;
}

QString RoomCode(const RoomFields& fields)
{
    return basedata::TrimmedCode(fields.text(QStringLiteral("tablecode")));
}

// The first check that fails decides the message and the focus; a result with an empty message
// means the save may go on. The texts and the flag need no check of format, since texts are quoted
// when written and the flag comes from a bool.
RoomSaveCheck CheckRoomSave(const RoomFields& fields, int mode)
{
    const basedata::CodeNameCheck first = basedata::CheckCodeAndName(fields.text(QStringLiteral("tablecode")),
                                                                     fields.text(QStringLiteral("name")),
                                                                     mode, QStringLiteral("地址不能为空！"));
    if (first.focus != basedata::CodeNameField::None)
        return {first.message, first.focus == basedata::CodeNameField::Code ? QStringLiteral("tablecode")
                                                                            : QStringLiteral("name")};
    // Nothing that is no number reaches a request.
    for (const QString& column : kNumberColumns) {
        double v = 0;
        if (!ParseRequestNumber(fields.text(column), v))
            return {QStringLiteral("保存失败！"), QStringLiteral("tablecode")};
    }
    return {};
}

// With trimCode this is the same test updateColumns applies, so it is true exactly when an update
// would have a column to set.
bool RoomChanged(const RoomFields& fields, const RoomLoaded& loaded, bool trimCode)
{
    for (const QString& column : kUpdateColumns)
        if (columnDiffers(fields, loaded, column, trimCode))
            return true;
    return false;
}

basedata::InsertTexts RoomInsert(const RoomFields& fields)
{
    return basedata::NumberedInsert(RoomCode(fields), insertColumns(fields));
}

// Call this and RoomUpdateReadText with the same fields and loaded values. If loaded is refreshed
// in between, the two texts no longer describe the same columns.
QString RoomUpdateSetText(const RoomFields& fields, const RoomLoaded& loaded)
{
    return updateColumns(fields, loaded).setText();
}

QString RoomUpdateReadText(const RoomFields& fields, const RoomLoaded& loaded)
{
    return updateColumns(fields, loaded).readText();
}

// Compares the trimmed code with the loaded one, so added blanks alone do not count as a new code.
QString RoomUpdateDuplicateCheck(const RoomFields& fields, const RoomLoaded& loaded)
{
    return basedata::UpdateDuplicateCheck(RoomCode(fields), loaded.texts.value(QStringLiteral("tablecode")),
                                          kRoomTable.key);
}

} // namespace rooms
