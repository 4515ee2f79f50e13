/*
 * Recognises and decodes a PROXY header at the front of a buffer. The functions keep no state and
 * consume nothing, so a caller passes the bytes gathered so far and asks again as they grow.
 * parse() picks the version from the first byte, checks the signature as far as it has arrived and
 * leaves the rest to parseV1() or parseV2(), which answer Incomplete until the header is whole.
 * bytesOfHeader() tells how much of the peeked data to take before parsing again.
 */
#include "server/transport/proxy_protocol.h"

#include <algorithm>
#include <vector>

namespace server::proxy {

namespace {

namespace ip = boost::asio::ip;

constexpr std::string_view kV1Signature = "PROXY ";
// The length is given because the signature holds a NUL byte, at which a plain C string would end.
constexpr std::string_view kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);
// A version 1 line is at most 107 bytes with its CRLF.
constexpr std::size_t kV1Longest = 107;
// The signature takes 12 bytes, then come one byte of version and command, one of address family
// and transport, and two of payload length.
constexpr std::size_t kV2Fixed = 16;
// Addresses and the balancer's extensions (TLVs); HAProxy sends well under
// this, and a header is read whole before anything else.
constexpr std::size_t kV2LongestPayload = 4096;

// Compares as many bytes as both have, so "PRO" passes for "PROXY ". Empty input matches every
// signature; callers rule it out first.
bool startsAs(std::string_view in, std::string_view signature)
{
    const std::size_t n = std::min(in.size(), signature.size());
    return in.substr(0, n) == signature.substr(0, n);
}

Header malformed(std::string why)
{
    Header h;
    h.state = Header::State::Malformed;
    h.why = std::move(why);
    return h;
}

bool isPort(std::string_view text)
{
    // Five digits at most keep std::stoi within an int. A leading zero is refused, but "0" itself
    // passes.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoi(std::string(text)) <= 65535;
}

// Every single space separates, so two spaces in a row give an empty word, and parseV1()'s count
// of six then refuses the line. The views point into `line`.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t space = line.find(' ', at);
        out.push_back(line.substr(at, space == std::string_view::npos ? line.npos : space - at));
        if (space == std::string_view::npos)
            return out;
        at = space + 1;
    }
}

Header parseV1(std::string_view in)
{
    const std::size_t end = in.find('\n');
    if (end == std::string_view::npos) {
        // With 107 bytes and no line feed the line can no longer end within the limit, so waiting
        // for more is pointless.
        if (in.size() >= kV1Longest)
            return malformed("version 1 line without its end");
        return Header{};
    }
    if (end + 1 > kV1Longest || end == 0 || in[end - 1] != '\r')
        return malformed("version 1 line malformed");
    const std::vector<std::string_view> w = words(in.substr(0, end - 1));
    Header h;
    h.state = Header::State::Complete;
    h.length = end + 1;
    // Tested before the word count, because anything may follow UNKNOWN. The header is complete,
    // but `source` stays empty.
    if (w.size() >= 2 && w[1] == "UNKNOWN")
        return h;
    if (w.size() != 6 || (w[1] != "TCP4" && w[1] != "TCP6"))
        return malformed("version 1 line malformed");
    boost::system::error_code ec;
    const ip::address source = ip::make_address(std::string(w[2]), ec);
    boost::system::error_code ec2;
    const ip::address target = ip::make_address(std::string(w[3]), ec2);
    const bool v4 = w[1] == "TCP4";
    // Both addresses must be of the announced family: an IPv6 source on a TCP4 line is refused
    // even though it parses.
    if (ec || ec2 || source.is_v4() != v4 || target.is_v4() != v4 || !isPort(w[4]) || !isPort(w[5]))
        return malformed("version 1 addresses malformed");
    h.source = source;
    return h;
}

// `h` with the source address that starts the addresses of a version 2
// header; they take `needed` bytes of its `payload`.
template <typename Address>
Header withSource(Header h, std::string_view in, std::size_t payload, std::size_t needed)
{
    // A longer payload is fine, since extensions may follow the addresses. parseV2() has already
    // made sure that the whole payload is in `in`, so the copy below stays inside it.
    if (payload < needed)
        return malformed("version 2 addresses cut short");
    typename Address::bytes_type b;
    std::copy_n(reinterpret_cast<const unsigned char*>(in.data()) + kV2Fixed, b.size(), b.begin());
    h.source = Address(b);
    return h;
}

Header parseV2(std::string_view in)
{
    if (in.size() < kV2Fixed)
        return Header{};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    // The high half of the byte is the version and the low half the command: 0x21 is version 2,
    // command 1 (PROXY).
    const unsigned version = byte(12) >> 4;
    const unsigned command = byte(12) & 0x0f;
    if (version != 2 || command > 1)
        return malformed("version 2 header of an unknown version or command");
    // The length is big-endian: the bytes 0x01 0x0c give 268, and a header of 284 bytes in all.
    const std::size_t payload = (std::size_t(byte(14)) << 8) | byte(15);
    // Checked before the payload is waited for, so an oversized header is refused as soon as its
    // first 16 bytes are there.
    if (payload > kV2LongestPayload)
        return malformed("version 2 header too long");
    if (in.size() < kV2Fixed + payload)
        return Header{};
    Header h;
    h.state = Header::State::Complete;
    h.length = kV2Fixed + payload;
    if (command == 0)
        return h; // LOCAL: the balancer's own connection
    switch (byte(13)) {
    case 0x11: // TCP over IPv4: source, destination, their ports
        return withSource<ip::address_v4>(h, in, payload, 4 + 4 + 2 + 2);
    case 0x21: // TCP over IPv6
        return withSource<ip::address_v6>(h, in, payload, 16 + 16 + 2 + 2);
    case 0x00:
        return h; // unspecified: no address given
    default:
        return malformed("version 2 header of a transport other than TCP");
    }
}

} // namespace

Header parse(std::string_view in)
{
    if (in.empty())
        return Header{};
    if (in[0] == 'P') {
        if (!startsAs(in, kV1Signature))
            return malformed("no PROXY header");
        return in.size() < kV1Signature.size() ? Header{} : parseV1(in);
    }
    if (in[0] == '\r') {
        if (!startsAs(in, kV2Signature))
            return malformed("no PROXY header");
        // Fewer than 12 bytes may have matched here; parseV2() answers Incomplete for anything
        // under 16.
        return parseV2(in);
    }
    return malformed("no PROXY header");
}

// For version 2 it asks for the 16 fixed bytes first, and for the payload once the length in them
// is known. With nothing in `have` and 40 bytes in `next` that announce a payload of 12, the
// answer is 28, and the other 12 bytes belong to what follows.
std::size_t bytesOfHeader(std::string_view have, std::string_view next)
{
    const std::string all = std::string(have) + std::string(next);
    if (all.empty())
        return 0;
    if (all[0] == '\r') {
        std::size_t total = kV2Fixed;
        if (all.size() >= kV2Fixed)
            total += std::min((std::size_t(static_cast<unsigned char>(all[14])) << 8) |
                                  static_cast<unsigned char>(all[15]),
                              kV2LongestPayload + 1);
        // The comparison keeps the unsigned subtraction from wrapping when `have` already holds
        // the whole header.
        return std::min(next.size(), total > have.size() ? total - have.size() : 0);
    }
    // Version 1 (or no header, which parse() refuses): up to the line's end.
    const std::size_t end = next.find('\n');
    const std::size_t upTo = end == std::string_view::npos ? next.size() : end + 1;
    const std::size_t room = have.size() < kV1Longest ? kV1Longest - have.size() : 0;
    return std::min(upTo, room);
}

// "P" alone is undecided, since it may also begin "POST"; "PO" is already a No.
Looks looksLikeHeader(std::string_view in)
{
    if (in.empty())
        return Looks::Undecided;
    for (const std::string_view signature : {kV1Signature, kV2Signature}) {
        if (startsAs(in, signature))
            return in.size() >= signature.size() ? Looks::Yes : Looks::Undecided;
    }
    return Looks::No;
}

} // namespace server::proxy
