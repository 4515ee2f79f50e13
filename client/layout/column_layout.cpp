/*
 * Reads a grid's column rows from the server and, when that read succeeds but returns none, from
 * the local config database. Both sources go through the same reader into plain rows, so callers
 * hold no open data set. Lists get a field list and columns built from the shown rows; editors get
 * the rows whole and look captions up in them. The server reply and the local query are shared
 * objects, so each is closed once its rows are copied.
 */
#include "client/layout/column_layout.h"

#include "client/common/sql_text.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/share_dm.h"

namespace {

QString gridCondition(const QString& gridName)
{
    return QStringLiteral("gridname=") + common::SqlText(gridName);
}

// Reads the current row of either data set into a layout row; fields the
// query did not select stay at their defaults.
ColumnLayoutRow currentRow(dataset::DataSet& rows)
{
    ColumnLayoutRow row;
    // The HasField test turns a missing field into an empty text or 0, so one reader serves both
    // tables.
    auto text = [&rows](const char* name) {
        return rows.HasField(QLatin1String(name)) ? rows.FieldByName(QLatin1String(name)).AsString()
                                                  : QString();
    };
    auto number = [&rows](const char* name) {
        return rows.HasField(QLatin1String(name)) ? rows.FieldByName(QLatin1String(name)).AsInteger() : 0;
    };
    row.colname = text("colname");
    row.colcaption = text("colcaption");
    row.colwidth = number("colwidth");
    row.alignment = number("alignment");
    row.colno = number("colno");
    row.defaultcaption = text("defaultcaption");
    return row;
}

QVector<ColumnLayoutRow> readAll(dataset::DataSet& rows)
{
    QVector<ColumnLayoutRow> result;
    rows.First();
    while (!rows.Eof()) {
        result.append(currentRow(rows));
        rows.Next();
    }
    return result;
}

// The local rows of a grid through the shared config query, bound so that
// no grid name changes the statement.
QVector<ColumnLayoutRow> readLocal(const QString& where, const QVariantList& params)
{
    localdb::LocalQuery& query = ShareDM1->ConfigQuery1;
    query.Close();
    query.clearSQL();
    // `where` becomes part of the statement, so it must be fixed text with one ? for each entry of
    // `params`. recid orders rows of equal colno.
    query.setSQL(QStringLiteral("select * from g_config where %1 order by colno asc,recid asc").arg(where),
                 params);
    query.Open();
    QVector<ColumnLayoutRow> rows = readAll(query);
    query.Close();
    return rows;
}

} // namespace

bool ReadListColumns(const QString& gridName, const QString& keyFields, ListColumnLayout* layout)
{
    layout->fieldList = keyFields;
    layout->columns.clear();

    if (!RunDataSetQuery(0, QStringLiteral("xt_lvcfg"), QStringLiteral("*"), QStringLiteral("colno asc"), 1,
                         gridCondition(gridName) + QStringLiteral(" and colwidth>0")))
        return false;

    QVector<ColumnLayoutRow> rows = readAll(*ReplyDataSet);
    ReplyDataSet->Close();
    // The width filter matters here: a grid whose server rows all have width 0 yields nothing and
    // takes the local rows, while ReadColumnLayoutRows returns those server rows.
    if (rows.isEmpty())
        rows = readLocal(QStringLiteral("gridname=? and colwidth>0"), {gridName});

    for (const ColumnLayoutRow& row : rows) {
        if (row.colname == QLatin1String("colno"))
            continue;
        // With keyFields "id" and rows name, colno, fee, the list becomes "id,name,fee" and
        // columns holds just name and fee.
        layout->fieldList += QLatin1Char(',') + row.colname;
        layout->columns.append({row.colname, row.colcaption, row.colwidth, row.alignment});
    }
    return true;
}

bool ReadColumnLayoutRows(const QString& gridName, QVector<ColumnLayoutRow>* rows)
{
    rows->clear();
    if (!RunDataSetQuery(0, QStringLiteral("xt_lvcfg"), QStringLiteral("*"),
                         QStringLiteral("colno asc,lvcfgid asc"), 1, gridCondition(gridName)))
        return false;
    *rows = readAll(*ReplyDataSet);
    ReplyDataSet->Close();
    if (rows->isEmpty())
        *rows = readLocal(QStringLiteral("gridname=?"), {gridName});
    return true;
}

QString LayoutCaption(const QVector<ColumnLayoutRow>& rows, const QString& defaultCaption)
{
    // The first match wins, so of two rows with the same default caption the earlier one decides;
    // its caption is returned even when empty.
    for (const ColumnLayoutRow& row : rows)
        if (row.defaultcaption == defaultCaption)
            return row.colcaption;
    return defaultCaption;
}
