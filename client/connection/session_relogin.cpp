/*
 * Holds the installed login handler and a count of open login dialogs, and lets a refused call ask
 * for a new login unless its method, an open dialog or the calling thread rules that out.
 */
#include "client/connection/session_relogin.h"

#include <QCoreApplication>
#include <QThread>

namespace connection {

namespace {

ReloginHandler& handler()
{
    static ReloginHandler h;
    return h;
}

// A count, not a flag, so that the end of a nested scope leaves the outer one in force.
int g_loginDialogs = 0;

bool isLoginMethod(const QString& method)
{
    return method == QLatin1String("XT_CheckSrvState") || method == QLatin1String("XT_GetAccout") ||
           method == QLatin1String("XT_LoginAccout") || method == QLatin1String("XT_LoginUser");
}

} // namespace

void SetReloginHandler(ReloginHandler h)
{
    handler() = std::move(h);
}

bool ReloginAfterSessionLost(const QString& method)
{
    if (!handler() || g_loginDialogs > 0 || isLoginMethod(method))
        return false;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    return handler()();
}

LoginDialogScope::LoginDialogScope()
{
    ++g_loginDialogs;
}

LoginDialogScope::~LoginDialogScope()
{
    --g_loginDialogs;
}

} // namespace connection
