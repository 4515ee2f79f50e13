#pragma once
// The HTTP side of the wire: an event loop (Boost.Asio) that reads every
// request, waits on every idle kept-alive connection and writes every
// reply, and a pool of worker threads that runs complete requests
// (POST /rpc/<Method>) with the dispatcher. Large replies are gzipped for
// clients that accept it; requests are limited in size, refused on their
// headers when their body is compressed or without a plain length, and
// must arrive within a deadline once begun; connections are limited per
// client address and in all. Every request it refuses gets a JSON answer.

#include "server/transport/dispatcher.h"

#include <QString>
#include <memory>

typedef struct ssl_ctx_st SSL_CTX;

namespace server {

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
    // Serves until stop() is called (from any thread): then takes no new
    // connection, closes the idle ones and answers the requests under way.
    bool run();
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace server
