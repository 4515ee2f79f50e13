/*
 * Passes bytes between a client and a server on loopback and breaks chosen calls on the way.
 * CallRelay owns the thread, and CallRelayWorker lives on it with the listener and the socket
 * pairs. What a client sends goes through note, which records whole requests, and through a scan
 * that asks callBegins for a verdict at the start of a call. The test's thread arms the state and
 * the relay's thread advances it, both under m_mutex, so CallRelay can call these worker methods
 * directly.
 */
#include "support/call_relay.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// Lives on the relay's thread; the state is read and set under the mutex
// from both threads.
class CallRelayWorker : public QObject
{
public:
    explicit CallRelayWorker(quint16 serverPort) : m_serverPort(serverPort) {}

    // Must run on the relay's thread: the listener made here, and the sockets made later, get
    // their events from the thread that creates them. Port 0 lets the system pick a free port,
    // which is returned.
    quint16 listen()
    {
        m_listener = new QTcpServer(this);
        if (!m_listener->listen(QHostAddress::LocalHost, 0))
            return 0;
        QObject::connect(m_listener, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // emptied.
            while (QTcpSocket* client = m_listener->nextPendingConnection())
                accept(client);
        });
        return m_listener->serverPort();
    }

    void cutAfter(const QByteArray& method)
    {
        const QMutexLocker lock(&m_mutex);
        m_trigger = method;
        m_state = State::Armed;
        m_cut = false;
    }

    void loseReplyOf(const QByteArray& method, bool thenCut)
    {
        const QMutexLocker lock(&m_mutex);
        m_trigger = method;
        m_state = State::LoseArmed;
        m_cutAfterLoss = thenCut;
        m_cut = false;
    }

    void pass()
    {
        // m_cut stays as it is, so a test can still ask hasCut() after letting calls through
        // again.
        const QMutexLocker lock(&m_mutex);
        m_state = State::Pass;
    }

    bool hasCut()
    {
        const QMutexLocker lock(&m_mutex);
        return m_cut;
    }

    QList<QByteArray> requests()
    {
        const QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    void clearRequests()
    {
        const QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }

private:
    // Armed moves to Triggered and then to Cutting as calls begin; LoseArmed goes to Cutting or
    // back to Pass in one step. Cutting lasts until pass() or a new arming.
    enum class State
    {
        Pass,      // every call goes through
        Armed,     // the trigger's call has not come yet
        Triggered, // it went through: the next call is cut
        Cutting,   // every call and connection is cut
        LoseArmed, // the trigger's call will reach the server, its reply will not
    };

    // Go forwards the call. Cut closes both sockets before the bytes just read are forwarded.
    // LoseReply forwards the call but marks the connection, so that the answer is dropped.
    enum class Verdict
    {
        Go,
        Cut,
        LoseReply,
    };

    bool cutting()
    {
        const QMutexLocker lock(&m_mutex);
        return m_state == State::Cutting;
    }

    // A call of `method` begins on a connection: whether it may go on.
    Verdict callBegins(const QByteArray& method)
    {
        const QMutexLocker lock(&m_mutex);
        // Tested before the trigger, so the next call is cut whatever its method. After
        // cutAfter("AA_Update1"), the first AA_Update1 gets Go and sets Triggered; a second one
        // gets Cut and sets Cutting.
        if (m_state == State::Triggered || m_state == State::Cutting) {
            m_state = State::Cutting;
            m_cut = true;
            return Verdict::Cut;
        }
        if (m_state == State::Armed && method == m_trigger)
            m_state = State::Triggered;
        if (m_state == State::LoseArmed && method == m_trigger) {
            // The state changes as the call begins, not when its reply arrives. With
            // m_cutAfterLoss, a call on another connection is therefore cut even while the reply
            // is still due; without it, a retry of the same method goes through.
            m_state = m_cutAfterLoss ? State::Cutting : State::Pass;
            m_cut = true;
            return Verdict::LoseReply;
        }
        return Verdict::Go;
    }

    // The whole requests in what the client sent on one connection.
    void note(QByteArray& stream, const QByteArray& data)
    {
        stream.append(data);
        // One read may complete several requests or none; an unfinished rest stays in stream for
        // the next read.
        for (;;) {
            const qsizetype head = stream.indexOf("\r\n\r\n");
            if (head < 0)
                return;
            const QByteArray header = stream.left(head);
            // Without a content-length header the request ends at the blank line.
            qsizetype length = 0;
            for (const QByteArray& line : header.split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            }
            // The 4 is the length of the blank-line mark. With head at 100 and a length of 20, the
            // body starts at 104 and 124 bytes must be there.
            if (stream.size() < head + 4 + length)
                return;
            const QByteArray requestLine = header.left(header.indexOf('\r'));
            // The second word of the request line is the path, and its last part is kept: "POST
            // /rpc/AA_Update1 HTTP/1.1" gives AA_Update1.
            QByteArray method = requestLine.split(' ').value(1);
            method = method.mid(method.lastIndexOf('/') + 1);
            {
                const QMutexLocker lock(&m_mutex);
                m_requests.append(method + '\n' + stream.mid(head + 4, length));
            }
            stream.remove(0, head + 4 + length);
        }
    }

    void accept(QTcpSocket* client)
    {
        // A connection refused here does not set m_cut; that happens in callBegins.
        if (cutting()) {
            client->abort();
            client->deleteLater();
            return;
        }
        auto* server = new QTcpSocket(this);
        client->setParent(this);
        // What the client sent before the server's side was connected, and
        // the tail of its stream still to be searched for a call's start.
        auto pending = std::make_shared<QByteArray>();
        auto scanned = std::make_shared<QByteArray>();
        auto loseReply = std::make_shared<bool>(false);
        auto stream = std::make_shared<QByteArray>(); // the client's bytes not yet a whole request
        // Either socket may be deleted first. The QPointers turn null then, which the handlers
        // test before using the other side.
        const QPointer<QTcpSocket> c(client), s(server);
        // abort() drops unsent bytes at once. deleteLater() is needed because this runs inside the
        // sockets' own signal handlers.
        auto closeBoth = [c, s] {
            if (c) {
                c->abort();
                c->deleteLater();
            }
            if (s) {
                s->abort();
                s->deleteLater();
            }
        };
        QObject::connect(server, &QTcpSocket::connected, this, [s, pending] {
            s->write(*pending);
            pending->clear();
        });
        QObject::connect(
            client, &QTcpSocket::readyRead, this, [this, c, s, pending, scanned, stream, loseReply, closeBoth] {
                const QByteArray data = c->readAll();
                note(*stream, data);
                scanned->append(data);
                static const QByteArray start("POST /rpc/");
                for (qsizetype at = scanned->indexOf(start); at >= 0; at = scanned->indexOf(start)) {
                    const qsizetype from = at + start.size();
                    qsizetype end = from;
                    while (end < scanned->size() && scanned->at(end) != ' ' && scanned->at(end) != '?')
                        ++end;
                    // The start of the call stays in scanned, so "POST /rpc/AA_Up" is judged once
                    // a later read brings the rest of the name.
                    if (end == scanned->size())
                        break; // the method name is still coming
                    const Verdict verdict = callBegins(scanned->mid(from, end - from));
                    if (verdict == Verdict::Cut) {
                        closeBoth();
                        return;
                    }
                    if (verdict == Verdict::LoseReply)
                        *loseReply = true;
                    // Removing the text up to the end of the name keeps a call from being judged
                    // twice, and lets the loop find another call in the same read.
                    scanned->remove(0, end);
                }
                // Keep only what may hold the start of a call split by the read.
                if (scanned->size() > 64)
                    scanned->remove(0, scanned->size() - 64);
                // connectToHost() returns before the connection stands, so early bytes wait in
                // pending, and the connected handler sends them first.
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write(data);
                else
                    pending->append(data);
            });
        QObject::connect(server, &QTcpSocket::readyRead, this, [c, s, loseReply, closeBoth] {
            // The first bytes of the reply prove that the server answered; they are read and
            // thrown away, and the client sees its connection close.
            if (*loseReply) {
                s->readAll();
                closeBoth();
                return;
            }
            if (c)
                c->write(s->readAll());
        });
        // disconnectFromHost() sends what is still buffered before closing, unlike abort(), so an
        // ordinary close by one side loses no bytes already handed to the other.
        QObject::connect(client, &QTcpSocket::disconnected, this, [s, c] {
            if (s)
                s->disconnectFromHost();
            c->deleteLater();
        });
        QObject::connect(server, &QTcpSocket::disconnected, this, [c, s] {
            if (c)
                c->disconnectFromHost();
            s->deleteLater();
        });
        // A failed connect is reported here, which closes the client's side instead of leaving it
        // to wait for an answer.
        QObject::connect(server, &QTcpSocket::errorOccurred, this, [c](QAbstractSocket::SocketError) {
            if (c)
                c->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }

    const quint16 m_serverPort;
    QTcpServer* m_listener = nullptr;
    QMutex m_mutex;
    State m_state = State::Pass;
    bool m_cutAfterLoss = false;
    QByteArray m_trigger;
    bool m_cut = false;
    QList<QByteArray> m_requests;
};

CallRelay::CallRelay(quint16 serverPort)
{
    // The worker gets no parent, because Qt does not move an object with a parent to another
    // thread.
    m_worker = new CallRelayWorker(serverPort);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until listen() has returned on the relay's thread, so port() is settled once the
    // constructor ends.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

CallRelay::~CallRelay()
{
    // The thread must have ended before m_thread is destroyed. Its finished signal has the worker
    // deleted, and the sockets go with it as its children.
    m_thread.quit();
    m_thread.wait();
}

void CallRelay::cutAfter(const QByteArray& method)
{
    m_worker->cutAfter(method);
}

void CallRelay::loseReplyOf(const QByteArray& method, bool thenCut)
{
    m_worker->loseReplyOf(method, thenCut);
}

void CallRelay::pass()
{
    m_worker->pass();
}

bool CallRelay::hasCut() const
{
    return m_worker->hasCut();
}

QList<QByteArray> CallRelay::requests() const
{
    return m_worker->requests();
}

void CallRelay::clearRequests()
{
    m_worker->clearRequests();
}

} // namespace testsupport
