#pragma once
// A small SNTP client (RFC 4330): one request and one reply over UDP, the
// offset of the local clock computed from the four timestamps, and the
// setting of the system clock. Setting the clock needs the process's right
// to do so; without it the setting fails and is reported as failed, nothing
// asks for more rights.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace net {

struct SntpReply
{
    QDateTime serverTime; // the server's transmit time, UTC
    qint64 offsetMs = 0;  // what to add to the local clock
};

// Asks the server once and waits at most timeoutMs for a valid reply: from
// a synchronised server (stratum 1 to 15, no alarm), in server mode, and
// answering this request (its originate time is our transmit time). Nothing
// when the name does not resolve, the network fails or no valid reply came
// in time; `error` then says why.
std::optional<SntpReply> QuerySntp(const QString& host, quint16 port, int timeoutMs,
                                   QString* error = nullptr);

// Sets the system clock to the time given in UTC. False when the operating
// system refuses (no right to change the time) or cannot set it.
bool SetSystemClock(const QDateTime& utc);

// Who sets the clock for SyncTime: SetSystemClock unless replaced; tests
// replace it so that the test machine's clock is never touched. Returns the
// previous one; an empty setter restores SetSystemClock.
using ClockSetter = std::function<bool(const QDateTime& utc)>;
ClockSetter SetClockSetter(ClockSetter setter);

// QuerySntp, then the clock set to now plus the offset. True only when a
// valid reply came in time and the clock was set.
bool SyncTime(const QString& host, quint16 port, int timeoutMs);

// The wire form, for the client and for test servers: 48 bytes, the
// timestamps as 32.32 fixed-point seconds since 1900 (the era after 2036
// included).
quint64 ToNtpTimestamp(const QDateTime& utc);
QDateTime FromNtpTimestamp(quint64 timestamp);

} // namespace net
