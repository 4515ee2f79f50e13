/*
 * Turns the arguments of a read into a request array, sends it through the server proxy and leaves
 * the reply in the shared buffers. Both queries build the request the same way and differ in the
 * server call and in how they report a failure; running out of memory is rethrown by both.
 */
#include "client/connection/query.h"

#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"

#include <exception>

QStringList DataSetRequest(int mode, const QString& table, const QString& fields, const QString& order,
                           int page, const QString& where)
{
    return {FormatInt(mode), table, fields, order, FormatInt(page), where};
}

namespace {
void buildRequest(int mode, const QString& table, const QString& fields, const QString& order, int page,
                  const QString& where)
{
    // ResetRequestBuffers leaves this slot null, so it is set to an empty array before the six
    // elements are appended.
    RequestArray = connection::JsonArray::empty();
    for (const QString& element : DataSetRequest(mode, table, fields, order, page, where))
        AddRequestString(RequestArray, element);
}
} // namespace

bool RunDataSetQuery(int mode, const QString& table, const QString& fields, const QString& order, int page,
                     const QString& where)
{
    // The guard's reset leaves ReplyDataSet alone, so the rows outlive the request that fetched
    // them.
    RequestBuffersReset reset;
    try {
        buildRequest(mode, table, fields, order, page, where);
        ReplyDataSet = RequireServerProxy().AA_GetDataSet(RequestArray);
        ReplyDataSet->First();
        return true;
    } catch (const std::bad_alloc&) {
        ReplyDataSet.reset();
        // Caught ahead of its base std::exception, so that lack of memory does not pass for a
        // failed read.
        throw;
    } catch (const std::exception&) {
        // The calling window skips its reading and leaves its controls as
        // they were; it is told nothing more than the result.
        ReplyDataSet.reset();
        return false;
    }
}

int QueryPageInfo(int mode, const QString& table, const QString& fields, const QString& order, int page,
                  const QString& where, StatusPanels& statusBar)
{
    RequestBuffersReset reset;
    // Declared outside the try so that a count already read survives a throw in a later step.
    int pageCount = 0;
    try {
        buildRequest(mode, table, fields, order, page, where);
        ReplyArray = RequireServerProxy().AA_GetRowsPages(RequestArray);
        // Both counts are copied into locals; the guard sets ReplyArray to null on return.
        pageCount = ReplyArray.toInt(0);
        const int recordCount = ReplyArray.toInt(1);
        statusBar.setPanelText(0, QStringLiteral("总记录：") + FormatInt(recordCount));
        statusBar.setPanelText(1, QStringLiteral("总页数：") + FormatInt(pageCount));
        if (pageCount != 0 && recordCount != 0)
            statusBar.setPanelText(2, QStringLiteral("当前页：") + FormatInt(page));
        else
            statusBar.setPanelText(2, QStringLiteral("当前页：0"));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        statusBar.setPanelText(1, QStringLiteral("总页数：0"));
        statusBar.setPanelText(2, QStringLiteral("当前页：0"));
    }
    return pageCount;
}
