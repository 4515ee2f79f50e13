#pragma once
// Sharing a column layout with every client of the account set: the server's
// rows of a grid name (xt_lvcfg) are replaced by this workstation's rows
// (config.db's g_config). The layout dialog does it when an administrator
// saves, the receipt frame when it switches between its layout modes.
//
// A reader takes the server's rows whenever there are any, so a copy that
// stops half-way would give every client half a layout. The routine
// therefore takes its partial copy away again when an insert fails: then
// all clients fall back to their own rows.

#include "client/layout/column_layout.h"

#include <QString>
#include <QVector>
#include <functional>

// One row of a grid's layout with its factory width and order, as both
// tables hold it.
struct StoredLayoutRow : ColumnLayoutRow
{
    int defaultwidth = 0;
    int defaultcolno = 0;
};

// This workstation's rows of `gridName` in the order they were created.
// A failing local query raises dataset::DataSetError.
QVector<StoredLayoutRow> ReadLocalLayoutRows(const QString& gridName);

// Removes the server's rows of `gridName` (AA_Delete1); every client then
// uses its own rows. Returns the server's message, empty when done. Raises
// connection::ServerCallError when the call fails.
QString RemoveServerLayout(const QString& gridName);

// Replaces the server's rows of `gridName` with this workstation's rows,
// each passed through `edit` first when one is given (the local rows are not
// changed). True when the server holds the whole copy. False when the server
// refused the removal or an insert: `refusal` receives its message. When an
// insert fails, refused or raised, the rows already copied are removed again
// before the routine returns or re-raises.
bool PublishLocalLayout(const QString& gridName, const std::function<void(StoredLayoutRow&)>& edit,
                        QString* refusal = nullptr);
