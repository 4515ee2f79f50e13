#pragma once
// The one road from a statement to the data set a reply carries: the
// statement's columns become the fields (typed as the wire types them) and
// each row's values are converted to what the wire carries for its column.
// Lists, pages, print rows and reports all answer through it.

#include "protocol/wire.h"
#include "server/sql/gateway.h"

#include <QSqlDatabase>

namespace server::methods {

// The fields of `statement`, and its rows unless `withRows` is false (a
// designer asking for the columns of an empty data set).
protocol::DataSetPayload readDataSet(const QSqlDatabase& db, const sql::SelectStatement& statement,
                                     bool withRows = true);

} // namespace server::methods
