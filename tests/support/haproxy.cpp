/*
 * Runs a haproxy process on a rewritten copy of the example configuration. The constructor does
 * all the work in order: it reads the example, puts in the ports, writes the copy to a temporary
 * directory, starts the process and waits for its port to accept. A step that fails leaves its
 * reason in m_error and m_running false. The destructor stops the process.
 */
#include "haproxy.h"

#include "test_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

namespace testsupport {

QString Haproxy::binary()
{
    return QStandardPaths::findExecutable(QStringLiteral("haproxy"));
}

Haproxy::Haproxy(const QList<quint16>& backends, bool tls, const std::function<void(QString&)>& edit)
{
    QFile example(QStringLiteral(LISHU_SOURCE_DIR "/packaging/haproxy/lishu-server.cfg"));
    if (!example.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(example.fileName());
        return;
    }
    QString config = QString::fromUtf8(example.readAll());
    m_port = freeLoopbackPort();
    config.replace(QStringLiteral("bind :8016"), QStringLiteral("bind 127.0.0.1:%1").arg(m_port));
    // The example's server lines, one per backend given.
    static const QRegularExpression serverLine(QStringLiteral("\\n    server [^\\n]*"));
    QString servers;
    for (int i = 0; i < backends.size(); ++i)
        servers += QStringLiteral("\n    server s%1 127.0.0.1:%2").arg(i).arg(backends[i]);
    // The new lines go to the end of the text, so they belong to its last section. Two backends
    // become s0 and s1.
    config.remove(serverLine);
    config = config.trimmed() + servers + u'\n';
    if (!tls)
        config.replace(QStringLiteral(" check-ssl verify none"), QString());
    // Runs after the other changes, so the callback sees the final ports and server lines.
    if (edit)
        edit(config);
    QFile file(m_dir.filePath(QStringLiteral("haproxy.cfg")));
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(file.fileName());
        return;
    }
    file.write("global\n    maxconn 512\n\n");
    file.write(config.toUtf8());
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(binary(), {QStringLiteral("-db"), QStringLiteral("-f"), file.fileName()});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("haproxy did not start: ") + m_process.errorString();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // Stops early when the process exits, for example over a bad configuration. The 50 ms wait
    // below spaces the attempts and lets QProcess notice such an exit.
    while (timer.elapsed() < 30000 && m_process.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (socket.waitForConnected(200)) {
            m_running = true;
            return;
        }
        m_process.waitForFinished(50);
    }
    m_error = QStringLiteral("haproxy did not answer:\n") + QString::fromUtf8(m_process.readAll());
}

QString Haproxy::output()
{
    // readAll() empties the process's buffer, so the text is collected in m_output and earlier
    // lines stay available.
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

Haproxy::~Haproxy()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Allows ten seconds for an orderly end before killing the process.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace testsupport
