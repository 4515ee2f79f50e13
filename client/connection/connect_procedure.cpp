#include "client/connection/connect_procedure.h"

#include "client/common/globals.h"
#include "client/connection/account_lookup.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_globals.h"
#include "client/connection/machine_info.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/server_trust.h"
#include "client/connection/share_dm.h"
#include "client/connection/sync_call.h"
#include "client/connection/write_action.h"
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

QString MakeSessionId(const QDateTime& now, const QUuid& guid)
{
    const QString hex = guid.isNull() ? QString() : guid.toString(QUuid::Id128).toUpper().left(19);
    return now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
           now.toString(QStringLiteral("hhmmsszzz")) + QLatin1Char('_') + hex;
}

namespace {

using connection::TransportFailure;

// The session id the last state check offered.
QString offeredSessionId;

// A server may still hold a session under an id that this client offered
// before, with a token the client no longer has (it dropped the token when it
// opened another server, or the server had forgotten it): offering that id
// without its token is refused as a wrong token for as long as the server
// keeps the session. A state check without a token therefore offers an id
// that no server has seen, and starts a new session.
void offerSessionId(connection::ServerConnection& conn)
{
    if (conn.sessionToken().isEmpty() && SessionId == offeredSessionId) {
        SessionId = MakeSessionId(QDateTime::currentDateTime(), QUuid::createUuid());
        conn.setUserName(SessionId);
    }
    offeredSessionId = SessionId;
}

// A message box on the main thread, from whichever thread connects.
void showOnMainThread(const std::function<void()>& show)
{
    Synchronize(show);
}

// XT_CheckSrvState over the wire the server entry allows (see
// OpenServerSession): HTTPS first, always, so that a server that turns
// encryption on is pinned at once; plain HTTP only for an entry that never
// had a certificate confirmed.
connection::JsonArray checkServer(connection::ServerConnection& conn, const ServerEntry& entry)
{
    const QString localDb = ShareDM1->ConfigQuery2.databaseFile();
    ServerTrust trust = LoadServerTrust(localDb, entry);
    conn.setPlainHttp(false);
    conn.setPinnedFingerprint(trust.fingerprint);
    conn.Open();
    offerSessionId(conn);
    for (;;) {
        try {
            ServerProxy = std::make_shared<TServerMethods1Client>(&conn, true);
            connection::JsonArray reply = ServerProxy->XT_CheckSrvState(VerifyCode);
            if (conn.plainHttp() && !trust.plainNoticeShown) {
                trust.plainNoticeShown = true;
                SaveServerTrust(localDb, entry, trust);
                showOnMainThread([&entry] { ui::ShowWarning(PlainConnectionNotice(entry)); });
            }
            return reply;
        } catch (const connection::ServerCallError&) {
            const TransportFailure failure = conn.lastFailure();
            const QString offered = conn.offeredFingerprint();
            if (failure == TransportFailure::Untrusted && !trust.fingerprint.isEmpty())
                throw TrustRefused(ChangedCertificateText(entry, trust.fingerprint, offered));
            if (failure == TransportFailure::Untrusted && !offered.isEmpty() &&
                conn.pinnedFingerprint().isEmpty()) {
                bool confirmed = false;
                showOnMainThread([&] { confirmed = ui::AskYesNo(FirstCertificateQuestion(entry, offered)); });
                if (!confirmed)
                    throw TrustRefused(CertificateNotConfirmedText);
                trust.fingerprint = offered;
                trust.plainNoticeShown = false;
                SaveServerTrust(localDb, entry, trust);
                conn.setPinnedFingerprint(offered);
                conn.Open();
                continue;
            }
            if (failure == TransportFailure::NotTls && !trust.fingerprint.isEmpty())
                throw TrustRefused(PlainServerRefusedText(entry));
            if (failure == TransportFailure::NotTls && !conn.plainHttp()) {
                conn.setPlainHttp(true);
                conn.Open();
                continue;
            }
            throw;
        }
    }
}

} // namespace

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

    ReplyArray = checkServer(conn, ServerEntry{ConType, ServerHost, ServerPort});
    const ServerCheck check = ReadServerCheck(ReplyArray);
    ServerVersionCode = ReplyArray.toInt(2);
    if (check == ServerCheck::CodeRefused) {
        conn.Close();
        Connected = false;
    }
    return check;
}

ServerCheck ReadServerCheck(const connection::JsonArray& reply)
{
    const int started = reply.toInt(0);
    const int accepted = reply.toInt(1);
    static_cast<void>(reply.toInt(2)); // the version, read by the caller
    if (started == 0)
        return ServerCheck::NotStarted;
    return accepted == 0 ? ServerCheck::CodeRefused : ServerCheck::Accepted;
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

void SettleHandedOverWrites()
{
    connection::UnsettledWrites& unsettled = connection::UnsettledWrites::instance();
    if (unsettled.count() > 0 && ServerProxy && ServerProxy->connection())
        unsettled.settleWaiting(*ServerProxy->connection());
}

bool ReconnectServer()
{
    ServerCheck check;
    try {
        check = OpenServerSession(QStringLiteral("PC[") + GetMachineText() + QLatin1Char(']'), false);
    } catch (const TrustRefused& e) {
        Connected = false;
        ui::ShowWarning(e.message());
        return false;
    } catch (...) {
        Connected = false;
        ui::ShowInfo(ConnectFailedText);
        return false;
    }
    if (check != ServerCheck::Accepted) {
        ui::ShowInfo(ServerCheckMessage(check));
        return false;
    }
    // The office upgraded its server meanwhile: its requests may have
    // changed, and this client must not go on saving against it.
    if (ServerVersionCode != ClientBuild) {
        ui::ShowInfo(OtherBuildText(ClientBuild));
        RequestApplicationTerminate();
        return false;
    }
    Connected = true;
    return true;
}

QString OtherBuildText(int clientBuild)
{
    return QStringLiteral("客户端版本【%1】不符，请重新安装相应的版本！").arg(clientBuild);
}
