#pragma once
// A loopback port that nothing listens on (it was free a moment ago), for
// tests of what the program does when a server or site does not answer.

#include <QHostAddress>
#include <QTcpServer>

namespace testsupport {

inline quint16 ClosedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace testsupport
