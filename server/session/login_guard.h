#pragma once
// Repeated wrong passwords lock a staff member out for a while: after five
// failures in a row, five minutes in which even the right password is
// refused. Kept in memory per account set and staff member; a success
// clears the count.

#include <QHash>
#include <QPair>
#include <chrono>
#include <mutex>

namespace server {

class LoginGuard
{
public:
    explicit LoginGuard(int maxFailures = 5, std::chrono::seconds lockTime = std::chrono::minutes(5));

    bool isLocked(int accountSetId, qint64 staffId);
    // Counts a failure; true when the staff member is now locked.
    bool failed(int accountSetId, qint64 staffId);
    void succeeded(int accountSetId, qint64 staffId);

private:
    struct Entry
    {
        int failures = 0;
        std::chrono::steady_clock::time_point lockedUntil{};
    };
    const int m_maxFailures;
    const std::chrono::seconds m_lockTime;
    std::mutex m_lock;
    QHash<QPair<int, qint64>, Entry> m_entries;
};

} // namespace server
