#pragma once
// From one HTTP request to one reply, without any HTTP: finds the method and
// the session, checks the session's phase and the shape of the arguments,
// runs the method and turns every failure into the reply the client
// expects. Nothing that arrives here can stop the server: every exception
// ends as a reply and a log line.

#include "server/methods/call.h"

#include <QByteArray>
#include <QString>

namespace server {

struct RpcRequest
{
    QString method;
    QByteArray body;
    QString sessionId;
    QByteArray token;
    QByteArray requestKey; // Idempotency-Key of a write (empty: none)
    QString machine;
    QString peer; // the client's network address
};

struct RpcAnswer
{
    QByteArray json;  // the reply body
    QByteArray token; // X-Lishu-Token to send back (XT_CheckSrvState)
    // No answer can be given: the write's commit may or may not have gone
    // through. The connection is closed without a reply, and the client
    // settles the write by its key as after any lost reply.
    bool unanswered = false;
    // The answer (a refusal) says nothing of an earlier try of the write:
    // the server could not look its key up. Sent as 503, so that a client
    // whose earlier try may have arrived keeps the write and asks again.
    bool keyUnchecked = false;
};

class Dispatcher
{
public:
    explicit Dispatcher(Services& services) : m_services(services) {}
    RpcAnswer handle(const RpcRequest& request) { return handle(request, true); }

private:
    // `readConfirms`: a page read may confirm the session's last check
    // with its rows instead of checking it first (SessionManager::find).
    RpcAnswer handle(const RpcRequest& request, bool readConfirms);

    Services& m_services;
};

} // namespace server
