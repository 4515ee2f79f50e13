#pragma once
// Where the program stands with its server, kept in one place: whether the
// main thread waits for an answer now (and since when), whether the server
// answered the last call or probe that asked it, and whether the program
// is on its way out. The keep-alive, the wait hint, the input hold, the
// close requests and the exit all ask this, never a count of their own.
//
// A call on the main thread (server_connection.cpp) tells it when it has
// gone a moment without an answer (the hint shows, the operator's input is
// held) and when that ends; every call, on any thread, and every probe of
// the keep-alive tell it whether the server answered. Once the program is
// leaving, a wait of the main thread gives up at once and no call made
// on it waits again: what may have reached the server is kept on disk
// before any wait begins (kept_writes.h), so nothing is lost by not waiting.

#include <QString>
#include <atomic>
#include <functional>

namespace connection {

class ServerLink
{
public:
    static ServerLink& instance();

    enum class Answers
    {
        Unknown, // nothing asked it yet
        Yes,     // the last call or probe got the server's answer
        No,      // it could not be reached, or it did not answer in time
    };

    // From the calls of the main thread: the wait has begun (the hint is
    // shown, input is held) or ended. Nested waits count once.
    void mainWaitBegins(bool write);
    void mainWaitEnds();
    bool mainThreadWaits() const;
    // How long the main thread's wait has lasted (ms; 0 when none).
    qint64 mainWaitMs() const;
    // How many event loops ran on the main thread when its wait began: the
    // code that made the call runs there, and nothing may unwind it from a
    // deeper loop (a box shown after the call failed).
    int mainWaitLoopLevel() const { return m_waitLoopLevel; }

    // A call of another thread (an import's row, from its first try to its
    // end) is under way: nothing may reconnect the session meanwhile.
    void workerWaitBegins() { ++m_workerWaits; }
    void workerWaitEnds() { --m_workerWaits; }
    bool workerWaits() const { return m_workerWaits.load() > 0; }

    // From any thread: how the last call or probe fared.
    void answered();
    void notAnswered();
    Answers answers() const;

    // The program ends (the operator chose it, or a signal came): a wait of
    // the main thread gives up now, and no call on it waits from here on.
    void leave();
    bool leaving() const;
    // For the tests that run several programs' lives in one process.
    void resetLeaving();

    // Told on the main thread when its wait begins (true, again every few
    // tenths of a second while it lasts: the window paints) and ends.
    using Watch = std::function<void(bool waiting)>;
    void setWatch(Watch watch);
    void tellWatch(bool waiting);

private:
    ServerLink() = default;

    std::atomic<int> m_waitDepth{0}; // read by tests from other threads
    qint64 m_waitSinceMs = 0;
    int m_waitLoopLevel = 0;
    std::atomic<int> m_answers{int(Answers::Unknown)};
    std::atomic<bool> m_leaving{false};
    std::atomic<int> m_workerWaits{0};
    Watch m_watch;
};

} // namespace connection
