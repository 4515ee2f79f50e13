#include "server/session/session.h"

#include <sodium.h>

namespace server {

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
        m_prepared = protocol::DataSetPayload();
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
}

void Session::clearOperator()
{
    std::lock_guard guard(m_lock);
    m_state.op.reset();
    m_state.operatorStale = false;
    m_prepared = protocol::DataSetPayload();
}

void Session::markOperatorStale(int accountSetId, qint64 staffId)
{
    std::lock_guard guard(m_lock);
    if (m_state.op && m_state.accountSetId == accountSetId && m_state.op->staffId == staffId)
        m_state.operatorStale = true;
}

void Session::setPrepared(protocol::DataSetPayload data)
{
    std::lock_guard guard(m_lock);
    m_prepared = std::move(data);
}

protocol::DataSetPayload Session::prepared() const
{
    std::lock_guard guard(m_lock);
    return m_prepared;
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

SessionManager::Found SessionManager::find(const QString& id, const QByteArray& token)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_lock);
    if (now - m_lastSweep > std::chrono::seconds(60))
        sweepLocked(now);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return {};
    if (expired(**it, now)) {
        m_sessions.erase(it);
        return {};
    }
    const QByteArray& expected = (*it)->token();
    // Compared in constant time: the token is the session's only secret.
    if (token.size() != expected.size() ||
        sodium_memcmp(token.constData(), expected.constData(), size_t(expected.size())) != 0)
        return {Lookup::WrongToken, nullptr};
    return {Lookup::Found, *it};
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
