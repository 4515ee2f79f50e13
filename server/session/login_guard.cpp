#include "server/session/login_guard.h"

namespace server {

LoginGuard::LoginGuard(int maxFailures, std::chrono::seconds lockTime)
    : m_maxFailures(maxFailures), m_lockTime(lockTime)
{
}

bool LoginGuard::isLocked(int accountSetId, qint64 staffId)
{
    std::lock_guard guard(m_lock);
    auto it = m_entries.find({accountSetId, staffId});
    if (it == m_entries.end())
        return false;
    if (it->lockedUntil == std::chrono::steady_clock::time_point{})
        return false;
    if (std::chrono::steady_clock::now() < it->lockedUntil)
        return true;
    // The lock has run out: the next attempts count afresh.
    m_entries.erase(it);
    return false;
}

bool LoginGuard::failed(int accountSetId, qint64 staffId)
{
    std::lock_guard guard(m_lock);
    Entry& e = m_entries[{accountSetId, staffId}];
    if (++e.failures >= m_maxFailures) {
        e.lockedUntil = std::chrono::steady_clock::now() + m_lockTime;
        return true;
    }
    return false;
}

void LoginGuard::succeeded(int accountSetId, qint64 staffId)
{
    std::lock_guard guard(m_lock);
    m_entries.remove({accountSetId, staffId});
}

} // namespace server
