#pragma once
// The save step every record editor of a catalogue shares: one row-writing
// request sent with its failure said to the operator, and the row a new
// record gets in the editor's list.

#include "client/connection/json_array.h"

#include <QString>

class QTreeWidgetItem;
class QWidget;
class TServerMethods1Client;

namespace widgets {
class TPagedListView;
}

namespace basedata {

using RowWriteMethod = connection::JsonArray (TServerMethods1Client::*)(const connection::JsonArray&);

// Sends `request` through `method` (AA_Insert2, AA_Update1, AA_Delete1,
// ...). True when the server wrote the row; `reply` then holds its answer.
// A call that fails or brings no reply shows `failure`, a refusal the
// server's own message (caption "提示", over `parent`); both give false.
bool SendRowWrite(QWidget* parent, RowWriteMethod method, const connection::JsonArray& request,
                  connection::JsonArray* reply = nullptr,
                  const QString& failure = QStringLiteral("保存失败！"));

// Shows a record just inserted in `list`: reads the row of `source` whose
// `keyField` is `id`, appends it and selects it. Null when there is no
// list, the read failed or the row does not fit the list's layout: the
// record is stored all the same and shows at the list's next load.
QTreeWidgetItem* AppendStoredRow(widgets::TPagedListView* list, const QString& source,
                                 const QString& keyField, qint64 id);

} // namespace basedata
