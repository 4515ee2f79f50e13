#pragma once
// Repeated failures slow the one who fails down instead of locking anyone
// out: a key (the client's address together with the account it tries, or
// the address alone for the verification code) may fail a few times
// freely; after that each further attempt waits a delay that doubles with
// every failure, up to a ceiling. An attempt within the delay is refused
// without being checked. A success clears the key. Since the address is
// part of the key, someone guessing from another machine never delays the
// administrator at his own desk.

#include <QHash>
#include <QString>
#include <chrono>
#include <mutex>

namespace server {

class LoginGuard;

// Where the failures are kept when several servers share one database, so
// that a client cannot reset its delay by landing on another server.
class SharedFailures
{
public:
    virtual ~SharedFailures() = default;
    virtual qint64 waitSeconds(const QString& key) = 0;
    virtual void failed(const QString& key, const LoginGuard& guard) = 0;
    virtual void succeeded(const QString& key) = 0;
};

class LoginGuard
{
public:
    struct Policy
    {
        int freeFailures = 3;
        std::chrono::seconds firstDelay{5};
        std::chrono::seconds maxDelay{300};
    };
    LoginGuard() : LoginGuard(Policy{}) {}
    explicit LoginGuard(Policy policy) : m_policy(policy) {}

    // Whole seconds `key` must still wait before its next attempt is
    // checked; 0 when it may try now.
    qint64 waitSeconds(const QString& key);
    void failed(const QString& key);
    void succeeded(const QString& key);

    // Kept in `shared` from now on instead of this process's memory.
    void setShared(SharedFailures* shared) { m_shared = shared; }
    // The wait after the given number of failures (zero while they are free).
    std::chrono::seconds delayAfter(int failures) const;

    static QString loginKey(const QString& peer, int accountSetId, qint64 staffId);
    static QString codeKey(const QString& peer);

private:
    struct Entry
    {
        int failures = 0;
        std::chrono::steady_clock::time_point next{};
        std::chrono::steady_clock::time_point last{};
    };
    void pruneLocked(std::chrono::steady_clock::time_point now);

    const Policy m_policy;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    SharedFailures* m_shared = nullptr;
};

} // namespace server
