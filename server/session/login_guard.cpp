/*
 * Slows down repeated failures per key. A caller builds the key with loginKey or codeKey, asks
 * waitSeconds before checking anything, then reports the outcome through failed or succeeded;
 * nothing here sleeps or refuses by itself. Once a shared store is set it takes over all three
 * calls, otherwise m_entries holds the state under m_lock.
 */
#include "server/session/login_guard.h"

namespace server {

using Clock = std::chrono::steady_clock;

QString LoginGuard::loginKey(const QString& peer, int accountSetId, qint64 staffId)
{
    return QStringLiteral("login|%1|%2|%3").arg(peer).arg(accountSetId).arg(staffId);
}

QString LoginGuard::codeKey(const QString& peer)
{
    return QStringLiteral("code|") + peer;
}

std::chrono::seconds LoginGuard::delayAfter(int failures) const
{
    const int over = failures - m_policy.freeFailures;
    if (over <= 0)
        return std::chrono::seconds(0);
    auto delay = m_policy.firstDelay;
    // With the default policy the 4th failure waits 5 s, the 5th 10 s, and the 10th would reach
    // 320 s and is cut to 300. Stopping at the ceiling also keeps a huge count from overflowing
    // the delay.
    for (int i = 1; i < over && delay < m_policy.maxDelay; ++i)
        delay *= 2;
    return std::min(delay, m_policy.maxDelay);
}

qint64 LoginGuard::waitSeconds(const QString& key)
{
    if (m_shared)
        return m_shared->waitSeconds(key);
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(m_lock);
    auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd() || now >= it->next)
        return 0;
    // Rounded up: "wait 0 seconds" must never be said while refusing.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->next - now).count();
    return (left + 999) / 1000;
}

void LoginGuard::failed(const QString& key)
{
    if (m_shared)
        return m_shared->failed(key, *this);
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(m_lock);
    // Must come before the lookup: erasing entries afterwards could leave the reference `e`
    // dangling.
    pruneLocked(now);
    Entry& e = m_entries[key];
    ++e.failures;
    e.last = now;
    if (const auto delay = delayAfter(e.failures); delay.count() > 0)
        e.next = now + delay;
}

void LoginGuard::succeeded(const QString& key)
{
    if (m_shared)
        return m_shared->succeeded(key);
    std::lock_guard guard(m_lock);
    m_entries.remove(key);
}

void LoginGuard::pruneLocked(Clock::time_point now)
{
    // Keys that have not failed for a long while are forgotten, so that
    // failures from ever new addresses cannot grow the table without end.
    if (m_entries.size() < 10000)
        return;
    // The default ceiling gives 600 s, so the 30 minutes win.
    const auto forgetAfter = std::max<Clock::duration>(m_policy.maxDelay * 2, std::chrono::minutes(30));
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->last > forgetAfter && now >= it->next)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace server
