#pragma once
// The worker threads that run complete requests. The next request goes to
// the worker that became idle last, not to the one idle longest: with the
// calls of an office seconds apart, the same few threads serve nearly all
// of them, and so do their database connections, whose prepared and
// planned statements stay warm (PostgreSQL plans the first runs of a
// prepared statement afresh on every connection, which costs a short page
// read more than running it), as do the threads' caches.
//
// Internal to server/transport.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkerPool
{
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` on a worker; a job may be moved only.
    template <typename Job> void post(Job job)
    {
        auto held = std::make_shared<Job>(std::move(job));
        enqueue([held] { (*held)(); });
    }
    // Runs every job posted and ends the threads.
    void join();

private:
    struct Worker
    {
        std::condition_variable wake;
        bool woken = false;
    };
    void enqueue(std::function<void()> job);
    void run(Worker& self);

    std::mutex m_lock;
    std::deque<std::function<void()>> m_jobs;
    std::vector<Worker*> m_idle; // the last one became idle last
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

} // namespace server
