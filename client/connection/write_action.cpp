#include "client/connection/write_action.h"

#include "client/connection/kept_writes.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/write_notice.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <chrono>

namespace connection {

namespace {

thread_local WriteAction* t_action = nullptr;
thread_local bool t_settling = false;
// Main thread: a window's action settles itself because the server answered
// again, not because the operator pressed anything.
int s_onAnswer = 0;
// What the settle that runs under it came to.
struct SelfSettled
{
    bool any = false;
    UnsettledWrites::Outcome outcome;
};
SelfSettled s_selfSettled;

} // namespace

qint64 SteadyClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

WriteAction::WriteAction(const QString& what, QObject* parent) : QObject(parent), m_what(what) {}

WriteAction::~WriteAction()
{
    if (unsettled())
        UnsettledWrites::instance().handOver(m_pending, m_what);
    UnsettledWrites::instance().track(this, false);
}

void WriteAction::setRecord(const QString& table, const QString& key)
{
    m_table = table;
    m_key = key;
}

void WriteAction::keep(const SentWrite& write)
{
    const bool was = unsettled();
    m_pending = write;
    WriteAhead(write, m_what);
    UnsettledWrites::instance().track(this, true);
    if (!was)
        emit unsettledChanged(true);
}

void WriteAction::settle()
{
    if (!unsettled())
        return;
    ForgetKeptWrite(m_pending);
    release();
}

void WriteAction::release()
{
    m_pending = SentWrite();
    UnsettledWrites::instance().track(this, false);
    emit unsettledChanged(false);
}

void WriteAction::handOver()
{
    if (!unsettled())
        return;
    UnsettledWrites::instance().handOver(m_pending, m_what);
    release(); // still unsettled: it stays on disk
}

WriteScope::WriteScope(WriteAction& action) : m_outer(t_action)
{
    t_action = &action;
}

WriteScope::~WriteScope()
{
    t_action = m_outer;
}

WriteAction* WriteScope::current()
{
    return t_action;
}

UnsettledWrites& UnsettledWrites::instance()
{
    static UnsettledWrites writes;
    return writes;
}

int UnsettledWrites::count() const
{
    const QMutexLocker lock(&m_lock);
    return int(m_kept.size());
}

int UnsettledWrites::waiting() const
{
    const QMutexLocker lock(&m_lock);
    return int(m_kept.size() + m_actions.size());
}

void UnsettledWrites::handOver(const SentWrite& write, const QString& what)
{
    if (write.isNull())
        return;
    WriteAhead(write, what);
    const QMutexLocker lock(&m_lock);
    for (const Kept& k : std::as_const(m_kept))
        if (k.write.key == write.key)
            return;
    m_kept.append({write, what});
}

bool UnsettledWrites::holds(const std::string& key) const
{
    const QMutexLocker lock(&m_lock);
    for (const Kept& k : std::as_const(m_kept))
        if (k.write.key == key)
            return true;
    for (const WriteAction* action : std::as_const(m_actions))
        if (action->pending().key == key)
            return true;
    return false;
}

QList<UnsettledWrites::Kept> UnsettledWrites::takeAll()
{
    const QMutexLocker lock(&m_lock);
    return std::exchange(m_kept, {});
}

void UnsettledWrites::handOverActions()
{
    QList<QPointer<WriteAction>> actions;
    {
        const QMutexLocker lock(&m_lock);
        for (WriteAction* action : std::as_const(m_actions))
            if (action->thread() == QThread::currentThread())
                actions.append(action);
    }
    for (const QPointer<WriteAction>& action : actions)
        if (action)
            action->handOver();
}

void UnsettledWrites::track(WriteAction* action, bool unsettled)
{
    const QMutexLocker lock(&m_lock);
    m_actions.removeAll(action);
    if (unsettled)
        m_actions.append(action);
}

void UnsettledWrites::clear()
{
    const QMutexLocker lock(&m_lock);
    m_kept.clear();
}

bool UnsettledWrites::settling() const
{
    return t_settling;
}

bool UnsettledWrites::settlingOnAnswer() const
{
    return s_onAnswer > 0 && QThread::currentThread() == qApp->thread();
}

void UnsettledWrites::noteSettledByItself(const Outcome& outcome)
{
    if (settlingOnAnswer())
        s_selfSettled = {true, outcome};
}

QList<UnsettledWrites::Outcome> UnsettledWrites::trySettle(ServerConnection& connection, int answerWithinMs)
{
    QList<Kept> kept;
    {
        const QMutexLocker lock(&m_lock);
        kept = std::exchange(m_kept, {});
    }
    QList<Outcome> told;
    if (kept.isEmpty())
        return told;
    t_settling = true;
    const auto settled = qScopeGuard([] { t_settling = false; });
    // The server answered a moment ago; one that is gone again is not waited
    // for here: its writes wait for the next answer.
    const int window = connection.resendWindowMs();
    connection.setResendWindowMs(0);
    const auto restoreWindow = qScopeGuard([&] { connection.setResendWindowMs(window); });
    bool reachable = true;
    for (const Kept& k : kept) {
        if (!reachable) {
            handOver(k.write, k.what);
            continue;
        }
        WriteAction resend(k.what);
        resend.keep(k.write);
        try {
            const WriteScope scope(resend);
            const int timeoutMs = answerWithinMs > 0 ? answerWithinMs : k.write.readTimeoutMs;
            const QJsonValue result = connection.call(k.write.method, {}, timeoutMs);
            // A reply whose element 0 holds a message is the method's refusal.
            const QString refusal = result.isArray() ? result.toArray().at(0).toString() : QString();
            told.append({k.what, refusal.isEmpty(), refusal});
        } catch (const ServerCallError& e) {
            // Still no answer, or sent elsewhere: the action keeps it and
            // hands it back as it goes.
            if (!resend.unsettled())
                told.append({k.what, false, e.message()});
            else if (e.isLostConnection())
                reachable = false;
        } catch (...) {
            // Whatever else failed settled nothing: this write and the
            // rest wait for the next answer, none is lost.
            reachable = false;
        }
    }
    return told;
}

void UnsettledWrites::tell(const QList<Outcome>& outcomes)
{
    for (const Outcome& outcome : outcomes) {
        if (m_teller)
            m_teller(outcome);
        else
            ui::ShowInfo(SettledOutcomeText(outcome));
    }
}

void UnsettledWrites::settleWaiting(ServerConnection& connection, int answerWithinMs)
{
    // A message box of one outcome runs an event loop in which the next
    // keep-alive may call here again.
    if (m_settling)
        return;
    m_settling = true;
    QList<Outcome> told;
    {
        const auto settlingEnds = qScopeGuard([this] { m_settling = false; });
        told = trySettle(connection, answerWithinMs);
        askToSettle(nullptr);
    }
    tell(told);
}

void UnsettledWrites::askToSettle(const QObject* window)
{
    // Posted under the lock: an action of a worker (an import's row) is
    // destroyed on its own thread, and leaves the list under this lock
    // before it goes.
    const QMutexLocker lock(&m_lock);
    for (WriteAction* action : std::as_const(m_actions)) {
        if (window) {
            const QObject* o = action->parent();
            while (o && o != window)
                o = o->parent();
            if (!o)
                continue;
        }
        QPointer<WriteAction> alive(action);
        QMetaObject::invokeMethod(
            action,
            [alive] {
                if (!alive || !alive->unsettled())
                    return;
                s_selfSettled = {};
                const int shown = ui::MessagesShown();
                {
                    ++s_onAnswer;
                    const auto done = qScopeGuard([] { --s_onAnswer; });
                    emit alive->serverAnswers();
                }
                // The operator was told that its outcome was unknown: he is
                // told how it ended, unless the window said so itself, or the
                // message of the unknown outcome is still open (it gives way
                // to the outcome, write_notice.h). A refusal the window tells.
                const SelfSettled settled = std::exchange(s_selfSettled, {});
                if (settled.any && settled.outcome.done && ui::MessagesShown() == shown && !UnknownOutcomeShown())
                    ui::ShowInfo(SettledOutcomeText(settled.outcome), ui::kCaptionHint);
            },
            Qt::QueuedConnection);
    }
}

void UnsettledWrites::serverAnswered(std::function<ServerConnection*()> connectionNow)
{
    if (QThread::currentThread() != qApp->thread() || m_posted || m_settling || waiting() == 0)
        return;
    constexpr qint64 kPauseMs = 3000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastTryMs < kPauseMs)
        return;
    m_posted = true;
    QMetaObject::invokeMethod(
        qApp,
        [this, connectionNow = std::move(connectionNow)] {
            m_posted = false;
            m_lastTryMs = QDateTime::currentMSecsSinceEpoch();
            if (ServerConnection* connection = connectionNow())
                settleWaiting(*connection);
        },
        Qt::QueuedConnection);
}

QString TooOldToCheckText(const QString& what)
{
    return (what.isEmpty() ? QStringLiteral("上一次操作") : what) + QStringLiteral("：") + kWriteTooOldText;
}

QString SettledOutcomeText(const UnsettledWrites::Outcome& outcome)
{
    // Not checked by the server at all: it may have forgotten the write.
    if (!outcome.done && outcome.message == kWriteTooOldText)
        return TooOldToCheckText(outcome.what);
    const QString what = outcome.what.isEmpty() ? QStringLiteral("上一次操作") : outcome.what;
    if (outcome.done)
        return QStringLiteral("服务器已核对此前未能确认结果的操作：%1已经完成。").arg(what);
    return QStringLiteral("服务器已核对此前未能确认结果的操作：%1未能完成！\r\n%2")
        .arg(what, outcome.message);
}

} // namespace connection
