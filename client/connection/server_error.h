#pragma once
// A server call that failed. Every failure of the road to the server comes
// out as this one exception: the text is in the system's voice and can be
// shown as it is; the kind tells the caller what to do without reading it.

#include "protocol/wire.h"

#include <QString>
#include <exception>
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

    // For a lost connection: whether the request may have reached the
    // server. A write whose request never left the client stored nothing;
    // only the transport of a call that was sent can tell Unknown.
    enum class Delivery
    {
        NotSent,
        Unknown,
    };

    ServerCallError(Kind kind, const QString& message, const QString& method = QString(),
                    Delivery delivery = Delivery::NotSent)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_method(method),
          m_delivery(delivery)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString method() const { return m_method; }

    // The keep-alive opens the reconnect window for these.
    bool isLostConnection() const { return m_kind == Kind::LostConnection; }
    // A write that may have been carried out without its answer reaching
    // the client: sending it again (the same request) is answered from the
    // server's record of it and stores nothing twice.
    bool outcomeUnknown() const { return isLostConnection() && m_delivery == Delivery::Unknown; }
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
    Delivery m_delivery;
};

// A write that got no answer however often it was sent.
inline const QString kOutcomeUnknownText =
    QStringLiteral("未能收到服务器的应答，无法确定操作是否已经完成！\r\n请稍后再试一次：服务器会核对这次操作"
                   "，不会重复保存。");

// A window's action whose write has no answer yet tried another write.
inline const QString kUnsettledWriteText =
    QStringLiteral("上一次操作的结果尚未确定，正在等待服务器核对，请稍后再试！");
// A write kept under another server, account set or operator.
inline const QString kWriteElsewhereText =
    QStringLiteral("上一次操作是在另一服务器、帐套或操作员下发出的，只能在那里核对它的结果！");

// A call made while this thread's call still waits for its answer (from
// the window painting meanwhile): it is not sent.
inline const QString kConnectionBusyText = QStringLiteral("正在等待服务器对上一次操作的应答，请稍后再试！");

// How long a kept write may be sent again: the server keeps a key's record
// for 24 hours, and a key it has forgotten would run the request anew.
inline constexpr qint64 kKeptWriteLimitMs = 20LL * 3600 * 1000;
inline const QString kWriteTooOldText = QStringLiteral(
    "上一次未能确认结果的操作已超过服务器核对的时限，无法再核对！\r\n请查看数据，确认它是否已经完成。");

// What the operator is told of a write that raised `error`: `failed` (the
// window's own "保存失败！") when the server refused it, with the reason
// when the request never reached the server (so nothing was stored), and
// the call's own text when the answer was lost and the outcome is unknown
// (trying again is safe: the server answers the same request from its
// record).
inline QString WriteFailureText(const std::exception_ptr& error, const QString& failed)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ServerCallError& e) {
        if (e.outcomeUnknown())
            return e.message();
        // Nothing was sent: the road is gone, or a kept write of the action
        // could not go (still unsettled, sent elsewhere, too old).
        if (e.isLostConnection() || e.message() == kUnsettledWriteText ||
            e.message() == kWriteElsewhereText || e.message() == kWriteTooOldText)
            return failed + QStringLiteral("\r\n") + e.message();
    } catch (...) {
    }
    return failed;
}

} // namespace connection
