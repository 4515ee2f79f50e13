#include "client/import/row_write.h"

#include "client/connection/server_error.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"

#include <QThread>

namespace importing {

namespace {

// The pause between two tries of a write without its answer: each try
// already waits out the connection's own resend window.
constexpr int kRetryPauseMs = 1000;
constexpr int kCancelCheckMs = 100;

// False when `cancel` was set before the pause ended.
bool pauseUnlessCancelled(const std::atomic_bool* cancel)
{
    for (int waited = 0; waited < kRetryPauseMs; waited += kCancelCheckMs) {
        if (cancel && cancel->load())
            return false;
        QThread::msleep(kCancelCheckMs);
    }
    return !(cancel && cancel->load());
}

} // namespace

RowWriteResult SendRowWrite(const QString& what, const QString& table,
                            const std::function<connection::JsonArray()>& send,
                            const std::atomic_bool* cancel,
                            const std::function<void(const QString& checking)>& onChecking)
{
    RowWriteResult result;
    connection::WriteAction action(what);
    if (!table.isEmpty())
        action.setRecord(table);
    for (;;) {
        try {
            // While the action has a write without its answer, the call sends
            // that write again, whatever `send` builds.
            const connection::WriteScope scope(action);
            result.reply = send();
            result.error = nullptr;
        } catch (...) {
            result.error = std::current_exception();
        }
        if (!action.unsettled())
            break;
        if (!result.checked && onChecking)
            onChecking(what);
        result.checked = true;
        if (!pauseUnlessCancelled(cancel)) {
            action.handOver();
            result.handedOver = true;
            break;
        }
    }
    if (result.checked && onChecking)
        onChecking(QString());
    return result;
}

void AnnounceImportedRows(const QString& table, const QString& method, const QString& what)
{
    connection::SettledWrite write;
    write.table = table;
    write.method = method;
    write.outcome = connection::WriteOutcome::Done;
    write.what = what;
    connection::WriteNotices::instance().raise(write);
}

QString RowFailureLine(const std::exception_ptr& error, const QString& failed)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const connection::ServerCallError& e) {
        if (e.isLostConnection())
            return connection::WriteFailureText(error, failed).remove(QStringLiteral("\r\n"));
        return failed + e.message();
    } catch (...) {
    }
    return failed;
}

} // namespace importing
