/*
 * Checks that the server still answers, over a connection separate from the session's own. probe
 * copies the session's settings on the calling thread and starts a worker, which makes one
 * EchoString call, reports to ServerLink, may settle waiting writes and queues the outcome back to
 * the object's thread, where the signal is emitted. m_running stays set until that queued call or
 * stop clears it, so probes don't overlap and the worker's connection isn't replaced under it.
 */
#include "client/connection/keep_alive.h"

#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/server_link.h"

#include <QMetaObject>
#include <QPointer>

namespace connection {

KeepAlive::KeepAlive(QObject* parent) : QObject(parent) {}

KeepAlive::~KeepAlive()
{
    stop();
}

void KeepAlive::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool KeepAlive::probe(const ServerConnection& like, bool settleKept)
{
    if (m_running || m_stopped)
        return false;
    // The last worker has queued its outcome but is still joinable; assigning a new thread over a
    // joinable one would terminate the program.
    join();
    // The same road as the session's own calls, opened again only when the
    // server, its certificate or the wire changed.
    const QString road = QStringLiteral("%1:%2/%3/%4")
                             .arg(like.HostName())
                             .arg(like.Port())
                             .arg(like.plainHttp() ? QStringLiteral("http") : QStringLiteral("https"),
                                  like.pinnedFingerprint());
    if (!m_probe || road != m_opened) {
        m_probe = std::make_unique<ServerConnection>();
        m_probe->setHostName(like.HostName());
        m_probe->setPort(like.Port());
        m_probe->setPlainHttp(like.plainHttp());
        m_probe->setPinnedFingerprint(like.pinnedFingerprint());
        try {
            m_probe->Open();
        } catch (const ServerCallError&) {
            // Without a connection the next probe opens again, even when the road is the same.
            m_probe.reset();
            return false;
        }
        m_opened = road;
    }
    // Copied for each probe, since the session id and token can change while the road stays the
    // same.
    m_probe->setUserName(like.UserName());
    m_probe->setPassword(like.Password());
    m_probe->setSessionToken(like.sessionToken());
    // The smaller limit holds, so a probe waits no longer than the session's own calls would.
    m_probe->setConnectTimeoutMs(std::min(like.connectTimeoutMs(), kProbeAnswerMs));
    m_probe->setReadTimeoutMs(std::min(like.readTimeoutMs(), kProbeAnswerMs));

    m_running = true;
    ServerConnection* const probe = m_probe.get();
    const QPointer<KeepAlive> self(this);
    m_thread = std::thread([this, self, probe, settleKept] {
        bool answered = false;
        bool sessionLost = false;
        QString message;
        QList<UnsettledWrites::Outcome> outcomes;
        try {
            probe->call(QStringLiteral("EchoString"), {QString()});
            answered = true;
        } catch (const ServerCallError& e) {
            // Only a lost connection matters here; the server answered
            // anything else.
            answered = !e.isLostConnection();
            sessionLost = e.needsLogin();
            message = e.message();
        } catch (...) {
            answered = false;
        }
        if (answered) {
            ServerLink::instance().answered();
            // Waiting writes stay where they are when the server asks for a new login or the
            // program is leaving.
            if (settleKept && !sessionLost && !ServerLink::instance().leaving())
                outcomes = UnsettledWrites::instance().trySettle(*probe, kProbeAnswerMs);
        } else {
            ServerLink::instance().notAnswered();
        }
        // Told on the main thread; the thread is done with the connection.
        QMetaObject::invokeMethod(
            self.data(),
            [this, self, answered, sessionLost, message, outcomes] {
                if (!self)
                    return;
                m_running = false;
                // An outcome queued before stop may arrive after it; no signal is sent then.
                if (m_stopped)
                    return;
                if (answered)
                    emit this->answered(outcomes, sessionLost);
                else
                    emit notAnswered(message);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void KeepAlive::stop()
{
    m_stopped = true;
    if (m_probe && m_running)
        m_probe->abortCall();
    // The worker uses a raw pointer to the connection in m_probe, so it must end before the
    // destructor goes on to free the members.
    join();
    m_running = false;
}

} // namespace connection
