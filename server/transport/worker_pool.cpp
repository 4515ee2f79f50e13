/*
 * Runs jobs from one first-in, first-out queue on a fixed set of threads. The queue, the idle list
 * and the flags are guarded by m_lock, and each worker sleeps on its own condition variable so
 * that enqueue() can choose whom to wake.
 */
#include "server/transport/worker_pool.h"

#include <algorithm>

namespace server {

WorkerPool::WorkerPool(std::size_t threads)
{
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i)
        m_workers.push_back(std::make_unique<Worker>());
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this, worker = m_workers[i].get()] { run(*worker); });
}

WorkerPool::~WorkerPool()
{
    join();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    std::lock_guard guard(m_lock);
    m_jobs.push_back(std::move(job));
    // Nobody is asleep, so a busy worker will find the job when it looks at the queue again.
    if (m_idle.empty())
        return;
    Worker* next = m_idle.back();
    m_idle.pop_back();
    // Set and taken off the list under the lock, so the next enqueue() picks another worker.
    next->woken = true;
    next->wake.notify_one();
}

void WorkerPool::run(Worker& self)
{
    std::unique_lock guard(m_lock);
    for (;;) {
        if (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            guard.unlock();
            job();
            // Destroys what the job captured before the lock is taken again.
            job = nullptr;
            guard.lock();
            continue;
        }
        if (m_stopping)
            return;
        self.woken = false;
        m_idle.push_back(&self);
        self.wake.wait(guard, [&] { return self.woken || m_stopping; });
        if (!self.woken) // stopping: no longer counted idle
            m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), &self), m_idle.end());
    }
}

void WorkerPool::join()
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping && m_threads.empty())
            return;
        m_stopping = true;
        for (const auto& w : m_workers)
            w->wake.notify_one();
    }
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
}

} // namespace server
