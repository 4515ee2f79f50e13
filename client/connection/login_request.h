#pragma once
// The login exchange of XT_LoginUser and what the client keeps from it:
// the request in its login and logout forms, the reply read into a value
// first (so that the login globals change only when the whole reply is
// good), and the remembered operator ("myid" of config.ini) and password
// (table RemberPWD of local.db, kept sealed).

#include "client/connection/json_array.h"

#include <QString>

// The six strings of a login: the server's mode (1 for the dialog's modes 1
// and 4, 2 for mode 2, 3 for mode 3), the previous operator in mode 2 else
// the selected one, the selected operator, the password as typed, the
// account set and the session id.
connection::JsonArray LoginRequest(int dialogMode, int previousOperatorId, int selectedOperatorId,
                                   const QString& password, int accountSetId, const QString& sessionId);

// The logout form: "-1", OperatorId twice, "", AccountSetId, SessionId.
connection::JsonArray LogoutRequest();

struct LoginReply
{
    int status = 0; // below 1 accepted, 1 accepted with a message, 2 or more refused
    QString message;
    QString role;
    QString rights;
    int idleLockMinutes = 0;
    QString department;

    bool accepted() const { return status < 2; }
};

// Reads a reply. Raises connection::ConvertError when element 0 is no
// integer, or, for an accepted login, when the reply has fewer than six
// elements or element 4 is no integer.
LoginReply ReadLoginReply(const connection::JsonArray& reply);

// Remembers (or forgets) the operator and the password after a login in
// modes 1, 2 and 4: "myid" in [Other] of config.ini and PWD of every row of
// RemberPWD, sealed, through ConfigQuery2 with the value bound as a
// parameter. False, with the reason, when either cannot be written.
bool RememberLogin(bool remember, int operatorId, const QString& password, QString* error = nullptr);

// The remembered password of local.db, opened: what start-up puts into
// RememberedPwd. Raises when the file cannot be read.
QString ReadRememberedPassword();
