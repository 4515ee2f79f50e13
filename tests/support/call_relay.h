#pragma once
// A loopback relay between the client and a test server that speaks plain
// HTTP: it passes every call on, byte for byte, on a thread of its own
// (the client waits for its calls on the main thread). Told to cut after a
// method, it lets the next call of that method through, with its answer,
// and closes the connection of every call after it, and every connection
// opened since, until pass(): how a test makes the read that follows a
// write fail while the server itself took and answered the write.
//
//     testsupport::CallRelay relay(server.port());
//     ... point the client at relay.port() ...
//     relay.cutAfter("AA_Update1");
//     ... the save: the update lands, the read after it fails ...
//     relay.pass();

#include <QByteArray>
#include <QList>
#include <QThread>

namespace testsupport {

class CallRelayWorker;

class CallRelay
{
public:
    explicit CallRelay(quint16 serverPort);
    ~CallRelay();
    CallRelay(const CallRelay&) = delete;
    CallRelay& operator=(const CallRelay&) = delete;

    // The loopback port it listens on; 0 when it could not listen.
    quint16 port() const { return m_port; }

    void cutAfter(const QByteArray& method);
    // Lets the next call of `method` reach the server and loses its reply:
    // the client's connection closes as the reply comes. With `thenCut`
    // every call after it is cut too, until pass(); without, they go through.
    void loseReplyOf(const QByteArray& method, bool thenCut = false);
    void pass();
    // Whether it has cut a call since cutAfter.
    bool hasCut() const;
    // Every whole request that came from the client so far, as its method,
    // a line break and its body, in the order they came; and forgetting them.
    QList<QByteArray> requests() const;
    void clearRequests();

private:
    QThread m_thread;
    CallRelayWorker* m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace testsupport
