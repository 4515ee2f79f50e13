#pragma once
// What names one request of a write for the request key: the SHA-256 of
// its method and body. The client keeps a key per digest until the write is
// answered; the server keeps the digest with the key, to tell the same
// request sent again from another request under a used key.

#include <QByteArray>
#include <QString>

namespace protocol {

QByteArray requestDigest(const QString& method, const QByteArray& body);

} // namespace protocol
