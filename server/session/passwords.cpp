/*
 * Hashes and verifies passwords with libsodium while limiting how many of these memory-hungry
 * computations run at once. Both functions hold a CheckSlot around the computation; the slots
 * count against g_limit, and g_lock guards both numbers.
 */
#include "server/session/passwords.h"

#include <condition_variable>
#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace server::passwords {

namespace {

std::mutex g_lock;
std::condition_variable g_freed;
int g_limit = 4;
int g_running = 0;

// One of the parallel checks, held while hashing.
class CheckSlot
{
public:
    CheckSlot()
    {
        std::unique_lock guard(g_lock);
        // The condition is tested again on every wake-up, so spurious ones do no harm.
        g_freed.wait(guard, [] { return g_running < g_limit; });
        ++g_running;
    }
    ~CheckSlot()
    {
        {
            std::lock_guard guard(g_lock);
            --g_running;
        }
        // Notified after the lock is released, so the woken thread need not wait for it again.
        g_freed.notify_one();
    }
    CheckSlot(const CheckSlot&) = delete;
    CheckSlot& operator=(const CheckSlot&) = delete;
};

} // namespace

void setParallelChecks(int count)
{
    {
        std::lock_guard guard(g_lock);
        // At least 1: with a limit of 0 every check would wait forever.
        g_limit = std::max(1, count);
    }
    // A raised limit may let several waiters go on, so all are woken.
    g_freed.notify_all();
}

QVariant hashForStorage(const QString& password)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const CheckSlot slot;
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing failed");
    return QString::fromLatin1(out);
}

bool verify(const QVariant& stored, const QString& password)
{
    const QString hash = stored.isNull() ? QString() : stored.toString();
    if (hash.isEmpty())
        return password.isEmpty();
    if (sodium_init() < 0)
        return false;
    const QByteArray h = hash.toLatin1();
    // A stored hash and its terminating zero fit in crypto_pwhash_STRBYTES, so anything longer
    // cannot come from hashForStorage.
    if (h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    const CheckSlot slot;
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace server::passwords
