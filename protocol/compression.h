#pragma once
// The gzip of large replies as the client reads it.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace protocol {

// The bytes of a gzip stream (RFC 1952: one member, or several one after
// the other); nullopt when it is not one, is cut short or fails its check
// sums. Read with libdeflate, about three times as fast as zlib.
std::optional<QByteArray> gunzip(QByteArrayView stream);

} // namespace protocol
