#pragma once
// The server's log: one line per event on stderr and, when configured, in
// a log file. Refusals are logged with the session they came from so that
// an office can see who sent what; passwords, tokens and hashes never are.

#include <QString>

namespace server::log {

enum class Level
{
    Info,
    Warning,
    Error,
};

// Adds a log file beside stderr; false when it cannot be opened.
bool openFile(const QString& path);
// Drops the info lines (refusals and errors are always written).
void setQuiet(bool quiet);

void write(Level level, const QString& text);
inline void info(const QString& text)
{
    write(Level::Info, text);
}
inline void warning(const QString& text)
{
    write(Level::Warning, text);
}
inline void error(const QString& text)
{
    write(Level::Error, text);
}

// The network address of the client whose request the calling thread
// serves, for as long as the scope lives: every call line names it.
class PeerScope
{
public:
    explicit PeerScope(const QString& peer);
    ~PeerScope();
    PeerScope(const PeerScope&) = delete;
    PeerScope& operator=(const PeerScope&) = delete;

private:
    QString m_previous;
};
// The address of the current scope ("" outside one).
QString currentPeer();

// "peer=<address> session=<id> op=<name> <method>: <text>" for logins,
// refusals and failures of a call.
void call(Level level, const QString& sessionId, const QString& operatorName, const QString& method,
          const QString& text);

} // namespace server::log
