#pragma once
// Starts the session's server again on its data, with the crash point
// `failpoint` (empty: none), and points the client at it again when it came
// back on another port: how the tests of a lost reply make the server die
// right after a write's commit and come back.

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client_support/client_session.h"

#include <QByteArray>
#include <QtTest>

namespace testsupport {

inline void restartServer(ClientSession& session, const QByteArray& failpoint)
{
    if (failpoint.isEmpty())
        qunsetenv("LISHU_FAILPOINT");
    else
        qputenv("LISHU_FAILPOINT", failpoint);
    TestServer& server = session.server();
    QVERIFY2(server.restart(), qPrintable(server.errorString()));
    if (ServerPort != server.port()) {
        // Another port is another server entry to the client: it trusts the
        // certificate for the new one as it did for the first.
        trustTestServer(server, AppDir);
        ServerPort = server.port();
        QVERIFY(ReconnectServer());
    }
}

} // namespace testsupport
