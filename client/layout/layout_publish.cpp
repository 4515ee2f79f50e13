#include "client/layout/layout_publish.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"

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
// request, which the server runs in one transaction.
QString replaceServerLayout(const QString& gridName, const QVector<StoredLayoutRow>& rows)
{
    QStringList valueLists;
    for (const StoredLayoutRow& row : rows)
        valueLists << valueList(gridName, row);
    const RequestBuffersReset reset;
    if (!ServerProxy)
        throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                          QStringLiteral("未连接服务器"));
    // Told by name when its answer is lost and the client settles it later.
    connection::WriteAction write(QStringLiteral("表格列配置“%1”的保存").arg(gridName));
    const connection::WriteScope scope(write);
    const connection::JsonArray none;
    ReplyArray = ServerProxy->AA_MutliTB(
        connection::JsonArray{QStringLiteral("2")}, connection::JsonArray{QString::number(OperatorId)},
        connection::JsonArray{kLayoutTable, QStringLiteral("gridname=") + common::SqlText(gridName)}, none,
        connection::JsonArray{kLayoutTable, kFieldList}, connection::JsonArray{QString::number(rows.size())},
        connection::JsonArray(valueLists), none, none, none, none);
    return ReplyArray.text(0);
}

} // namespace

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

QString RemoveServerLayout(const QString& gridName)
{
    connection::WriteAction write(QStringLiteral("表格列配置“%1”的清除").arg(gridName));
    const connection::WriteScope scope(write);
    return callServer(&TServerMethods1Client::AA_Delete1,
                      {kLayoutTable, QStringLiteral("gridname=") + common::SqlText(gridName)})
        .text(0);
}

bool PublishLocalLayout(const QString& gridName, const std::function<void(StoredLayoutRow&)>& edit,
                        QString* refusal)
{
    QVector<StoredLayoutRow> rows = ReadLocalLayoutRows(gridName);
    if (edit)
        for (StoredLayoutRow& row : rows)
            edit(row);
    // A publish whose answer was lost is settled first: settled later, it
    // would put its older layout over the one this publish puts there.
    SettleHandedOverWrites();
    const QString message = replaceServerLayout(gridName, rows);
    if (!message.isEmpty()) {
        if (refusal)
            *refusal = message;
        return false;
    }
    for (const StoredLayoutRow& row : rows)
        execLocal(
            QStringLiteral("update g_config set colcaption=?,colwidth=?,alignment=?,colno=? where recid=?"),
            {row.colcaption, row.colwidth, row.alignment, row.colno, row.recid});
    return true;
}

QString RestoreDefaultLayout(const QString& gridName, QString* localFailure)
{
    const QString message = RemoveServerLayout(gridName);
    if (!message.isEmpty())
        return message;
    try {
        execLocal(QStringLiteral("update g_config set colwidth=defaultwidth,colcaption=defaultcaption,"
                                 "colno=defaultcolno where gridname=?"),
                  {gridName});
    } catch (const dataset::DataSetError& e) {
        if (!localFailure)
            throw;
        *localFailure = e.message();
    }
    return message;
}
