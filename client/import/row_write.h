#pragma once
// The save of one import row (a receipt, a room, a paying unit, an item) as
// an operator action of its own.
//
// Each row's write has its own request key, never one of another row, so
// two identical receipts of one sheet are two receipts. When no answer
// comes back (the server may have stored the row), the run neither goes on
// nor leaves the operator to import the sheet again: it sends the very
// request it sent before, under its key, until the server answers it (from
// its record of the first run, so nothing is stored twice) or the operator
// stops the run. A write still without its answer then goes to the client's
// list of unsettled writes, which settles it once the server answers and
// tells the operator the outcome, naming the row.

#include "client/connection/json_array.h"

#include <QString>
#include <atomic>
#include <exception>
#include <functional>

namespace importing {

struct RowWriteResult
{
    connection::JsonArray reply; // the server's answer, when one came
    std::exception_ptr error;    // the failure, when the write ended in one
    // A reply was lost and the answer (reply or refusal) came from sending
    // the same request again.
    bool checked = false;
    // The operator stopped the run before any answer came: the write is in
    // the client's list of unsettled writes.
    bool handedOver = false;
};

// Sends one row's write through `send` (one write call) as a new action
// named `what` for the operator ("导入的第(3)笔收据（工作表第5行）"). While a
// lost reply is being settled, `onChecking` is told `what`, and an empty
// text when it is over; `cancel` (may be null) stops the waiting. `table`
// (may be empty) is the table the row is added to: the notice of a write
// settled later names it, so that the lists of that table read it again.
RowWriteResult SendRowWrite(const QString& what, const QString& table,
                            const std::function<connection::JsonArray()>& send,
                            const std::atomic_bool* cancel,
                            const std::function<void(const QString& checking)>& onChecking);

// After a run that stored rows in `table` through `method`: one notice
// (connection::WriteNotices) naming the table and no record, on which every
// open list of the table reads its page again, once for the whole import
// rather than once per row. `what` names the import ("导入的房间资料").
void AnnounceImportedRows(const QString& table, const QString& method, const QString& what);

// The line of a row's failure: `failed` (the line's own text) with the
// server's reason, or with why nothing was sent; on one line, as the result
// lists and their text files hold them.
QString RowFailureLine(const std::exception_ptr& error, const QString& failed);

// What a row's line adds when its answer came only after a lost reply.
inline const QString kCheckedNote = QStringLiteral("（未收到应答，已与服务器核对）");
// The line of a row whose outcome the client goes on settling after the run.
inline const QString kHandedOverText =
    QStringLiteral("结果待核对！%1未能收到服务器的应答，已交由系统继续向服务器核对，核对后会告知结果。");

} // namespace importing
