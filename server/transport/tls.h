#pragma once
// The server's TLS certificate: `init` makes a self-signed one (the
// clients pin it on their first connection, so no authority is needed), or
// the office puts its own certificate and key in place by setting; `serve`
// loads them into the context every TLS connection uses.

#include <QString>

typedef struct ssl_ctx_st SSL_CTX;

namespace server::tls {

// A new EC P-256 key and a self-signed certificate for `commonName`, valid
// for 20 years; the key file is readable by the server's user only. False
// (and *error) on failure; existing files are never overwritten.
bool makeSelfSigned(const QString& certPath, const QString& keyPath, const QString& commonName,
                    QString* error);

// The context for serving with this certificate (chain) and key: TLS 1.2
// or newer. nullptr (and *error) when they do not load or do not match.
SSL_CTX* serverContext(const QString& certPath, const QString& keyPath, QString* error);
void freeContext(SSL_CTX* context);

// SHA-256 of the certificate (DER), as "AB:CD:...": what the clients show
// on their first connection, for the administrator to compare.
QString fingerprint(const QString& certPath);

} // namespace server::tls
