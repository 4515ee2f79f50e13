#pragma once
// Turns the pending changes of an editable data set into the insert, update
// and delete parts of an AA_EditBill request, appended to the shared save
// lists (InsertSqlList, UpdateSqlList, DeleteSqlList) with their counts.
//
// The first field of the data set is its integer key and is never written;
// fields whose name contains "by_" are the client's display fields and are
// never written either. Part forms:
//   inserted row: field list, value list, "<key>=0", "", "<key>"
//   changed row:  set list, "<key>=<id>", "<key>=0", "<key>=<id>"
//   deleted row:  "<key>=<id>"
// A changed field that became null is written "col=NULL", so that clearing a
// value reaches the server; a changed row none of whose writable fields
// changed is not sent at all (the server never sees an empty set list).
// With the values read, a changed row's part has a fifth string: the values
// its changed fields had when the row was loaded, as a set list of the same
// form, so that the server refuses a change made from an old reading.

#include <QString>
#include <QStringList>

namespace dataset {
class DataSet;
class FieldRef;
} // namespace dataset

// Sets the three counts to 0 and appends this data set's parts, in the order
// of its change log. A data set without changes appends nothing. A missing
// key column or a key that is not an integer raises dataset::DataSetError;
// parts already appended stay in the lists. `withReadValues`: every changed
// row carries the values read, but those of the `derived` fields (which the
// server builds itself from the others).
void DeltaToSqlLists(const dataset::DataSet& dataSet, const QString& keyColumn, bool withReadValues = false,
                     const QStringList& derived = {});

// One value as the parts write it: quoted text ('' doubled), a date-time as
// 'yyyy-mm-dd hh:mm:ss', a flag as 1 or 0, a number in plain decimal, null
// as NULL. `fieldName`/`keyColumn` decide the reserved service-line fields
// (designid, providerid of a service line written as null when 0).
QString DeltaValueText(const QVariant& value, int fieldType, const QString& fieldName,
                       const QString& keyColumn);
