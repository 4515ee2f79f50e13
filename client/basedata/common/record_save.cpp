/*
 * Sends a record's insert or update, tells the operator about a failure and brings the editor or
 * the list up to date afterwards. SendRowWrite is the one path to the server: SendInsert and
 * UpdateRecord pass it a reader that picks the key or the message out of the reply, and
 * InsertRecord and UpdateEditorRecord add the row or the reload that follows. Request, reply and
 * data set are held in shared buffers, so whatever is needed later has to be taken out before the
 * next call overwrites them.
 */
#include "client/basedata/common/record_save.h"

#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/record_editor.h"
#include "client/widgets/unsettled_lock.h"
#include "platform/ui/messages.h"
#include "protocol/changed_since.h"

namespace basedata {

bool SendRowWrite(QWidget* parent, RowWriteMethod method, const connection::JsonArray& request,
                  connection::JsonArray* reply, const QString& failure, const ReplyReader& readFirst)
{
    QString message;
    try {
        RequestArray = request;
        ReplyArray = (RequireServerProxy().*method)(RequestArray);
        // A reply without elements has no message to test, so it is raised here and handled in the
        // catch like a call that failed.
        if (ReplyArray.count() < 1)
            throw connection::ConvertError(QString());
        // Runs before the message test so that the caller gets its data from a refusal too;
        // UpdateRecord depends on this.
        if (readFirst)
            readFirst(ReplyArray);
        message = ReplyArray.text(0);
    } catch (...) {
        // An empty text means there is nothing to show here; the write still counts as failed.
        const QString told = widgets::FailureToTell(std::current_exception(), failure);
        if (!told.isEmpty())
            ui::ShowInfo(told, ui::kCaptionHint, parent);
        return false;
    }
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, parent);
        return false;
    }
    if (reply)
        *reply = ReplyArray;
    return true;
}

bool ReadRecord(const CatalogueTable& where, int id)
{
    // True says only that the query ran and left a data set. The caller has to test it for
    // emptiness, and it stays open for reading.
    return RunDataSetQuery(0, where.source, QStringLiteral("*"), where.order, 1,
                           where.key + QLatin1Char('=') + QString::number(id)) &&
           ReplyDataSet;
}

bool SendInsert(QWidget* parent, RowWriteMethod method, const connection::JsonArray& request,
                connection::InsertReply* read, const QString& failure)
{
    connection::InsertReply reply;
    // The reply is read into a local first, so the caller's `read` stays untouched when the write
    // fails or is refused.
    if (!SendRowWrite(parent, method, request, nullptr, failure,
                      [&reply](const connection::JsonArray& r) { reply = connection::ReadInsertReply(r); }))
        return false;
    if (read)
        *read = reply;
    return true;
}

bool InsertRecord(QWidget* parent, const CatalogueTable& where, const InsertTexts& insert,
                  widgets::TPagedListView* list, int& id, QTreeWidgetItem*& row)
{
    connection::InsertReply reply;
    if (!SendInsert(parent, &TServerMethods1Client::AA_Insert2,
                    NumberedInsertRequest(where.table, insert.fields, insert.values, insert.duplicate,
                                          QStringLiteral("编号"), where.key, insert.numbered, where.numbering,
                                          OperatorId),
                    &reply))
        return false;
    // Stored without a key it can read, the record is not offered for a
    // second save: the editor goes on as after any save.
    id = reply.keyKnown() ? int(reply.key) : 0;
    // With id 0 there is no row to look up. `row` keeps its earlier value when the lookup is
    // skipped or yields no item, and the insert still returns true.
    if (id > 0)
        if (QTreeWidgetItem* item = AppendStoredRow(list, where.source, where.key, id))
            row = item;
    return true;
}

UpdateResult UpdateRecord(QWidget* parent, const CatalogueTable& where, int id, const QString& setText,
                          const QString& duplicate, const QString& readText)
{
    // The same condition picks the row to write and the row the duplicate check leaves out, so a
    // record never collides with its own code.
    const QString key = where.key + QLatin1Char('=') + QString::number(id);
    QString message;
    // SendRowWrite returns false for every kind of failure, so the message is captured on the way
    // to tell a changed record from another refusal. It stays empty when the call breaks off
    // before a reply is read.
    if (SendRowWrite(parent, &TServerMethods1Client::AA_Update1,
                     UpdateRequest(where.table, setText, key, duplicate, key, readText), nullptr,
                     QStringLiteral("保存失败！"),
                     [&message](const connection::JsonArray& reply) { message = reply.text(0); }))
        return UpdateResult::Saved;
    return ChangedSinceRead(message) ? UpdateResult::ChangedSince : UpdateResult::Refused;
}

UpdateResult UpdateEditorRecord(widgets::TRecordEditor* editor, const CatalogueTable& where, int id,
                                const QString& setText, const QString& duplicate, const QString& readText)
{
    const UpdateResult result = UpdateRecord(editor, where, id, setText, duplicate, readText);
    // A plain refusal loads nothing, as a load would replace what the operator typed.
    if (result == UpdateResult::Saved)
        editor->LoadRecord(2);
    else if (result == UpdateResult::ChangedSince)
        editor->LoadRecord(widgets::TRecordEditor::kChangedSinceLoad);
    return result;
}

bool ChangedSinceRead(const QString& message)
{
    return protocol::isChangedSinceRefusal(message);
}

QTreeWidgetItem* AppendStoredRow(widgets::TPagedListView* list, const QString& source,
                                 const QString& keyField, qint64 id)
{
    if (!list ||
        !RunDataSetQuery(0, source, QStringLiteral("*"), keyField + QStringLiteral(" asc"), 1,
                         keyField + QLatin1Char('=') + QString::number(id)) ||
        !ReplyDataSet)
        return nullptr;
    QTreeWidgetItem* item = nullptr;
    if (!ReplyDataSet->IsEmpty()) {
        // The record is already stored at this point, so a row that cannot be shown must not
        // surface as a failed save: the exception ends here and the caller gets null.
        try {
            item = list->appendRow(*ReplyDataSet);
            list->clearSelection();
            list->selectRow(item);
        } catch (const std::exception&) {
            item = nullptr; // a layout column the list lacks
        }
    }
    // Closed for an empty result as well, so the shared data set is not left open after the row
    // was copied into the list.
    ReplyDataSet->Close();
    return item;
}

} // namespace basedata
