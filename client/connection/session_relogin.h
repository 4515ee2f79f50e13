#pragma once
// A call answered "unknown session" or "not logged in" (the server dropped
// an idle session, or its data was replaced) sends the operator to the
// login dialog instead of failing silently: the main window installs the
// handler that shows it, the proxy asks for it and, after a successful
// login, makes the refused call once more, so the command goes on as if
// nothing had happened.
//
// Only on the main thread, never from inside a login dialog (whose own
// calls meet the same answers on purpose), and never for the login
// methods themselves.

#include <QString>
#include <functional>

namespace connection {

// Returns true when the operator logged in again.
using ReloginHandler = std::function<bool()>;
void SetReloginHandler(ReloginHandler handler);

// For the proxy: true when the call `method` may be made again because the
// operator has just logged in again.
bool ReloginAfterSessionLost(const QString& method);

// Held while a login dialog runs: no second one is opened from inside it.
class LoginDialogScope
{
public:
    LoginDialogScope();
    ~LoginDialogScope();
    LoginDialogScope(const LoginDialogScope&) = delete;
    LoginDialogScope& operator=(const LoginDialogScope&) = delete;
};

} // namespace connection
