#include "server/session/session.h"

#include "server/server_log.h"
#include "server/store/db.h"

#include <QDateTime>
#include <sodium.h>
#include <utility>

namespace server {

namespace {

qint64 wallSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool sameSecret(const QByteArray& a, const QByteArray& b)
{
    // Compared in constant time: the token is the session's only secret.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void logRecordFailure(const QString& sessionId, const std::exception& error)
{
    // A database that is away is logged once by the store, not per call.
    if (const auto* db = dynamic_cast<const store::DbError*>(&error); db && db->isConnectionLost())
        return;
    log::call(log::Level::Warning, sessionId, QString(), QStringLiteral("session"),
              QStringLiteral("session record not kept: ") + QString::fromUtf8(error.what()));
}

} // namespace

QByteArray hashToken(const QByteArray& token)
{
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.constData()),
                       size_t(token.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex();
}

Phase SessionState::phase() const
{
    if (!verified)
        return Phase::New;
    if (accountSetId == 0)
        return Phase::Verified;
    if (!op)
        return Phase::AccountSet;
    return Phase::LoggedIn;
}

SessionState Session::snapshot() const
{
    std::lock_guard guard(m_lock);
    SessionState s = m_state;
    s.id = m_id;
    return s;
}

void Session::touch()
{
    std::lock_guard guard(m_lock);
    m_lastActivity = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point Session::lastActivity() const
{
    std::lock_guard guard(m_lock);
    return m_lastActivity;
}

void Session::setMachine(const QString& machine)
{
    std::lock_guard guard(m_lock);
    m_state.machine = machine;
}

void Session::setVerified(bool verified)
{
    std::lock_guard guard(m_lock);
    m_state.verified = verified;
}

void Session::bindAccountSet(int accountSetId)
{
    std::lock_guard guard(m_lock);
    if (m_state.accountSetId != accountSetId) {
        m_state.op.reset();
        m_state.operatorStale = false;
        m_operatorMark.reset();
        m_checkedMark.reset();
    }
    m_state.accountSetId = accountSetId;
}

bool Session::everLoggedIn() const
{
    std::lock_guard guard(m_lock);
    return m_everLoggedIn;
}

void Session::setOperator(const OperatorInfo& op)
{
    std::lock_guard guard(m_lock);
    m_everLoggedIn = true;
    m_state.op = op;
    m_state.operatorStale = false;
    m_operatorMark.reset();
    m_checkedMark.reset();
}

void Session::clearOperator()
{
    std::lock_guard guard(m_lock);
    m_state.op.reset();
    m_state.operatorStale = false;
    m_operatorMark.reset();
    m_checkedMark.reset();
}

void Session::markOperatorStale(int accountSetId, qint64 staffId)
{
    std::lock_guard guard(m_lock);
    if (m_state.op && m_state.accountSetId == accountSetId && m_state.op->staffId == staffId)
        m_state.operatorStale = true;
}

std::optional<quint64> Session::operatorMark() const
{
    std::lock_guard guard(m_lock);
    return m_operatorMark;
}

void Session::setOperatorMark(quint64 mark)
{
    std::lock_guard guard(m_lock);
    m_operatorMark = mark;
}

std::optional<quint64> Session::checkedMark() const
{
    std::lock_guard guard(m_lock);
    return m_checkedMark;
}

void Session::setCheckedMark(quint64 mark)
{
    std::lock_guard guard(m_lock);
    m_checkedMark = mark;
}

int Session::recordedSet() const
{
    std::lock_guard guard(m_lock);
    return m_recordedSet;
}

qint64 Session::recordedAt() const
{
    std::lock_guard guard(m_lock);
    return m_recordedAt;
}

void Session::setRecorded(int accountSetId, qint64 at)
{
    std::lock_guard guard(m_lock);
    m_recordedSet = accountSetId;
    m_recordedAt = at;
}

qint64 Session::recordFailedAt() const
{
    std::lock_guard guard(m_lock);
    return m_recordFailedAt;
}

void Session::setRecordFailedAt(qint64 at)
{
    std::lock_guard guard(m_lock);
    m_recordFailedAt = at;
}

SessionManager::SessionManager(std::chrono::seconds idleTimeout, std::chrono::seconds preLoginTimeout,
                               int preLoginPerPeer)
    : m_idleTimeout(idleTimeout), m_preLoginTimeout(std::min(preLoginTimeout, idleTimeout)),
      m_preLoginPerPeer(preLoginPerPeer)
{
}

bool SessionManager::isValidSessionId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool SessionManager::expired(const Session& s, std::chrono::steady_clock::time_point now) const
{
    return now - s.lastActivity() > (s.everLoggedIn() ? m_idleTimeout : m_preLoginTimeout);
}

void SessionManager::sweepLocked(std::chrono::steady_clock::time_point now)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (expired(**it, now))
            it = m_sessions.erase(it);
        else
            ++it;
    }
    m_lastSweep = now;
}

namespace {
// The mark the call running on this thread must find (see find()).
thread_local std::optional<quint64> t_unconfirmed;
} // namespace

std::optional<quint64> SessionManager::takeUnconfirmed()
{
    return std::exchange(t_unconfirmed, std::nullopt);
}

void SessionManager::confirm(Session& session, quint64 mark)
{
    followRecord(session);
    if (session.checkedMark() != mark)
        throw SessionChanged();
}

SessionManager::Found SessionManager::find(const QString& id, const QByteArray& token, bool readConfirms)
{
    t_unconfirmed.reset();
    const auto now = std::chrono::steady_clock::now();
    std::shared_ptr<Session> session;
    bool swept = false;
    // A copy with another token: the client may have gone on through
    // another server that gave it a new token and logged it in.
    bool heldElsewhere = false;
    {
        std::lock_guard guard(m_lock);
        if (now - m_lastSweep > std::chrono::seconds(60)) {
            sweepLocked(now);
            swept = true;
        }
        auto it = m_sessions.find(id);
        if (it != m_sessions.end()) {
            if (expired(**it, now)) {
                m_sessions.erase(it);
            } else if (sameSecret(token, (*it)->token())) {
                session = *it;
            } else if (!m_records || !m_records->shared()) {
                return {Lookup::WrongToken, nullptr};
            } else {
                heldElsewhere = true;
            }
        }
    }
    if (swept)
        purgeRecords();
    if (session) {
        // Checked before: the call's read confirms the check, in the same
        // round trip to the database as its rows.
        const std::optional<quint64> checked = readConfirms ? session->checkedMark() : std::nullopt;
        if (checked && m_records && m_records->shared())
            t_unconfirmed = checked;
        else
            followRecord(*session);
        keepRecordFresh(*session);
        return {Lookup::Found, session};
    }
    const Found restored = restore(id, token, heldElsewhere);
    if (heldElsewhere && restored.result == Lookup::Unknown)
        return {Lookup::WrongToken, nullptr};
    return restored;
}

SessionManager::Found SessionManager::restore(const QString& id, const QByteArray& token, bool heldElsewhere)
{
    // Only a server hands out tokens: a call without one comes from a
    // client that never had a session, and is a new session, whatever any
    // database could say (just after a restart, the first logins must not
    // wait for every account set's records).
    if (!m_records || token.isEmpty())
        return {};
    std::optional<SessionRecord> record;
    std::optional<OperatorInfo> op;
    const qint64 now = wallSeconds();
    // A record not read now is no session gone: answered as unknown, the
    // client would drop its session and the operator log in again. It is
    // kept, the call is answered as busy, and a later call restores it.
    const auto forget = [&](int accountSetId) {
        try {
            m_records->remove(accountSetId, id);
        } catch (const std::exception& e) {
            logRecordFailure(id, e); // the row expires with its last use
        }
        return Found{};
    };
    try {
        record = m_records->find(id);
        if (!record)
            return {};
        if (now - record->lastUse > m_idleTimeout.count())
            return forget(record->accountSetId);
        if (!sameSecret(hashToken(token), record->tokenHash))
            return {Lookup::WrongToken, nullptr};
        op = m_records->loadOperator(record->accountSetId, record->staffId);
    } catch (const std::exception& e) {
        logRecordFailure(id, e);
        return {Lookup::Unread, nullptr};
    }
    if (!op)
        return forget(record->accountSetId);
    try {
        m_records->touch(record->accountSetId, id, now);
    } catch (const std::exception& e) {
        // The row's last use is written again within a quarter of the
        // time-out; the session goes on meanwhile.
        logRecordFailure(id, e);
    }

    auto session = std::make_shared<Session>(id, token);
    session->setVerified(true);
    session->bindAccountSet(record->accountSetId);
    session->setOperator(*op);
    session->setRecorded(record->accountSetId, now);

    std::lock_guard guard(m_lock);
    auto it = m_sessions.find(id);
    if (it != m_sessions.end() && !expired(**it, std::chrono::steady_clock::now()) &&
        (!heldElsewhere || sameSecret(token, (*it)->token()))) {
        // Restored by a call that ran at the same time.
        if (!sameSecret(token, (*it)->token()))
            return {Lookup::WrongToken, nullptr};
        return {Lookup::Found, *it};
    }
    m_sessions.insert(id, session); // in place of a copy the client left for another server
    log::call(log::Level::Info, id, op->name, QStringLiteral("session"),
              QStringLiteral("session restored from account set %1").arg(record->accountSetId));
    return {Lookup::Found, session};
}

void SessionManager::record(Session& session)
{
    if (!m_records)
        return;
    const SessionState state = session.snapshot();
    const int before = session.recordedSet();
    const int now = state.op ? state.accountSetId : 0;
    const qint64 at = wallSeconds();
    try {
        if (before != 0 && before != now)
            m_records->remove(before, state.id);
        if (now != 0)
            m_records->save(state.id, SessionRecord{now, state.op->staffId, hashToken(session.token()), at});
        session.setRecorded(now, at);
        session.setRecordFailedAt(0);
    } catch (const std::exception& e) {
        // The call is answered all the same (an operator just after the
        // database came back is not refused his login); keepRecordFresh
        // writes the row at a later call.
        session.setRecordFailedAt(at);
        logRecordFailure(state.id, e);
    }
}

void SessionManager::keepRecordFresh(Session& session)
{
    if (!m_records)
        return;
    if (const qint64 failedAt = session.recordFailedAt(); failedAt != 0) {
        // Tried again every few seconds, not on every call of a client
        // whose database is away.
        constexpr qint64 kRetryEvery = 5;
        if (wallSeconds() - failedAt >= kRetryEvery)
            record(session);
        return;
    }
    const int set = session.recordedSet();
    if (set == 0)
        return;
    // The row's last use is written at most every quarter of the time-out
    // (and at most every minute): close enough for a restart to keep every
    // session that was alive, without a write on every call.
    const qint64 every = std::min<qint64>(60, m_idleTimeout.count() / 4);
    const qint64 now = wallSeconds();
    if (now - session.recordedAt() < every)
        return;
    try {
        m_records->touch(set, session.id(), now);
        session.setRecorded(set, now);
    } catch (const std::exception& e) {
        logRecordFailure(session.id(), e);
    }
}

void SessionManager::followRecord(Session& session)
{
    if (!m_records || !m_records->shared())
        return;
    // Its row not written yet (keepRecordFresh writes it): no row is no
    // logout through another server.
    if (session.recordFailedAt() != 0)
        return;
    const SessionState state = session.snapshot();
    int set = session.recordedSet() != 0 ? session.recordedSet() : state.accountSetId;
    if (set == 0)
        return; // bound to no account set: no row anywhere
    try {
        const SessionCheck row = m_records->check(set, state.id);
        const QByteArray ownHash = hashToken(session.token());
        std::optional<qint64> staffId;
        std::optional<quint64> mark;
        if (row.staffId && sameSecret(row.tokenHash, ownHash)) {
            staffId = row.staffId;
            mark = row.operatorMark;
        } else if (state.op) {
            // Logged out, moved to another account set, or expired,
            // through another server.
            const std::optional<SessionRecord> elsewhere = m_records->find(state.id);
            if (!elsewhere || elsewhere->accountSetId == set || !sameSecret(elsewhere->tokenHash, ownHash))
                return forgetOperator(session, "logged out through another server, or expired");
            set = elsewhere->accountSetId;
            staffId = elsewhere->staffId;
        } else {
            return; // not logged in anywhere
        }
        if (state.op && state.accountSetId == set && state.op->staffId == *staffId && mark &&
            session.operatorMark() == mark) {
            session.setCheckedMark(row.sessionsMark);
            return;
        }
        // Logged in, another operator, or rights changed through any server.
        const std::optional<OperatorInfo> op = m_records->loadOperator(set, *staffId);
        if (!op) {
            m_records->remove(set, state.id);
            return forgetOperator(session, "staff member deleted or no longer allowed to log in");
        }
        session.bindAccountSet(set);
        session.setOperator(*op);
        if (mark) {
            session.setOperatorMark(*mark);
            session.setCheckedMark(row.sessionsMark);
        }
        if (session.recordedSet() != set)
            session.setRecorded(set, wallSeconds());
    } catch (const std::exception& e) {
        // The call goes on with what this server holds; its own reads
        // report a database that does not answer.
        logRecordFailure(state.id, e);
    }
}

void SessionManager::forgetOperator(Session& session, const char* why)
{
    const SessionState state = session.snapshot();
    session.clearOperator();
    session.setRecorded(0, 0);
    log::call(log::Level::Info, state.id, state.op ? state.op->name : QString(), QStringLiteral("session"),
              QStringLiteral("operator logged out: ") + QString::fromUtf8(why));
}

void SessionManager::purgeRecords()
{
    if (!m_records)
        return;
    try {
        m_records->purge(wallSeconds() - m_idleTimeout.count());
    } catch (const std::exception& e) {
        logRecordFailure(QString(), e);
    }
}

std::shared_ptr<Session> SessionManager::create(const QString& id, const QString& peer, bool* overLimit)
{
    if (overLimit)
        *overLimit = false;
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();

    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_lock);
    auto it = m_sessions.find(id);
    if (it != m_sessions.end()) {
        if (!expired(**it, now))
            return nullptr;
        m_sessions.erase(it);
    }
    auto waitingFromPeer = [&] {
        int n = 0;
        for (const auto& s : std::as_const(m_sessions))
            n += s->peer() == peer && !s->everLoggedIn() ? 1 : 0;
        return n;
    };
    if (waitingFromPeer() >= m_preLoginPerPeer) {
        sweepLocked(now);
        if (waitingFromPeer() >= m_preLoginPerPeer) {
            if (overLimit)
                *overLimit = true;
            return nullptr;
        }
    }
    auto session = std::make_shared<Session>(id, token, peer);
    m_sessions.insert(id, session);
    return session;
}

void SessionManager::markOperatorStale(int accountSetId, qint64 staffId)
{
    std::lock_guard guard(m_lock);
    for (const auto& s : std::as_const(m_sessions))
        s->markOperatorStale(accountSetId, staffId);
}

int SessionManager::sweep()
{
    std::lock_guard guard(m_lock);
    const int before = int(m_sessions.size());
    sweepLocked(std::chrono::steady_clock::now());
    return before - int(m_sessions.size());
}

int SessionManager::count() const
{
    std::lock_guard guard(m_lock);
    return int(m_sessions.size());
}

} // namespace server
