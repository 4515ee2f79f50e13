#pragma once
// A one-shot SNTP server on a loopback port, on its own thread (the client
// waits blocking on the main thread): it answers the first request with the
// local time shifted by `shift`, in the way chosen by `kind`.

#include "platform/net/sntp.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QSemaphore>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

namespace mainwindowtest {

class SntpResponder : public QThread
{
public:
    enum class Kind
    {
        Valid,
        WrongOriginate, // a reply to some other request
        Unsynchronised, // stratum 0, a kiss-o'-death
        Silent,         // never answers
    };

    explicit SntpResponder(Kind kind, qint64 shiftMs = 90000) : m_kind(kind), m_shiftMs(shiftMs)
    {
        start();
        m_ready.acquire();
    }
    ~SntpResponder() override
    {
        requestInterruption();
        wait();
    }
    quint16 port() const { return m_port; }

protected:
    void run() override
    {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        m_port = socket.localPort();
        m_ready.release();
        while (!isInterruptionRequested()) {
            if (!socket.waitForReadyRead(50))
                continue;
            QByteArray request(int(socket.pendingDatagramSize()), '\0');
            QHostAddress from;
            quint16 fromPort = 0;
            socket.readDatagram(request.data(), request.size(), &from, &fromPort);
            if (m_kind == Kind::Silent || request.size() < 48)
                continue;
            QByteArray reply(48, '\0');
            reply[0] = char((0 << 6) | (4 << 3) | 4);
            reply[1] = char(m_kind == Kind::Unsynchronised ? 0 : 2);
            const quint64 now = net::ToNtpTimestamp(QDateTime::currentDateTimeUtc().addMSecs(m_shiftMs));
            quint64 originate =
                qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(request.constData() + 40));
            if (m_kind == Kind::WrongOriginate)
                originate ^= 0x12345678ULL;
            qToBigEndian<quint64>(originate, reinterpret_cast<uchar*>(reply.data() + 24));
            qToBigEndian<quint64>(now, reinterpret_cast<uchar*>(reply.data() + 32));
            qToBigEndian<quint64>(now, reinterpret_cast<uchar*>(reply.data() + 40));
            socket.writeDatagram(reply, from, fromPort);
        }
    }

private:
    Kind m_kind;
    qint64 m_shiftMs;
    quint16 m_port = 0;
    QSemaphore m_ready;
};

// A loopback UDP port that nothing listens on.
inline quint16 closedUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const quint16 port = probe.localPort();
    probe.close();
    return port;
}

} // namespace mainwindowtest
