/*
 * Lets a second start hand over to the running copy with a one-line request on a local socket.
 * RunningCopy listens and calls its callback for a matching line; AskRunningCopyForward connects
 * and sends that line. Both sides must derive the path with RunningCopySocket from the same lock
 * file. Only the lock's holder may construct RunningCopy, since it removes whatever socket stands
 * at that path.
 */
#include "client/app/running_copy.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace {

// The newline is part of the protocol: the server waits for a complete line and compares it with
// the newline included.
const QByteArray ForwardRequest = QByteArrayLiteral("forward\n");
constexpr int SocketWaitMs = 2000;

// The window the operator works in: a modal dialog (the login, a message)
// when one is up, else the main window.
void bringProgramForward()
{
    // A modal dialog blocks input to the other windows, so raising the main window behind it would
    // not help the operator.
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("Form_main"))
                window = w;
    }
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

QString RunningCopySocket(const QString& lockFile)
{
    QString socket = lockFile;
    // "/tmp/a.lock" becomes "/tmp/a.sock"; a path without that ending simply gets ".sock"
    // appended.
    if (socket.endsWith(QLatin1String(".lock")))
        socket.chop(5);
    return socket + QStringLiteral(".sock");
}

RunningCopy::RunningCopy(const QString& socket, std::function<void()> comeForward)
    : m_server(new QLocalServer(this)), m_comeForward(std::move(comeForward))
{
    if (!m_comeForward)
        m_comeForward = bringProgramForward;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socket);
    m_server->listen(socket);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            // The request may be in before the signals are connected, and
            // the asking copy hangs up at once: read whatever came, once.
            auto serve = [this, peer] {
                // With only part of a line in, nothing is consumed; the next readyRead tries
                // again.
                if (!peer->canReadLine())
                    return;
                const bool forward = peer->readLine() == ForwardRequest;
                peer->disconnectFromServer();
                if (forward)
                    m_comeForward();
            };
            connect(peer, &QLocalSocket::readyRead, this, serve);
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            serve();
        }
    });
}

RunningCopy::~RunningCopy() = default;

bool RunningCopy::isListening() const
{
    return m_server->isListening();
}

bool AskRunningCopyForward(const QString& socket)
{
    QLocalSocket peer;
    peer.connectToServer(socket);
    if (!peer.waitForConnected(SocketWaitMs))
        return false;
    peer.write(ForwardRequest);
    // True means the request was written, not that a window came forward: the running copy sends
    // no answer.
    const bool sent = peer.waitForBytesWritten(SocketWaitMs);
    peer.disconnectFromServer();
    return sent;
}
