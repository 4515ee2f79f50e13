#pragma once
// The HTTP side of the wire: cpp-httplib's thread-pool server answering
// POST /rpc/<Method> with the dispatcher, gzip for large replies when the
// client accepts it, a request size limit checked on the declared length,
// a deadline for reading each request, a write time-out, a cap on the
// connections of one address, and a JSON answer for every request it
// refuses.

#include "server/transport/dispatcher.h"

#include <QString>
#include <memory>

typedef struct ssl_ctx_st SSL_CTX;

namespace server {

class GuardedServer;

class HttpServer
{
public:
    // `tls` (owned by the caller, may be null): serve HTTPS with it.
    HttpServer(Services& services, SSL_CTX* tls = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listening socket; false when the address or port is unusable.
    bool bind(const QString& host, int port);
    // Serves until stop() is called (from any thread).
    bool run();
    void stop();

private:
    Services& m_services;
    Dispatcher m_dispatcher;
    std::unique_ptr<GuardedServer> m_server;
};

// gzip of `data` (RFC 1952), empty on failure.
QByteArray gzipCompress(const QByteArray& data);

} // namespace server
