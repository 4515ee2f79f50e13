#pragma once
// The save step every record editor of a catalogue shares: one row-writing
// request sent with its failure said to the operator, and the row a new
// record gets in the editor's list.

#include "client/basedata/common/record_fields.h"
#include "client/connection/insert_reply.h"
#include "client/connection/json_array.h"

#include <QString>
#include <functional>

class QTreeWidgetItem;
class QWidget;
class TServerMethods1Client;

namespace widgets {
class TPagedListView;
class TRecordEditor;
} // namespace widgets

namespace basedata {

using RowWriteMethod = connection::JsonArray (TServerMethods1Client::*)(const connection::JsonArray&);
// Reads what a caller needs from a reply (a new key, a count); raises when
// the reply does not hold it.
using ReplyReader = std::function<void(const connection::JsonArray&)>;

// Sends `request` through `method` (AA_Insert2, AA_Update1, AA_Delete1,
// ...). True when the server wrote the row; `reply` then holds its answer.
// A call that fails or brings no reply shows `failure`, a refusal the
// server's own message (caption "提示", over `parent`); both give false.
// `readFirst` reads the reply before its message is looked at, inside the
// same guard: a reply it cannot read is a failed call, even one that
// carries a refusal.
bool SendRowWrite(QWidget* parent, RowWriteMethod method, const connection::JsonArray& request,
                  connection::JsonArray* reply = nullptr,
                  const QString& failure = QStringLiteral("保存失败！"), const ReplyReader& readFirst = {});

// Sends a write that adds a record, as SendRowWrite, and reads its reply
// as every insert's reply is read (connection::ReadInsertReply): an empty
// message is a stored record, even when the key after it cannot be read.
// True when the server took the write; `read` then holds its reply (its
// key only when keyKnown()).
bool SendInsert(QWidget* parent, RowWriteMethod method, const connection::JsonArray& request,
                connection::InsertReply* read, const QString& failure = QStringLiteral("保存失败！"));

// Saves a new record of `where`: AA_Insert2 with `insert` (a duplicate code
// named "编号"; a blank one numbered by the server in `where`'s numbering).
// True when stored, with the new key in `id`; the row then joins `list` as
// the server returns it (see AppendStoredRow) and `row` takes it when it
// shows. Stored under a key the reply does not give, `id` is 0 and the row
// shows at the list's next load. Failures as SendRowWrite.
bool InsertRecord(QWidget* parent, const CatalogueTable& where, const InsertTexts& insert,
                  widgets::TPagedListView* list, int& id, QTreeWidgetItem*& row);
enum class UpdateResult
{
    Saved,
    Refused,      // or failed: the operator has been told why
    ChangedSince, // refused: another operator changed a field of it since it was read
};
// Saves `setText` into record `id` of `where` through AA_Update1, with the
// duplicate check `duplicate` and the values read (FieldValues::readText).
// Failures as SendRowWrite. ChangedSince: the editor reads the record again
// and shows it as stored.
UpdateResult UpdateRecord(QWidget* parent, const CatalogueTable& where, int id, const QString& setText,
                          const QString& duplicate, const QString& readText);
// The update of `editor`'s save, as UpdateRecord, and the load that follows
// it: the record read again after a save (LoadRecord 2), or shown as stored
// after a refusal because another operator changed it since (LoadRecord
// kChangedSinceLoad). After any other refusal the fields stay as typed.
UpdateResult UpdateEditorRecord(widgets::TRecordEditor* editor, const CatalogueTable& where, int id,
                                const QString& setText, const QString& duplicate, const QString& readText);
// Whether a refusal's text says that the record changed since it was read.
bool ChangedSinceRead(const QString& message);

// Reads record `id` of `where` from its source into ReplyDataSet; false when
// the read failed. An empty data set after a read: the record is gone.
bool ReadRecord(const CatalogueTable& where, int id);

// Shows a record just inserted in `list`: reads the row of `source` whose
// `keyField` is `id`, appends it and selects it. Null when there is no
// list, the read failed or the row does not fit the list's layout: the
// record is stored all the same and shows at the list's next load.
QTreeWidgetItem* AppendStoredRow(widgets::TPagedListView* list, const QString& source,
                                 const QString& keyField, qint64 id);

} // namespace basedata
