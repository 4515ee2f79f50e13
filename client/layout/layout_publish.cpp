#include "client/layout/layout_publish.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "platform/ui/messages.h"

#include <QHash>
#include <algorithm>

#include <QStringList>

namespace {

const QString kLayoutTable = QStringLiteral("xt_lvcfg");
const QString kFieldList = QStringLiteral(
    "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno");

connection::JsonArray
callServer(connection::JsonArray (TServerMethods1Client::*method)(const connection::JsonArray&),
           const QStringList& elements)
{
    RequestBuffersReset reset;
    RequestArray = connection::JsonArray::empty();
    for (const QString& element : elements)
        AddRequestString(RequestArray, element);
    if (!ServerProxy)
        throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                          QStringLiteral("未连接服务器"));
    ReplyArray = (ServerProxy.get()->*method)(RequestArray);
    return ReplyArray;
}

void execLocal(const QString& sql, const QVariantList& params)
{
    localdb::LocalQuery& q = ShareDM1->ConfigQuery1;
    q.Close();
    q.clearSQL();
    q.setSQL(sql, params);
    q.ExecSQL();
}

QString valueList(const QString& gridName, const StoredLayoutRow& row)
{
    const QStringList values{common::SqlText(gridName),           common::SqlText(row.colname),
                             common::SqlText(row.colcaption),     QString::number(row.colwidth),
                             QString::number(row.alignment),      QString::number(row.colno),
                             common::SqlText(row.defaultcaption), QString::number(row.defaultwidth),
                             QString::number(row.defaultcolno)};
    return values.join(QLatin1Char(','));
}

// The delete of the grid's rows and the insert of `rows` as one AA_MutliTB
// request, which the server runs in one transaction; with the rows `read`.
QString replaceServerLayout(const QString& gridName, const QVector<StoredLayoutRow>& rows,
                            const std::optional<QStringList>& read)
{
    QStringList valueLists;
    for (const StoredLayoutRow& row : rows)
        valueLists << valueList(gridName, row);
    const RequestBuffersReset reset;
    if (!ServerProxy)
        throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                          QStringLiteral("未连接服务器"));
    // Told by name when its answer is lost and the client settles it later;
    // its notice then names the grid, whose local half waits for it.
    connection::WriteAction write(QStringLiteral("表格列配置“%1”的保存").arg(gridName));
    write.setRecord(kLayoutTable, gridName);
    const connection::WriteScope scope(write);
    const connection::JsonArray none;
    ReplyArray = ServerProxy->AA_MutliTB(
        connection::JsonArray{QStringLiteral("2")}, connection::JsonArray{QString::number(OperatorId)},
        connection::JsonArray{kLayoutTable, QStringLiteral("gridname=") + common::SqlText(gridName)},
        read ? connection::JsonArray(QStringList{kReadLayoutFields} + *read) : none,
        connection::JsonArray{kLayoutTable, kFieldList}, connection::JsonArray{QString::number(rows.size())},
        connection::JsonArray(valueLists), none, none, none, none);
    return ReplyArray.text(0);
}

// Removes the server's rows of `gridName` (AA_Delete1); every client then
// uses its own rows. The server's message, empty when done.
QString removeServerLayout(const QString& gridName)
{
    connection::WriteAction write(QStringLiteral("表格列配置“%1”的清除").arg(gridName));
    write.setRecord(kLayoutTable, gridName);
    const connection::WriteScope scope(write);
    return callServer(&TServerMethods1Client::AA_Delete1,
                      {kLayoutTable, QStringLiteral("gridname=") + common::SqlText(gridName)})
        .text(0);
}

} // namespace

QString ReadLayoutValues(const QString& defaultCaption, const QString& caption, int width, int colno)
{
    return QStringList{common::SqlText(defaultCaption), common::SqlText(caption), QString::number(width),
                       QString::number(colno)}
        .join(QLatin1Char(','));
}

QVector<StoredLayoutRow> ReadLocalLayoutRows(const QString& gridName)
{
    localdb::LocalQuery& q = ShareDM1->ConfigQuery1;
    q.Close();
    q.clearSQL();
    q.setSQL(QStringLiteral("select * from g_config where gridname=? order by recid asc"), {gridName});
    q.Open();
    QVector<StoredLayoutRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        StoredLayoutRow r;
        r.recid = q.FieldByName(QStringLiteral("recid")).AsInteger();
        r.colname = q.FieldByName(QStringLiteral("colname")).AsString();
        r.colcaption = q.FieldByName(QStringLiteral("colcaption")).AsString();
        r.colwidth = q.FieldByName(QStringLiteral("colwidth")).AsInteger();
        r.alignment = q.FieldByName(QStringLiteral("alignment")).AsInteger();
        r.colno = q.FieldByName(QStringLiteral("colno")).AsInteger();
        r.defaultcaption = q.FieldByName(QStringLiteral("defaultcaption")).AsString();
        r.defaultwidth = q.FieldByName(QStringLiteral("defaultwidth")).AsInteger();
        r.defaultcolno = q.FieldByName(QStringLiteral("defaultcolno")).AsInteger();
        rows.append(r);
    }
    q.Close();
    return rows;
}

namespace {

// The local half of a change whose answer was lost, applied once the
// client settles its write as done: the server then holds the new layout,
// and this workstation's rows must say the same, or a later restore or
// save here would start from the old ones.
struct PendingLocalHalf
{
    QString method; // the write it waits for
    bool restore = false;
    QVector<StoredLayoutRow> rows; // a publish: the rows as sent
};

QHash<QString, PendingLocalHalf>& pendingLocalHalves()
{
    static QHash<QString, PendingLocalHalf> pending;
    return pending;
}

void resetLocalRows(const QString& gridName)
{
    execLocal(QStringLiteral("update g_config set colwidth=defaultwidth,colcaption=defaultcaption,"
                             "colno=defaultcolno where gridname=?"),
              {gridName});
}

void writeLocalRows(const QVector<StoredLayoutRow>& rows)
{
    for (const StoredLayoutRow& row : rows)
        execLocal(
            QStringLiteral("update g_config set colcaption=?,colwidth=?,alignment=?,colno=? where recid=?"),
            {row.colcaption, row.colwidth, row.alignment, row.colno, row.recid});
}

// Applies the local half; empty when done, else why not.
QString applyLocalHalf(const QString& gridName, bool restore, const QVector<StoredLayoutRow>& rows)
{
    try {
        if (restore)
            resetLocalRows(gridName);
        else
            writeLocalRows(rows);
    } catch (const dataset::DataSetError& e) {
        return e.message();
    }
    return QString();
}

void listenForSettledLayouts()
{
    static bool listening = false;
    if (listening)
        return;
    listening = true;
    connection::WriteNotices& notices = connection::WriteNotices::instance();
    QObject::connect(&notices, &connection::WriteNotices::writeSettled, &notices,
                     [](const connection::SettledWrite& write) {
                         if (write.table != kLayoutTable)
                             return;
                         auto& pending = pendingLocalHalves();
                         const auto it = pending.constFind(write.key);
                         if (it == pending.constEnd() || it->method != write.method)
                             return;
                         const PendingLocalHalf half = *it;
                         pending.erase(it);
                         if (!write.done())
                             return;
                         const QString why = applyLocalHalf(write.key, half.restore, half.rows);
                         if (!why.isEmpty())
                             ui::ShowError(LocalHalfFailedText(half.restore, why), ui::kCaptionHint);
                     });
}

// Why `rows` cannot stand for the layout `change` publishes; empty when they can.
QString unbuildableCopyText(const LayoutChange& change, const QVector<StoredLayoutRow>& rows)
{
    if (rows.isEmpty())
        return QStringLiteral("原因：本机的配置文件中没有“%1”的表格列配置！").arg(change.gridName);
    for (const QString& caption : change.edited) {
        const bool held = std::any_of(rows.cbegin(), rows.cend(), [&caption](const StoredLayoutRow& row) {
            return row.defaultcaption == caption;
        });
        if (!held)
            return QStringLiteral("原因：本机的配置文件中没有列名(%1)，其修改无法保存！").arg(caption);
    }
    return QString();
}

} // namespace

QString LocalHalfFailedText(bool restore, const QString& why)
{
    return (restore
                ? QStringLiteral(
                      "服务器上的表格列配置已清除，各电脑已改用自己的配置；但本机的配置未能恢复默认：")
                : QStringLiteral("新的表格列配置已保存到服务器，各电脑已在使用；但本机的配置未能写入：")) +
           QStringLiteral("\r\n") + why;
}

LayoutStepResult ChangeLayout(const LayoutChange& change, QWidget* parent)
{
    listenForSettledLayouts();
    LayoutStepResult result;
    QVector<StoredLayoutRow> rows;
    const QString method = change.restore ? QStringLiteral("AA_Delete1") : QStringLiteral("AA_MutliTB");
    QString reason;
    try {
        if (!change.restore) {
            rows = ReadLocalLayoutRows(change.gridName);
            if (change.edit)
                for (StoredLayoutRow& row : rows)
                    change.edit(row);
            // The server's rows are replaced whole: a copy that is not the
            // layout the caller read and edited is refused before anything is sent.
            const QString why = unbuildableCopyText(change, rows);
            if (!why.isEmpty()) {
                result.message = why;
                ui::ShowInfo(change.failedText + QStringLiteral("\r\n") + why, ui::kCaptionHint, parent);
                return result;
            }
        }
        // A change whose answer was lost is settled first: settled later,
        // it would put its older layout over the one this change puts there.
        SettleHandedOverWrites();
        reason =
            change.restore ? removeServerLayout(change.gridName)
                           : replaceServerLayout(change.gridName, rows, change.read);
    } catch (const dataset::DataSetError& e) {
        ResetRequestBuffers();
        result.message = e.message();
        ui::ShowError(e.message(), ui::kCaptionHint, parent);
        return result;
    } catch (...) {
        ResetRequestBuffers();
        const std::exception_ptr error = std::current_exception();
        bool unknown = false;
        try {
            std::rethrow_exception(error);
        } catch (const connection::ServerCallError& e) {
            unknown = e.outcomeUnknown();
        } catch (...) {
        }
        result.message = connection::WriteFailureText(error, change.failedText);
        if (unknown) {
            result.outcome = LayoutStepResult::Outcome::Unknown;
            pendingLocalHalves().insert(change.gridName, {method, change.restore, rows});
        }
        ui::ShowInfo(result.message, ui::kCaptionHint, parent);
        return result;
    }
    ResetRequestBuffers();
    if (!reason.isEmpty()) {
        result.outcome = LayoutStepResult::Outcome::Refused;
        result.message = reason;
        const QString told = change.refusalText ? change.refusalText(reason, rows) : QString();
        ui::ShowInfo(told.isEmpty() ? change.failedText : told, ui::kCaptionHint, parent);
        return result;
    }
    // The server holds this change now: it decides the local rows, whatever
    // an older one left pending.
    pendingLocalHalves().remove(change.gridName);
    const QString why = applyLocalHalf(change.gridName, change.restore, rows);
    if (!why.isEmpty()) {
        result.outcome = LayoutStepResult::Outcome::LocalFailed;
        result.message = why;
        ui::ShowError(LocalHalfFailedText(change.restore, why), ui::kCaptionHint, parent);
        return result;
    }
    result.outcome = LayoutStepResult::Outcome::Applied;
    return result;
}
