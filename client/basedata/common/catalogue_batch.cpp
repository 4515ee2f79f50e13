/*
 * Deletes or updates catalogue rows with one server call per row, through RunBatch, which is given
 * the options and a callback for the row. Both callbacks name the record by the condition keyOf
 * builds, send it in the shared RequestArray and judge the answer by the first text of ReplyArray,
 * where empty means success. The update then reads the record back through ReplyDataSet to refresh
 * its row.
 */
#include "client/basedata/common/catalogue_batch.h"

#include "client/basedata/common/record_requests.h"
#include "client/common/error_log.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/paged_list.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QScopeGuard>

namespace basedata {

namespace {

// Builds the condition for one record, such as staffid=17 for the key staffid. The value goes in
// without quotes, so it suits numeric keys.
QString keyOf(const QTreeWidgetItem* row, const QString& key)
{
    return key + QLatin1Char('=') + widgets::TPagedListView::hiddenValue(row, key);
}

} // namespace

void DeleteCatalogueRows(widgets::TPagedList* list, QWidget* owner, const CatalogueTable& where)
{
    widgets::TPagedListView* view = list->ListView1;
    if (view->checkedCount() == 0 && !view->selectedRow())
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除？"), ui::kCaptionAsk, owner))
        return;
    widgets::BatchOptions options;
    // Bottom up, because taking a row out shifts the ones below it: with rows 2 and 5 chosen,
    // removing 5 first leaves 2 in its place.
    options.order = widgets::BatchOrder::BottomUp;
    options.labelField = QStringLiteral("tablecode");
    options.errorReason = QStringLiteral("删除失败！");
    options.rowWhat = QStringLiteral("%1 的删除");
    widgets::RunBatch(
        view, owner,
        [&](QTreeWidgetItem* row) {
            RequestArray = DeleteRequest(where.table, keyOf(row, where.key));
            ReplyArray = RequireServerProxy().AA_Delete1(RequestArray);
            // A reply without elements gives neither success nor a reason, so it is thrown instead
            // of being read as an empty message.
            if (ReplyArray.count() < 1)
                throw connection::ConvertError(QString());
            const QString message = ReplyArray.text(0);
            if (!message.isEmpty())
                return widgets::BatchRowResult::failed(message);
            return widgets::BatchRowResult::done(true);
        },
        options);
    list->selectFirstRow();
}

void UpdateCatalogueRows(widgets::TPagedList* list, QWidget* owner, const CatalogueTable& where,
                         const QString& setText)
{
    widgets::TPagedListView* view = list->ListView1;
    widgets::BatchOptions options;
    options.order = widgets::BatchOrder::TopDown;
    options.labelField = QStringLiteral("tablecode");
    options.errorReason = QStringLiteral("修改失败！");
    options.successMessage = QStringLiteral("修改成功！");
    options.rowWhat = QStringLiteral("%1 的修改");
    // The re-read of each row asks for the same columns, so the list is taken once before the
    // batch.
    const QString fields = list->fieldList();
    widgets::RunBatch(
        view, owner,
        [&](QTreeWidgetItem* row) {
            const QString key = keyOf(row, where.key);
            RequestArray = UpdateRequest(where.table, setText, key, where.key + QStringLiteral("=0"), key);
            ReplyArray = RequireServerProxy().AA_Update1(RequestArray);
            if (ReplyArray.count() < 1)
                throw connection::ConvertError(QString());
            // The server's reason is not shown: the row is named as not changed.
            if (!ReplyArray.text(0).isEmpty())
                return widgets::BatchRowResult::failed(QStringLiteral("修改失败！"));
            // The write stands, and the row is told as changed whatever its
            // re-read brings: one that fails, finds nothing or cannot fill
            // the row leaves the row's old texts, and naming the row
            // "修改失败！" would have the operator change it again.
            if (RunDataSetQuery(0, where.source, fields, where.order, 1, key) && ReplyDataSet) {
                const DataSetPtr read = ReplyDataSet;
                // Closes the dataset on every way out of the block, also when filling the row
                // throws something the handler below does not catch.
                const auto closeRead = qScopeGuard([&read] { read->Close(); });
                try {
                    if (!read->IsEmpty())
                        view->fillRow(row, *read);
                } catch (const dataset::DataSetError& e) {
                    // The error is only logged, and control goes on to done() below.
                    common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Catalogue_00001"),
                                                                e.message()));
                }
            }
            return widgets::BatchRowResult::done();
        },
        options);
    list->updateRowPanels();
}

} // namespace basedata
