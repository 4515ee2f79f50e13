/*
 * Writes time-stamped log lines to stderr and, once openFile has succeeded, to a file as well.
 * call and the inline helpers all end in write, which flattens the text to one line and emits it
 * under one lock, so threads cannot mix their lines. The client address travels apart from the
 * text: a PeerScope sets it for its own thread, and call reads it there.
 */
#include "server/server_log.h"

#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <mutex>

namespace server::log {

namespace {
// Guards g_file and g_quiet and keeps each line whole on both outputs.
std::mutex g_lock;
QFile* g_file = nullptr;
bool g_quiet = false;

const char* levelName(Level level)
{
    switch (level) {
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warn";
    case Level::Error:
        return "error";
    }
    return "info";
}

// Control characters of client text would let a request forge log lines.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = u' ';
    return text;
}
} // namespace

bool openFile(const QString& path)
{
    std::lock_guard guard(g_lock);
    // Opened before the old file is dropped, so a failure leaves the current log file in use.
    auto* file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        delete file;
        return false;
    }
    delete g_file;
    g_file = file;
    return true;
}

void setQuiet(bool quiet)
{
    std::lock_guard guard(g_lock);
    g_quiet = quiet;
}

void write(Level level, const QString& text)
{
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
         QStringLiteral(" [") + QLatin1String(levelName(level)) + QStringLiteral("] ") + oneLine(text) +
         u'\n')
            .toUtf8();
    std::lock_guard guard(g_lock);
    if (g_quiet && level == Level::Info)
        return;
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (g_file) {
        g_file->write(line);
        g_file->flush();
    }
}

namespace {
thread_local QString t_peer;
}

PeerScope::PeerScope(const QString& peer) : m_previous(t_peer)
{
    t_peer = peer;
}

PeerScope::~PeerScope()
{
    // Restores instead of clearing, so that a nested scope gives the outer address back.
    t_peer = m_previous;
}

QString currentPeer()
{
    return t_peer;
}

void call(Level level, const QString& sessionId, const QString& operatorName, const QString& method,
          const QString& text)
{
    // All parts go into one arg() call, so a "%1" inside client text is not filled in.
    write(level,
          QStringLiteral("peer=%1 session=%2 op=%3 %4: %5")
              .arg(t_peer.isEmpty() ? QStringLiteral("-") : t_peer,
                   sessionId.isEmpty() ? QStringLiteral("-") : sessionId.left(64),
                   operatorName.isEmpty() ? QStringLiteral("-") : operatorName, method, text.left(2000)));
}

} // namespace server::log
