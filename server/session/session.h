#pragma once
// Sessions: one per running client, keyed by the client's session id and a
// secret token the server hands out on the first XT_CheckSrvState. The
// pair survives reconnects, so a client that reconnects keeps its account
// set and its logged-in operator. Idle sessions are dropped. Logged-in
// sessions are also written to their account set's database (see
// session_records.h), so they outlive a restart of the server.
//
// Phases (what a session may call):
//   New          EchoString, XT_CheckSrvState
//   Verified     + XT_GetAccout, XT_LoginAccout
//   AccountSet   + XT_LoginUser and the login dialog's operator list
//   LoggedIn     every method, within the operator's rights

#include "server/session/operator.h"
#include "server/session/session_records.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace server {

enum class Phase
{
    New,
    Verified,
    AccountSet,
    LoggedIn,
};

// A consistent copy of a session's state, taken at the start of a call.
struct SessionState
{
    QString id;
    QString machine;
    bool verified = false;
    int accountSetId = 0;
    std::optional<OperatorInfo> op;
    bool operatorStale = false; // rights or staff row changed since login

    Phase phase() const;
};

class Session
{
public:
    Session(QString id, QByteArray token, QString peer = QString())
        : m_id(std::move(id)), m_token(std::move(token)), m_peer(std::move(peer))
    {
    }

    const QString& id() const { return m_id; }
    const QByteArray& token() const { return m_token; }
    // The network address the session was opened from.
    const QString& peer() const { return m_peer; }
    // True once an operator has logged in with this session.
    bool everLoggedIn() const;

    SessionState snapshot() const;
    void touch();
    std::chrono::steady_clock::time_point lastActivity() const;

    void setMachine(const QString& machine);
    void setVerified(bool verified);
    // Binds an account set; a different one than before logs the operator out.
    void bindAccountSet(int accountSetId);
    void setOperator(const OperatorInfo& op);
    void clearOperator();
    void markOperatorStale(int accountSetId, qint64 staffId);
    // The data mark of the staff tables the operator was read under; none
    // after a login or a reload whose mark was not taken.
    std::optional<quint64> operatorMark() const;
    void setOperatorMark(quint64 mark);
    // The mark of the checked tables (SessionCheck::sessionsMark) the
    // session was last checked against its row under; none after any
    // change of its operator or account set here.
    std::optional<quint64> checkedMark() const;
    void setCheckedMark(quint64 mark);

    // The account set whose database holds this session's row (0: none)
    // and when the row's last use was written.
    int recordedSet() const;
    qint64 recordedAt() const;
    void setRecorded(int accountSetId, qint64 at);
    // When the row last failed to be brought in step (0: it did not).
    qint64 recordFailedAt() const;
    void setRecordFailedAt(qint64 at);

private:
    const QString m_id;
    const QByteArray m_token;
    const QString m_peer;
    mutable std::mutex m_lock;
    bool m_everLoggedIn = false;
    SessionState m_state;
    std::optional<quint64> m_operatorMark;
    std::optional<quint64> m_checkedMark;
    std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
    int m_recordedSet = 0;
    qint64 m_recordedAt = 0;
    qint64 m_recordFailedAt = 0;
};

// Thrown by a call whose read found that the session's row, or the staff
// rows and rights it was checked under, changed (through another server)
// since this server last checked it: the call runs again after a check.
class SessionChanged : public std::exception
{
public:
    const char* what() const noexcept override { return "session changed through another server"; }
};

class SessionManager
{
public:
    // A session no operator has logged in with yet lives `preLoginTimeout`
    // at most, and one address may hold `preLoginPerPeer` of them: opening
    // sessions without a password cannot fill the server's memory.
    explicit SessionManager(std::chrono::seconds idleTimeout = std::chrono::minutes(30),
                            std::chrono::seconds preLoginTimeout = std::chrono::minutes(5),
                            int preLoginPerPeer = 64);

    enum class Lookup
    {
        Found,
        Unknown,    // no such id (never seen, expired, or its data folder replaced)
        WrongToken, // the id is known but the token is missing or wrong
        // A session this server does not hold, with a token (so one that
        // some server opened), whose row cannot be read now (its database
        // busy or away): it is kept, and the call answered as busy.
        Unread,
    };
    struct Found
    {
        Lookup result = Lookup::Unknown;
        std::shared_ptr<Session> session;
    };

    // Where logged-in sessions are written down; none: kept in memory only.
    void setRecords(SessionRecords* records) { m_records = records; }

    // The session with this id and token; an idle one is dropped first. One
    // this server does not hold is looked for in the account sets' records
    // (written before a restart, or by another server on the same database),
    // unless it comes without a token: a client that never had one opens a
    // new session, and no database is asked.
    // When other servers share the records, one held in memory is first
    // brought in step with its row: a logout, a change of operator or of
    // rights, or an expiry through any server counts before the call runs.
    //
    // `readConfirms`: the call's own read takes the mark of the checked
    // tables with its rows (a page of a list), so that a session checked
    // before is not checked again first; the call then takes that mark
    // with takeUnconfirmed() and settles it, read or not, through
    // confirm() or SessionChanged.
    Found find(const QString& id, const QByteArray& token, bool readConfirms = false);
    // The mark this thread's call must find for the session's check to
    // hold (see find); none when find checked the session itself.
    static std::optional<quint64> takeUnconfirmed();
    // Checks the session against its row now; throws SessionChanged when
    // the checked tables no longer stand under `mark`.
    void confirm(Session& session, quint64 mark);
    // A new session for an id the server does not know; nullptr when the id
    // is already taken by a live session, or (with *overLimit set) when
    // `peer` holds its maximum of sessions not logged in.
    std::shared_ptr<Session> create(const QString& id, const QString& peer = QString(),
                                    bool* overLimit = nullptr);

    // Brings the session's row in its account set's database in step after
    // a login, a logout or a change of account set. A row that cannot be
    // written now is written at one of the session's next calls, so that a
    // restart neither loses the login nor brings back the logout.
    void record(Session& session);

    // Sessions logged in as this staff member reload the operator before
    // their next call (rights changed, staff member deleted).
    void markOperatorStale(int accountSetId, qint64 staffId);
    // Drops idle sessions; returns how many were dropped.
    int sweep();
    int count() const;
    std::chrono::seconds idleTimeout() const { return m_idleTimeout; }

    // A client session id: 1 to 64 characters of letters, digits, '_' and '-'.
    static bool isValidSessionId(const QString& id);

private:
    bool expired(const Session& s, std::chrono::steady_clock::time_point now) const;
    void sweepLocked(std::chrono::steady_clock::time_point now);
    // `heldElsewhere`: this server's copy has another token, and the row
    // (written by the server the client went on with) replaces it.
    Found restore(const QString& id, const QByteArray& token, bool heldElsewhere = false);
    void keepRecordFresh(Session& session);
    void followRecord(Session& session);
    void forgetOperator(Session& session, const char* why);
    void purgeRecords();

    const std::chrono::seconds m_idleTimeout;
    const std::chrono::seconds m_preLoginTimeout;
    const int m_preLoginPerPeer;
    mutable std::mutex m_lock;
    QHash<QString, std::shared_ptr<Session>> m_sessions;
    std::chrono::steady_clock::time_point m_lastSweep = std::chrono::steady_clock::now();
    SessionRecords* m_records = nullptr;
};

} // namespace server
