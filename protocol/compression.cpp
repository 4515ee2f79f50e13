#include "protocol/compression.h"

#include <QtEndian>
#include <algorithm>
#include <libdeflate.h>
#include <memory>

namespace protocol {

namespace {

// Far beyond any reply; a stream that claims more is refused, not inflated.
constexpr qsizetype kMostBytes = qsizetype(1) << 30;
constexpr qsizetype kMostGrowth = 1032;

struct FreeCompressor
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

struct FreeDecompressor
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

} // namespace

QByteArray gzip(QByteArrayView data)
{
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> c(libdeflate_alloc_compressor(1));
    if (!c)
        return QByteArray();
    QByteArray out(qsizetype(libdeflate_gzip_compress_bound(c.get(), size_t(data.size()))),
                   Qt::Uninitialized);
    const size_t written =
        libdeflate_gzip_compress(c.get(), data.data(), size_t(data.size()), out.data(), size_t(out.size()));
    if (written == 0)
        return QByteArray();
    out.resize(qsizetype(written));
    return out;
}

std::optional<QByteArray> gunzip(QByteArrayView stream)
{
    const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
    if (!d || stream.isEmpty())
        return std::nullopt;
    const char* in = stream.data();
    qsizetype left = stream.size();
    // The last member ends with its size (modulo 2^32): the whole of a
    // one-member stream, the room to start with for any other.
    qsizetype room = left >= 4 ? qsizetype(qFromLittleEndian<quint32>(in + left - 4)) : 0;
    // Deflate grows a byte at most 1,032 times: a larger claim is not taken
    // on trust, and the room grows as the stream proves it needs more.
    room = std::clamp<qsizetype>(std::min(room, left * kMostGrowth), 64, kMostBytes);
    QByteArray out;
    qsizetype used = 0;
    while (left > 0) {
        if (out.size() < used + room)
            out.resize(used + room);
        size_t read = 0, written = 0;
        const libdeflate_result r = libdeflate_gzip_decompress_ex(
            d.get(), in, size_t(left), out.data() + used, size_t(out.size() - used), &read, &written);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (out.size() >= kMostBytes)
                return std::nullopt;
            room = std::min(2 * (out.size() - used) + 64, kMostBytes - used);
            out.resize(used + room);
            continue;
        }
        if (r != LIBDEFLATE_SUCCESS || read == 0)
            return std::nullopt;
        used += qsizetype(written);
        in += read;
        left -= qsizetype(read);
        room = std::max<qsizetype>(64, 2 * left);
    }
    out.resize(used);
    return out;
}

} // namespace protocol
