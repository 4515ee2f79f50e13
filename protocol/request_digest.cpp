/*
 * Hashes a request's method and body into 32 raw SHA-256 bytes.
 */
#include "protocol/request_digest.h"

#include <QCryptographicHash>

namespace protocol {

QByteArray requestDigest(const QString& method, const QByteArray& body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(method.toUtf8());
    // Without the separator, "ab" with "c" and "a" with "bc" would hash alike.
    hash.addData(QByteArrayView("\n"));
    hash.addData(body);
    return hash.result();
}

} // namespace protocol
