#pragma once
// A server call that failed. Every failure of the road to the server comes
// out as this one exception: the text is in the system's voice and can be
// shown as it is; the kind tells the caller what to do without reading it.

#include "protocol/wire.h"

#include <QString>
#include <stdexcept>

namespace connection {

class ServerCallError : public std::runtime_error
{
public:
    enum class Kind
    {
        LostConnection, // no connection, a time-out, a reply that is not the protocol's
        UnknownSession, // the server does not know this session (restart, expiry)
        NotLoggedIn,    // the session's phase does not allow the call
        BadRequest,     // the server refused the request's form
        Refused,        // a right or rule refused the call
        Server,         // the server failed
    };

    ServerCallError(Kind kind, const QString& message, const QString& method = QString())
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_method(method)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString method() const { return m_method; }

    // The keep-alive opens the reconnect window for these.
    bool isLostConnection() const { return m_kind == Kind::LostConnection; }
    // Both session kinds send the operator back to the login dialog.
    bool needsLogin() const { return m_kind == Kind::UnknownSession || m_kind == Kind::NotLoggedIn; }

    static Kind kindOf(protocol::ErrorKind kind)
    {
        switch (kind) {
        case protocol::ErrorKind::UnknownSession:
            return Kind::UnknownSession;
        case protocol::ErrorKind::NotLoggedIn:
            return Kind::NotLoggedIn;
        case protocol::ErrorKind::BadRequest:
            return Kind::BadRequest;
        case protocol::ErrorKind::Refused:
            return Kind::Refused;
        case protocol::ErrorKind::None:
        case protocol::ErrorKind::Server:
            break;
        }
        return Kind::Server;
    }

private:
    Kind m_kind;
    QString m_message;
    QString m_method;
};

} // namespace connection
