#pragma once
// An operator's action that writes, and the write it sent.
//
// A write's request key names the action, never its content: the operator
// who presses 审核, then 反审核, then 审核 again makes three actions with
// three keys, however alike their requests. An action keeps its key and the
// exact bytes it sent until a definite answer comes; while it has none the
// window that started it writes nothing else from it, and sending those
// bytes again under that key (never a rebuilt request) is answered from the
// server's record of the first run. That is how a lost reply is settled:
// the receipt's number, the record saved, or the server's refusal.
//
// Usage in a window (main thread):
//     WriteScope scope(m_saveAction);           // the writes below are this action's
//     reply = RequireServerProxy().AA_EditBill(...);
// While m_saveAction.unsettled(), a write of the same method in its scope
// sends the kept request instead of the one given: so a window's save path
// settles its own action and reads the true answer with its usual code.
//
// A window that closes with its action unsettled hands the write to the
// client (UnsettledWrites), which settles it once the server answers again
// and tells the operator the outcome, naming the record.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace connection {

class ServerConnection;

// Milliseconds on a clock that only moves forward.
qint64 SteadyClockMs();

// A write as it went out.
struct SentWrite
{
    std::string key; // the Idempotency-Key, 32 hex digits
    QString method;
    QByteArray body;       // the JSON arguments, byte for byte
    int readTimeoutMs = 0; // the call's own time-out (0: the ordinary one)
    // When the first try went out: on a clock that only moves forward (the
    // operator or a time sync may move the wall clock either way), and on
    // the server's clock as its replies state it (ms since the epoch, 0 when
    // unknown), which measures the write's age across a restart.
    qint64 sentAtSteadyMs = 0;
    qint64 serverSentAtMs = 0;
    // The server, account set and operator it was sent as: the server keeps
    // a key per operator of an account set, so it can be settled only there.
    QString place;
    bool maybeSent = false; // some try of it may have reached the server
    // The record it writes, for the notice its settling gives (write_notice.h).
    QString table;
    QString recordKey;

    bool isNull() const { return key.empty(); }
};

class WriteAction : public QObject
{
    Q_OBJECT

public:
    // `what` names the record for the operator when the client has to
    // tell the outcome on the window's behalf ("收据 SK-…", "房间 A101").
    explicit WriteAction(const QString& what = QString(), QObject* parent = nullptr);
    ~WriteAction() override;

    QString what() const { return m_what; }
    void setWhat(const QString& what) { m_what = what; }

    // The record the action's next write is for: its table and key value
    // ("aa_adr", "12"; an empty key for a new record). A write settled
    // later tells them to every window (WriteNotices), so that the lists
    // and editors that show the record drop or read it again.
    void setRecord(const QString& table, const QString& key = QString());
    QString table() const { return m_table; }
    QString recordKey() const { return m_key; }

    // Whether a write of this action has no definite answer yet.
    bool unsettled() const { return !m_pending.isNull(); }
    const SentWrite& pending() const { return m_pending; }

    // For ServerConnection: the write is kept (and, once it may have
    // reached the server, on disk: kept_writes.h), or settled (a definite
    // answer: it leaves the disk).
    void keep(const SentWrite& write);
    void settle();

    // The kept write goes to the client's list (as when the window closes),
    // and the action is free for another write.
    void handOver();

signals:
    // The server answers again: the window settles its action now, by
    // running its write path (which sends the kept request).
    void serverAnswers();
    // Unsettled became settled, or the other way round.
    void unsettledChanged(bool unsettled);

private:
    void release();

    QString m_what;
    QString m_table;
    QString m_key;
    SentWrite m_pending;
};

// While it lives, the write calls the thread makes belong to `action`.
class WriteScope
{
public:
    explicit WriteScope(WriteAction& action);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    static WriteAction* current();

private:
    WriteAction* m_outer;
};

// The client's list of writes that no window waits for any more, and of
// the windows' actions that wait for the server. Settled on the main
// thread; a worker's call may hand a write over.
class UnsettledWrites
{
public:
    struct Outcome
    {
        QString what;
        bool done = false; // the server ran it (else: refused, `message` says why)
        QString message;
    };
    using Teller = std::function<void(const Outcome&)>;

    struct Kept
    {
        SentWrite write;
        QString what;
    };

    static UnsettledWrites& instance();

    void handOver(const SentWrite& write, const QString& what);
    // Every handed-over write, taken out of the list.
    QList<Kept> takeAll();
    // The writes the windows' actions on the main thread still wait for
    // are handed over (the windows are free for another write).
    void handOverActions();
    int count() const;
    // Every write without its answer, handed over or still in a window.
    int waiting() const;
    // Whether the write with request key `key` is held here or by a window's action.
    bool holds(const std::string& key) const;
    // Whether this thread settles handed-over writes now (their outcomes
    // are told by whoever asked for it, not by the notice).
    bool settling() const;
    // Whether a window's action settles itself now because the server
    // answered again (askToSettle), with no press of the operator's.
    bool settlingOnAnswer() const;
    // From the connection: a window's action settled itself just now; its
    // outcome is told unless the window told the operator something itself.
    void noteSettledByItself(const Outcome& outcome);

    // The server answered: each handed-over write is sent again under its
    // key on `connection` and its outcome told; each waiting action is asked
    // to settle itself (queued, so that it runs after the caller's call).
    // With `answerWithinMs`, no try waits longer than that for its answer.
    void settleWaiting(ServerConnection& connection, int answerWithinMs = 0);
    // The first half of it, on any thread: the handed-over writes are sent
    // again on `connection` (a worker's own), and what the server said of
    // each comes back, to be told on the main thread (tell). A write still
    // without an answer is handed back.
    QList<Outcome> trySettle(ServerConnection& connection, int answerWithinMs = 0);
    // Tells the outcomes, each once, as settleWaiting does (main thread).
    void tell(const QList<Outcome>& outcomes);
    // The server answered: each waiting action of `window` (its parent
    // chain) settles itself, queued. For the dialog on top, while what the
    // client settles for closed windows waits for it to close.
    void askToSettle(const QObject* window);
    // A call on the main thread got its answer: the writes waiting are
    // settled soon after (queued, at most every few seconds).
    // `connectionNow` gives the connection then (none: nothing is tried).
    void serverAnswered(std::function<ServerConnection*()> connectionNow);

    // How an outcome reaches the operator (a message box by default).
    void setTeller(Teller teller) { m_teller = std::move(teller); }
    Teller teller() const { return m_teller; }
    // Forgets every kept write (a new server or account set: no server
    // there knows their keys).
    void clear();

    // For WriteAction.
    void track(WriteAction* action, bool unsettled);

private:
    mutable QMutex m_lock;
    QList<Kept> m_kept;
    QList<WriteAction*> m_actions;
    Teller m_teller;
    bool m_settling = false;
    bool m_posted = false;
    qint64 m_lastTryMs = 0;
};

// What the operator is told of a write the client settled for a closed window.
QString SettledOutcomeText(const UnsettledWrites::Outcome& outcome);
// What the operator is told of a kept write too old to be checked, by name.
QString TooOldToCheckText(const QString& what);

} // namespace connection
