#pragma once
// The one road from a statement to the data set a reply carries: the
// statement's columns become the fields (typed as the wire types them) and
// each row's values are converted to what the wire carries for its column.
// Lists, pages, print rows and reports all answer through it.

#include "protocol/wire.h"
#include "server/sql/gateway.h"

#include <QSqlDatabase>
#include <QVector>

namespace server::methods {

// The order keys of the first and the last row of a page, in the list's order.
struct PageEdges
{
    QVariantList first;
    QVariantList last;
};

// The fields of `statement`, and its rows unless `withRows` is false (a
// designer asking for the columns of an empty data set). Only the columns
// asked for are answered; with `edges`, the order keys of the first and
// last row are kept there. `backwards`: the statement reads the list's
// order reversed, and the rows are turned back into the list's order.
// `marks`: the statement carries data marks in the columns after its own
// (Store::carryingMarks), kept there from its first row (none without
// rows).
protocol::DataSetPayload readDataSet(const QSqlDatabase& db, const sql::SelectStatement& statement,
                                     bool withRows = true, PageEdges* edges = nullptr, bool backwards = false,
                                     QVector<quint64>* marks = nullptr);

// The reply of the statement's rows (see dataSetReply), written as they are
// read: a report of thousands of rows that nothing keeps is never held as
// values.
QByteArray readDataSetReply(const QSqlDatabase& db, const sql::SelectStatement& statement);

} // namespace server::methods
