#include "client/app/guarded_application.h"

#include "client/common/error_log.h"
#include "client/connection/sync_call.h"
#include "platform/ui/messages.h"

// A write to a connection the server has closed is a failed call, not the
// end of the program: the server connection ignores SIGPIPE for the whole
// process as it is made.
GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
        return false;
    }
}

void ReportUnhandledException(const std::exception_ptr& error)
{
    try {
        QString text = ExceptionText(error);
        if (text.isEmpty())
            text = QStringLiteral("未知错误");
        common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Application_00001"), text));
        ui::ShowError(QStringLiteral("程序运行出错：") + text, QStringLiteral("错误"));
    } catch (...) {
        // Nothing is left to tell it with; the program goes on.
    }
}
