/*
 * Asks a time server for the time over UDP, works out how far the local clock is off and sets the
 * system clock by it. SyncTime runs the whole path: QuerySntp gives the offset, the offset is
 * added to a fresh clock reading, and the result goes to the replaceable setter or to
 * SetSystemClock. Times are converted between Qt's milliseconds since 1970 and the 64-bit wire
 * form on the way. The setter is shared by the whole process and guarded by a mutex.
 */
#include "platform/net/sntp.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QUdpSocket>
#include <QtEndian>

#include <cerrno>
#include <ctime>

namespace net {

namespace {

constexpr qint64 kUnixFromNtp = 2208988800LL; // seconds from 1900 to 1970
constexpr int kPacketSize = 48;

QMutex g_setterLock;
ClockSetter g_setter;

quint64 readTimestamp(const QByteArray& packet, int at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(packet.constData() + at));
}

void writeTimestamp(QByteArray& packet, int at, quint64 value)
{
    qToBigEndian<quint64>(value, reinterpret_cast<uchar*>(packet.data() + at));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

quint64 ToNtpTimestamp(const QDateTime& utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch();
    // Rounds down for times before 1970 too, so that milli stays within 0 to 999: ms = -1 gives
    // -1000 / 1000 = -1 second, and milli = -1 + 1000 = 999.
    const qint64 seconds = (ms >= 0 ? ms / 1000 : (ms - 999) / 1000) + kUnixFromNtp;
    const qint64 milli = ms - (seconds - kUnixFromNtp) * 1000;
    // 500 ms becomes 0x80000000, half of 2^32. The division rounds down, so a time read back can
    // be 1 ms earlier: 1 ms becomes 4294967, which reads back as 0.
    const quint64 fraction = (quint64(milli) << 32) / 1000;
    // The quint32 cast drops the era, which FromNtpTimestamp restores from the top bit of the
    // seconds.
    return (quint64(quint32(seconds)) << 32) | fraction;
}

QDateTime FromNtpTimestamp(quint64 timestamp)
{
    qint64 seconds = qint64(timestamp >> 32);
    // Seconds below 2^31 belong to the era that began in February 2036.
    if (seconds < 0x80000000LL)
        seconds += 0x100000000LL;
    const qint64 milli = qint64(((timestamp & 0xFFFFFFFFULL) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch((seconds - kUnixFromNtp) * 1000 + milli, Qt::UTC);
}

std::optional<SntpReply> QuerySntp(const QString& host, quint16 port, int timeoutMs, QString* error)
{
    // Started before the name lookup, so time spent resolving is taken off the wait for a reply.
    QElapsedTimer waited;
    waited.start();
    QHostAddress address(host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        for (const QHostAddress& a : info.addresses()) {
            // The first address of whatever family is kept until an IPv4 one replaces it and ends
            // the loop; IPv6 is used only when there is no IPv4 address.
            if (a.protocol() == QAbstractSocket::IPv4Protocol || address.isNull())
                address = a;
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                break;
        }
        if (address.isNull()) {
            setError(error, QStringLiteral("time server not found: ") + host);
            return std::nullopt;
        }
    }

    QUdpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(timeoutMs)) {
        setError(error, socket.errorString());
        return std::nullopt;
    }
    QByteArray request(kPacketSize, '\0');
    request[0] = char((0 << 6) | (4 << 3) | 3); // no leap warning, version 4, client
    const quint64 sent = ToNtpTimestamp(QDateTime::currentDateTimeUtc());
    // The server copies this field, at offset 40, into the originate field at offset 24 of its
    // reply; comparing the two ties a reply to this request.
    writeTimestamp(request, 40, sent);
    if (socket.write(request) != kPacketSize) {
        setError(error, socket.errorString());
        return std::nullopt;
    }

    for (;;) {
        // Computed anew each round, so datagrams that are passed over do not extend the wait.
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left))) {
            setError(error, socket.error() == QAbstractSocket::SocketTimeoutError || left <= 0
                                ? QStringLiteral("no reply in time")
                                : socket.errorString());
            return std::nullopt;
        }
        while (socket.hasPendingDatagrams()) {
            QByteArray reply(int(qMax<qint64>(socket.pendingDatagramSize(), 0)), '\0');
            socket.readDatagram(reply.data(), reply.size());
            const QDateTime arrived = QDateTime::currentDateTimeUtc();
            if (reply.size() < kPacketSize)
                continue;
            const int leap = (uchar(reply[0]) >> 6) & 3;
            const int mode = uchar(reply[0]) & 7;
            const int stratum = uchar(reply[1]);
            const quint64 originate = readTimestamp(reply, 24);
            const quint64 received = readTimestamp(reply, 32);
            const quint64 transmit = readTimestamp(reply, 40);
            // Anything else is not an answer to this request from a usable server.
            if (mode != 4 || leap == 3 || stratum < 1 || stratum > 15 || originate != sent || transmit == 0)
                continue;
            const qint64 t1 = FromNtpTimestamp(sent).toMSecsSinceEpoch();
            const qint64 t2 = FromNtpTimestamp(received).toMSecsSinceEpoch();
            const qint64 t3 = FromNtpTimestamp(transmit).toMSecsSinceEpoch();
            const qint64 t4 = arrived.toMSecsSinceEpoch();
            SntpReply result;
            result.serverTime = FromNtpTimestamp(transmit);
            // Averaging the two differences cancels a network delay that is equal both ways. With
            // t1 = 1000, t2 = 1520, t3 = 1530 and t4 = 1050 it is (520 + 480) / 2 = 500: the local
            // clock is 500 ms behind.
            result.offsetMs = ((t2 - t1) + (t3 - t4)) / 2;
            return result;
        }
    }
}

bool SetSystemClock(const QDateTime& utc)
{
    if (!utc.isValid() || utc.toMSecsSinceEpoch() < 0)
        return false;
    const qint64 ms = utc.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    // Negative times were refused above, so the remainder is 0 to 999 and tv_nsec stays below one
    // second.
    ts.tv_nsec = long((ms % 1000) * 1000000);
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

ClockSetter SetClockSetter(ClockSetter setter)
{
    QMutexLocker lock(&g_setterLock);
    ClockSetter previous = std::move(g_setter);
    g_setter = std::move(setter);
    return previous;
}

bool SyncTime(const QString& host, quint16 port, int timeoutMs)
{
    const std::optional<SntpReply> reply = QuerySntp(host, port, timeoutMs);
    if (!reply)
        return false;
    ClockSetter setter;
    {
        // The setter is copied under the lock and called after its release, so a slow setter holds
        // up nobody and may itself call SetClockSetter.
        QMutexLocker lock(&g_setterLock);
        setter = g_setter;
    }
    const QDateTime target = QDateTime::currentDateTimeUtc().addMSecs(reply->offsetMs);
    return setter ? setter(target) : SetSystemClock(target);
}

} // namespace net
