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

// "session=<id> op=<name> <method>: <text>" for refusals and failures of a call.
void call(Level level, const QString& sessionId, const QString& operatorName, const QString& method,
          const QString& text);

} // namespace server::log
