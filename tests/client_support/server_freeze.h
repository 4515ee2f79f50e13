#pragma once
// Stops a server process as a hung server stands (SIGSTOP: it holds its
// connections and answers nothing) and waits until every thread of it
// stands; false when it could not be stopped.

#include <QByteArray>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/types.h>

namespace testsupport {

inline bool freezeServer(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    const auto state = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1);
    };
    return QTest::qWaitFor([&] { return state() == "T"; }, 10000);
}

} // namespace testsupport
