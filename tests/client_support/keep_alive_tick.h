#pragma once
// One tick of the main window's keep-alive, carried through: its probe asks
// the server off the main thread, and what its answer starts on the main
// thread (the outcomes told, the windows' own writes settled, the reconnect
// window) has run when this returns. The timer's own ticks go on as before.

#include "client/connection/keep_alive.h"
#include "client/mainwindow/main_form.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

namespace testsupport {

inline void keepAliveTick(TForm_main& main, int timeoutMs = 30000)
{
    main.MailTMTimer();
    QTRY_VERIFY_WITH_TIMEOUT(!main.keepAlive()->probing(), timeoutMs);
    // The settles it posted, and the notices those give.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace testsupport
