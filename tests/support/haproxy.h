#pragma once
// A real HAProxy for a test, run from the package's example configuration
// (packaging/haproxy/lishu-server.cfg) on loopback ports: its frontend on a
// free port, its "server" lines pointing at the given test servers.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

class Haproxy
{
public:
    // The installed haproxy ("" when there is none).
    static QString binary();

    // `backends`: the ports of the servers behind it; `edit` may change the
    // configuration text before it starts (e.g. a source address).
    Haproxy(const QList<quint16>& backends, bool tls,
            const std::function<void(QString&)>& edit = std::function<void(QString&)>());
    ~Haproxy();
    Haproxy(const Haproxy&) = delete;
    Haproxy& operator=(const Haproxy&) = delete;

    // True once it answers on port(); otherwise errorString() says why.
    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // What it logged so far (-db: to its output).
    QString output();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
    QString m_output;
};

} // namespace testsupport
