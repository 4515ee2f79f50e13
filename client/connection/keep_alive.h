#pragma once
// The keep-alive's question to the server, asked off the main thread on a
// connection of its own (the same server, session and certificate), so
// that a server that hangs (stopped, its network gone) holds nobody's
// window: the operator types on, closes windows and leaves while the probe
// waits. When the server answers, the writes handed over by closed windows
// are sent again there too, under their keys; the outcomes come back to be
// told on the main thread, where the windows' own writes are then asked to
// settle themselves (write_action.h).
//
// Usage (main thread):
//     connect(keepAlive, &KeepAlive::answered, this, [](const auto& outcomes) { ... });
//     connect(keepAlive, &KeepAlive::notAnswered, this, [](const QString& why) { ... });
//     keepAlive->probe(ShareDM1->ShareConn, /*settleKept=*/true);

#include "client/connection/write_action.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace connection {

class ServerConnection;

class KeepAlive : public QObject
{
    Q_OBJECT

public:
    explicit KeepAlive(QObject* parent = nullptr);
    ~KeepAlive() override;

    // Longest wait of one probe for its answer (ms); a server slower than
    // that is taken as one that does not answer.
    static constexpr int kProbeAnswerMs = 10000;

    // Asks the server `like` talks to, unless a probe is under way; true
    // when one started. With `settleKept`, the handed-over writes are sent
    // again once it answers.
    bool probe(const ServerConnection& like, bool settleKept);
    bool probing() const { return m_running; }
    // The program ends: a probe in flight ends now, and its thread is gone
    // when this returns.
    void stop();

signals:
    // On the main thread, after a probe.
    // `sessionLost`: the server answered, but no longer knows the session
    // (the next call of the session's own logs in again).
    void answered(const QList<connection::UnsettledWrites::Outcome>& outcomes, bool sessionLost);
    void notAnswered(const QString& message);

private:
    void join();

    std::unique_ptr<ServerConnection> m_probe;
    QString m_opened; // the server, certificate and wire the probe connection was opened for
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    bool m_stopped = false;
};

} // namespace connection
