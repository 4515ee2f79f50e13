#pragma once
// Sharing a column layout with every client of the account set: the server's
// rows of a grid name (xt_lvcfg) are replaced by this workstation's rows
// (config.db's g_config). The layout dialog does it when an administrator
// saves, the receipt frames when they switch between their layout modes.
//
// The server is written first and this workstation's rows only once the
// server holds the whole copy, so a refused write changes nothing here.
// A reader takes the server's rows whenever there are any, so the server
// replaces a grid's rows in one request and one transaction: a copy that
// stops half-way, or whose answer is lost, leaves the whole old layout or
// the whole new one, never a part.

#include "client/layout/column_layout.h"

#include <QString>
#include <QVector>
#include <functional>

// One row of a grid's layout with its factory width and order, as both
// tables hold it.
struct StoredLayoutRow : ColumnLayoutRow
{
    qint64 recid = 0; // the local key; the server gives its rows keys of its own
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
// each passed through `edit` first when one is given, in one AA_MutliTB
// request. True when the server holds the whole copy: then the edited rows
// (caption, width, alignment, order) are written to the local rows as well.
// False when the server refused it: `refusal` receives its message, and the
// server's rows and the local ones are unchanged. Raises
// connection::ServerCallError when the call fails; a failing local query
// raises dataset::DataSetError.
bool PublishLocalLayout(const QString& gridName, const std::function<void(StoredLayoutRow&)>& edit,
                        QString* refusal = nullptr);

// Puts `gridName` back to its factory layout for every client: the server's
// rows are removed, then this workstation's rows get their default caption,
// width and order. Returns the server's message, empty when the server's
// rows are gone; on a refusal the local rows are unchanged. Raises as
// RemoveServerLayout. When the local rows cannot be reset, `localFailure`
// receives why (the server's rows are gone all the same, so the caller's
// layout has changed); without it the failure raises dataset::DataSetError.
QString RestoreDefaultLayout(const QString& gridName, QString* localFailure = nullptr);
