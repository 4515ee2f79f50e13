#pragma once
// The gzip of large replies: written by the server, read by the client.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace protocol {

// gzip of `data` (RFC 1952, one member), empty on failure. libdeflate's
// fastest level: about twice the speed of zlib's fastest on a report's
// JSON, and a tenth smaller.
QByteArray gzip(QByteArrayView data);

// The bytes of a gzip stream (RFC 1952: one member, or several one after
// the other); nullopt when it is not one, is cut short or fails its check
// sums. Read with libdeflate, about three times as fast as zlib.
std::optional<QByteArray> gunzip(QByteArrayView stream);

} // namespace protocol
