#pragma once
// The connection to the application server (the data module's ShareConn):
// host, port, the session id and the machine description that travel with
// every call, the server's session token, time-outs, and the transport of
// one call. The proxy (TServerMethods1Client) is built on it.
//
// The token survives Close and Open, so that a reconnect on the same
// connection resumes the session: the bound account set and the logged-in
// operator.

#include "client/connection/write_action.h"
#include "protocol/wire.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class ClientImpl;
class Result;
} // namespace httplib

namespace connection {

class KeptSocket;

// What the last call learnt of the road to the server, beyond its message:
// what the connect procedure needs to pin the server's certificate.
enum class TransportFailure
{
    None,
    NoConnection, // no TCP connection (server down, wrong address)
    Dropped,      // connected, then closed, timed out or answered nonsense
    NotTls,       // the server answered the TLS handshake as a plain HTTP lishu-server does
    Untrusted,    // the server's certificate is not the pinned one (or none is pinned yet)
};

// While one lives on a thread, a read that thread sends byte for byte as
// it sent one before (the same method and arguments) is answered from the
// reply that read brought, without a round trip: windows set up together
// (receipt entry's two frames) read their lists and layouts once. Any call
// that is not a read forgets what was brought, so that what a read brings
// never crosses a change. Nested scopes share the outermost one's replies.
class SharedReads
{
public:
    SharedReads();
    ~SharedReads();
    SharedReads(const SharedReads&) = delete;
    SharedReads& operator=(const SharedReads&) = delete;

private:
    QHash<QByteArray, QByteArray> m_replies; // method and arguments: the reply's bytes
    bool m_outer = false;
    friend class ServerConnection;
};

class ServerConnection
{
public:
    ServerConnection();
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Connection parameters, set before Open.
    QString HostName() const { return m_host; }
    void setHostName(const QString& host) { m_host = host; }
    int Port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    // The session id (the "User_Name" of the original connection).
    QString UserName() const { return m_sessionId; }
    void setUserName(const QString& sessionId) { m_sessionId = sessionId; }
    // "PC" followed by the machine description (the "PassWord" of the
    // original connection); the server only logs it.
    QString Password() const { return m_machine; }
    void setPassword(const QString& machine) { m_machine = machine; }
    int BufferKBSize() const { return m_bufferKB; }
    void setBufferKBSize(int kb) { m_bufferKB = kb; }

    // Time-outs in milliseconds: to make the TCP connection, and to wait
    // for an ordinary answer or for a long one (backups, reports).
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int readTimeoutMs() const { return m_readTimeoutMs; }
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }
    int longReadTimeoutMs() const { return m_longReadTimeoutMs; }
    void setLongReadTimeoutMs(int ms) { m_longReadTimeoutMs = ms; }

    // The wire: HTTPS (the default), accepting only the server certificate
    // with the pinned fingerprint ("AB:CD:…", SHA-256 of its DER bytes;
    // empty: none yet, so every certificate is refused and the one offered
    // is kept in offeredFingerprint() for the operator to confirm), or
    // plain HTTP for a server on a trusted network that serves no TLS.
    bool plainHttp() const { return m_plain; }
    void setPlainHttp(bool plain) { m_plain = plain; }
    QString pinnedFingerprint() const { return m_pin; }
    void setPinnedFingerprint(const QString& fingerprint) { m_pin = fingerprint; }
    // Of the last call: the certificate the server offered (empty when
    // none) and why it failed on the road.
    QString offeredFingerprint() const;
    TransportFailure lastFailure() const;

    // Open prepares the transport for the parameters; the first call makes
    // the TCP connection. Close drops it and the prepared provider rows.
    void Open();
    void Close();
    bool Connected() const;
    // From another thread: the call in flight ends now, as if the
    // connection had broken (the keep-alive's probe, when the program ends).
    void abortCall();

    // The secret the server issued for this session. It belongs to the
    // server (host and port) that was open when it arrived: opening another
    // server drops it, so no server ever sees another one's token.
    QString sessionToken() const;
    void setSessionToken(const QString& token);

    // One call: the arguments in order, the "result" of the reply. Raises
    // ServerCallError for every failure; a zero time-out means the ordinary one.
    //
    // A kept-alive connection that the server has closed (or is about to
    // close, by the idle time its Keep-Alive header stated) is never written
    // to; a request that still meets a closed connection is sent again once
    // on a new one when the server cannot have run it: its writing failed,
    // or the method only reads.
    //
    // With `rows`, a reply that is a data set is read into it straight from
    // its bytes and the result is undefined; any other reply (an error
    // above all) is read as without it.
    QJsonValue call(const QString& method, const QJsonArray& arguments, int readTimeoutMs = 0,
                    protocol::DataSetPayload* rows = nullptr);

    // How long ago (ms) the last call got its whole reply; -1 before any.
    qint64 lastReplyAgeMs() const;

    // The idle time after which the server closes a kept-alive connection,
    // as its last reply stated it (-1: not stated).
    int serverIdleLimitMs() const;
    // How many connections this object has opened so far (for tests and
    // benchmarks that count handshakes).
    int connectionsOpened() const;
    // Whether the server has closed the kept-alive connection while it was
    // idle (tests wait on it instead of sleeping past the idle time).
    bool idleConnectionClosedByServer() const;
    // Off only in tests that prove the resend: the kept-alive connection is
    // then written to even after the server has closed it.
    void setStaleConnectionChecks(bool on) { m_staleChecks = on; }

    // A write (protocol::isWriteMethod) carries a request key of its own,
    // never one found by its content: each operator action is its own
    // (write_action.h). A write whose reply was lost is sent again, the same
    // bytes under the same key, on a new connection, for this long (ms); if
    // no answer comes at all, the call fails with outcomeUnknown() and the
    // write stays with the action of the calling thread's WriteScope (or,
    // outside one, with the client's UnsettledWrites) until it is settled.
    int resendWindowMs() const { return m_resendWindowMs; }
    void setResendWindowMs(int ms) { m_resendWindowMs = ms; }
    // How many writes wait for their answer, in windows or handed over (for tests).
    int unsettledWrites() const;
    // Told with true while a lost reply is being waited for (before each
    // new try) and with false when that ends, on the calling thread: the
    // window can show that the program waits for the server, and paint.
    using ResendWatch = std::function<void(bool waiting)>;
    static void setResendWatch(ResendWatch watch);
    // Where a write is sent from: server, account set and operator. A kept
    // write is settled only from where it was sent.
    QString writePlace() const;
    // The server's clock now (ms since the epoch), as the Date of its last
    // reply and the time passed since tell; 0 before any dated reply.
    qint64 serverNowMs() const;

    // The rows that AA_GetPackData or PR_Print prepared for the "MyDSP"
    // provider; they stay until the next such call or Close.
    void setPreparedRows(const protocol::DataSetPayload& rows);
    bool hasPreparedRows() const;
    protocol::DataSetPayload preparedRows() const;

private:
    QString m_host = QStringLiteral("localhost");
    int m_port = 8016;
    QString m_sessionId;
    QString m_machine;
    int m_bufferKB = 32;
    int m_connectTimeoutMs = 10000;
    int m_readTimeoutMs = 30000;
    int m_longReadTimeoutMs = 300000;

    mutable QMutex m_callLock;  // one call at a time, whichever thread makes it
    mutable QMutex m_stateLock; // token and prepared rows
    bool m_plain = false;
    QString m_pin;
    // Filled by the certificate check of each handshake (on the calling
    // thread, under m_callLock).
    struct PinCheck
    {
        QString pin;
        QString offered;
        bool refused = false;
        int alert = -1; // the TLS alert the server sent during the handshake
    };
    PinCheck m_check;
    TransportFailure m_failure = TransportFailure::None;
    std::unique_ptr<httplib::ClientImpl> m_client;
    KeptSocket* m_kept = nullptr; // m_client's view of its kept-alive socket
    qint64 m_lastReplyAt = 0;     // steady clock, ms, of the last complete reply
    int m_serverIdleLimitMs = -1;
    int m_connectionsOpened = 0;
    bool m_staleChecks = true;
    int m_resendWindowMs = 20000;
    std::atomic<qint64> m_serverClockOffsetMs{0}; // server's epoch ms minus the steady clock
    // The tries after the first of a write that got no answer.
    // The write goes to disk (kept_writes.h) before the first wait; `aheadOnDisk` tells.
    httplib::Result resendWrite(SentWrite& write, httplib::Result first,
                                const std::function<httplib::Result()>& post, const QString& what,
                                bool& aheadOnDisk);
    QString m_token;
    QString m_tokenServer; // "host:port" the token came from
    bool m_hasRows = false;
    protocol::DataSetPayload m_rows;
};

} // namespace connection
