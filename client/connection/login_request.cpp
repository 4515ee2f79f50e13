#include "client/connection/login_request.h"

#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/share_dm.h"
#include "platform/localdb/config_ini.h"
#include "platform/os/secret_box.h"

using connection::JsonArray;

JsonArray LoginRequest(int dialogMode, int previousOperatorId, int selectedOperatorId,
                       const QString& password, int accountSetId, const QString& sessionId)
{
    const int serverMode = dialogMode == 2 ? 2 : dialogMode == 3 ? 3 : 1;
    JsonArray request = JsonArray::empty();
    request << FormatInt(serverMode) << FormatInt(dialogMode == 2 ? previousOperatorId : selectedOperatorId)
            << FormatInt(selectedOperatorId) << password << FormatInt(accountSetId) << sessionId;
    return request;
}

JsonArray LogoutRequest()
{
    JsonArray request = JsonArray::empty();
    request << QStringLiteral("-1") << FormatInt(OperatorId) << FormatInt(OperatorId) << QString()
            << FormatInt(AccountSetId) << SessionId;
    return request;
}

LoginReply ReadLoginReply(const JsonArray& reply)
{
    LoginReply r;
    r.status = reply.toInt(0);
    r.message = reply.text(1);
    if (!r.accepted())
        return r;
    if (reply.count() < 6)
        throw connection::ConvertError(QStringLiteral("登录应答不完整"));
    r.role = reply.text(2);
    r.rights = reply.text(3);
    r.idleLockMinutes = reply.toInt(4);
    r.department = reply.text(5);
    return r;
}

bool RememberLogin(bool remember, int operatorId, const QString& password, QString* error)
{
    QString sealed = QStringLiteral(""); // empty, not null: the column takes no NULL
    if (remember && !os::protectText(password, sealed, error))
        return false;
    // The operator and the password are remembered both or neither: the
    // next start offers the one with the other, and a new operator beside
    // the last one's password would be offered a password not his. The
    // password is kept only once the operator is written, and the operator
    // written goes back when the password cannot be kept after all.
    const QString section = QStringLiteral("Other");
    const QString key = QStringLiteral("myid");
    const int previous = localdb::readConfigInt(AppDir, section, key, 0);
    bool operatorWritten = false;
    try {
        localdb::LocalQuery& q = ShareDM1->ConfigQuery2;
        q.Close();
        q.setSQL(QStringLiteral("update RemberPWD set PWD=?"), {sealed});
        if (q.ExecSQLWith([&] {
                operatorWritten = localdb::writeConfigInt(AppDir, section, key, remember ? operatorId : 0);
                return operatorWritten;
            }))
            return true;
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(localdb::configIniPath(AppDir));
        return false;
    } catch (const dataset::DataSetError& e) {
        if (operatorWritten)
            localdb::writeConfigInt(AppDir, section, key, previous);
        if (error)
            *error = e.message();
        return false;
    }
}

QString ReadRememberedPassword()
{
    localdb::LocalQuery& q = ShareDM1->ConfigQuery2;
    q.Close();
    q.setSQL(QStringLiteral("select * from RemberPWD"));
    q.Open();
    if (q.IsEmpty())
        return QString();
    return os::unprotectText(q.FieldByName(QStringLiteral("PWD")).AsString());
}
