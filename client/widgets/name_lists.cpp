/*
 * Reads rows through the shared request and reply buffers and turns them into drop-down names,
 * telling a failed read once per window. FillNameLists calls ReadDataSet, which leaves either the
 * rows in ReplyDataSet or a text in `failure`; the outcome then goes to ReadSucceeded or
 * TellReadFailureOnce. Those two share a dynamic property on the top-level window, so several
 * lists of one window count as one.
 */
#include "client/widgets/name_lists.h"

#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace widgets {

namespace {
constexpr const char* kToldProperty = "lishuReadFailureTold";
} // namespace

QString ReadFailureText(const std::exception_ptr& error)
{
    // Rethrowing is how the type behind an exception_ptr is reached. A lost connection, an empty
    // message and every other type fall through to the general text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const connection::ServerCallError& e) {
        if (!e.isLostConnection() && !e.message().isEmpty())
            return e.message();
    } catch (...) {
    }
    return QStringLiteral("查询失败！");
}

bool ReadDataSet(const QString& table, const QString& fields, const QString& order, const QString& where,
                 QString* failure)
{
    RequestBuffersReset reset;
    try {
        RequestArray = connection::JsonArray::empty();
        for (const QString& element : DataSetRequest(0, table, fields, order, 1, where))
            AddRequestString(RequestArray, element);
        ReplyDataSet = RequireServerProxy().AA_GetDataSet(RequestArray);
        if (!ReplyDataSet)
            throw std::runtime_error("no rows");
        ReplyDataSet->First();
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory is not told as a failed read: the reply is dropped and the
        // exception goes on to the caller.
        ReplyDataSet.reset();
        throw;
    } catch (...) {
        ReplyDataSet.reset();
        if (failure)
            *failure = ReadFailureText(std::current_exception());
        return false;
    }
}

void TellReadFailureOnce(QWidget* widget, const QString& text)
{
    // Without a widget there is no window to remember the telling, so the text is shown at each
    // call.
    QWidget* owner = widget ? widget->window() : nullptr;
    if (owner && owner->property(kToldProperty).toBool())
        return;
    if (owner)
        owner->setProperty(kToldProperty, true);
    ui::ShowInfo(text, ui::kCaptionHint, owner);
}

void ReadSucceeded(QWidget* widget)
{
    // Setting an invalid QVariant removes a dynamic property.
    if (QWidget* owner = widget ? widget->window() : nullptr)
        owner->setProperty(kToldProperty, QVariant());
}

bool FillNameLists(QWidget* teller, const QList<QComboBox*>& boxes, const QString& table, const QString& where)
{
    for (QComboBox* b : boxes)
        b->clear();
    QString failure;
    QStringList names;
    bool read = ReadDataSet(table, QStringLiteral("name"), QStringLiteral("name asc"), where, &failure);
    if (read) {
        try {
            for (; !ReplyDataSet->Eof(); ReplyDataSet->Next())
                names << ReplyDataSet->FieldByName(QStringLiteral("name")).AsString();
        } catch (const std::exception&) {
            // A reply without the column is no list of names either.
            names.clear();
            failure = QStringLiteral("查询失败！");
            read = false;
        }
        ReplyDataSet->Close();
    }
    for (QComboBox* b : boxes)
        b->addItems(names);
    if (read)
        ReadSucceeded(teller);
    else
        TellReadFailureOnce(teller, failure);
    return read;
}

} // namespace widgets
