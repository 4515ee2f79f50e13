#include "client/connection/connect_procedure.h"

#include "client/common/globals.h"
#include "client/connection/account_lookup.h"
#include "client/connection/connect_globals.h"
#include "client/connection/machine_info.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "platform/net/host_text.h"
#include "platform/ui/messages.h"

QString ConnectionHostName(int conType, const QString& host)
{
    QString address;
    if (conType == 0)
        address = host;
    else if (conType == 1)
        address = ResolveHostIp(host);
    else
        address = LookupServerWanIp().trimmed();
    if (!net::isUsableHost(address))
        throw ConnectFailure(QStringLiteral("无效的服务器地址：%1").arg(address.left(100)));
    return address;
}

ServerCheck OpenServerSession(const QString& machinePassword, bool setBufferSize)
{
    connection::ServerConnection& conn = ShareDM1->ShareConn;
    conn.Close();
    conn.setUserName(SessionId);
    conn.setPassword(machinePassword);
    conn.setHostName(ConnectionHostName(ConType, ServerHost));
    conn.setPort(ServerPort);
    if (setBufferSize)
        conn.setBufferKBSize(BufferKBSize);
    conn.Open();

    ServerProxy = std::make_shared<TServerMethods1Client>(&conn, true);
    ReplyArray = ServerProxy->XT_CheckSrvState(VerifyCode);
    const int started = ReplyArray.toInt(0);
    const int accepted = ReplyArray.toInt(1);
    ServerVersionCode = ReplyArray.toInt(2);
    if (started == 0)
        return ServerCheck::NotStarted;
    if (accepted == 0) {
        conn.Close();
        Connected = false;
        return ServerCheck::CodeRefused;
    }
    return ServerCheck::Accepted;
}

QString ServerCheckMessage(ServerCheck check)
{
    switch (check) {
    case ServerCheck::NotStarted:
        return ServerNotStartedText;
    case ServerCheck::CodeRefused:
        return VerifyCodeRefusedText;
    case ServerCheck::Accepted:
        break;
    }
    return QString();
}

TServerMethods1Client& RequireServerProxy()
{
    if (!ServerProxy)
        throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                          QStringLiteral("尚未连接服务器！"));
    return *ServerProxy;
}

bool ReconnectServer()
{
    ServerCheck check;
    try {
        check = OpenServerSession(QStringLiteral("PC[") + GetMachineText() + QLatin1Char(']'), false);
    } catch (...) {
        Connected = false;
        ui::ShowInfo(ConnectFailedText);
        return false;
    }
    if (check != ServerCheck::Accepted) {
        ui::ShowInfo(ServerCheckMessage(check));
        return false;
    }
    Connected = true;
    return true;
}
