#pragma once
// The steps that open a session with the application server, shared by the
// connection dialog's worker (ConnectServer) and by ReconnectServer, which
// rebuilds a lost connection on the main thread from the settings globals
// (ConType, ServerHost, ServerPort, VerifyCode) without asking anything.

#include "client/connection/json_array.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <stdexcept>

class TServerMethods1Client;

inline const QString ConnectFailedText =
    QStringLiteral("连接服务器失败！\r\n\r\n可能原因：\r\n\r\n1、服务器程序未运行或已停止服务；\r\n\r\n2、IP/"
                   "域名不正确；\r\n\r\n3、"
                   "验证码不正确。\r\n\r\n建议：请检查是否正确配置！");
inline const QString ServerNotStartedText = QStringLiteral("服务器还未开启服务，请先开启！");
// A server of another build than this client's, met on a reconnect.
QString OtherBuildText(int clientBuild);
inline const QString VerifyCodeRefusedText = QStringLiteral("您填写的验证码不正确，请重新输入！");

// "yyyyMMdd" + "_" + "hhmmsszzz" + "_" + the first 19 of the GUID's 32
// upper-case hexadecimal digits: 38 characters.
QString MakeSessionId(const QDateTime& now, const QUuid& guid);

// A connection that cannot be opened for a reason found before the server
// is asked (an address that did not resolve, a lookup without a usable answer).
class ConnectFailure : public std::runtime_error
{
public:
    explicit ConnectFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A connection refused for its encryption: a server certificate that is
// not the one confirmed before, one the operator did not confirm, or a
// server that stopped encrypting. The text is the operator's message.
class TrustRefused : public ConnectFailure
{
public:
    explicit TrustRefused(const QString& message) : ConnectFailure(message), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The address to open for a connection kind: 0 the host text as typed, 1 the
// first IPv4 address of the domain name, anything else the address that the
// account-name lookup registers for the name in ServerHost, trimmed. Raises
// ConnectFailure when the result is no IP literal or host name (a name that
// does not resolve gives "0.0.0.0", which is refused: it would reach this
// computer).
QString ConnectionHostName(int conType, const QString& host);

enum class ServerCheck
{
    Accepted,
    NotStarted,  // element 0 of the state check is 0
    CodeRefused, // element 1 is 0
};

// Closes ShareConn, gives it the session id (a new one, in SessionId too,
// when the connection holds no token for the id offered last: a new server
// connection starts a new session), the machine text as its
// "PassWord", the address for ConType and ServerHost and the port, opens it,
// puts a new proxy in ServerProxy and asks XT_CheckSrvState(VerifyCode) over
// HTTPS with the certificate pinned for this server entry. On the first
// connection to the entry the operator confirms the certificate's
// fingerprint (remembered in local.db); a certificate that changed since is
// refused (TrustRefused). A server without TLS is used in plain HTTP only
// while the entry has no pinned certificate, and the operator is told once
// that the connection is not encrypted. The question and the notice are
// shown on the main thread, whichever thread connects. The
// reply goes to ReplyArray and its element 2 to ServerVersionCode, all three
// elements converted before any check. A refused verification code closes
// the connection again and clears Connected, so that nothing can go on with
// a session the server did not verify. Raises on every failure.
ServerCheck OpenServerSession(const QString& machinePassword, bool setBufferSize);

// What the reply of XT_CheckSrvState says: the server does not serve yet
// (element 0 is 0), refuses the code (element 1 is 0) or accepts. All three
// elements are converted first: a reply without them raises ConvertError.
ServerCheck ReadServerCheck(const connection::JsonArray& reply);

// The operator's message for a refusal; empty for Accepted.
QString ServerCheckMessage(ServerCheck check);

// The live proxy; raises a lost-connection ServerCallError before the first
// connect, so that a window never calls through a null proxy.
TServerMethods1Client& RequireServerProxy();

// Sends the writes handed over without their answer (UnsettledWrites) now,
// each under its key, and tells their outcomes: a command that replaces or
// reverses what they did runs after them, never before.
void SettleHandedOverWrites();

// Re-establishes the connection from the settings globals on the calling
// (main) thread: "PC[" + machine text + "]" as the "PassWord", the same
// checks and messages as the connect procedure, every failure shown here
// ("提示"). True when the server accepted the client (Connected then true).
// The session token is kept, so a server that still knows the session
// resumes its account set and operator.
bool ReconnectServer();
