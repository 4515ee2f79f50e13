#pragma once
// The PROXY protocol (versions 1 and 2) that a TCP load balancer such as
// HAProxy sends at the start of each connection it passes on: the address
// of the client it took the connection from. Only the server's own
// balancers are trusted to send it; anyone else could name any address.

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server::proxy {

struct Header
{
    enum class State
    {
        Incomplete, // more bytes are needed
        Complete,
        Malformed,
    };
    State state = State::Incomplete;
    std::size_t length = 0; // Complete: the bytes of the header
    // Complete: the client's address; none when the balancer speaks for
    // itself (a health check) or names no internet address.
    std::optional<boost::asio::ip::address> source;
    std::string why; // Malformed: what is wrong, for the log
};

// The header at the start of `in` (the first bytes of a connection).
Header parse(std::string_view in);

// How many of `next`, the bytes that follow `have` on the connection, still
// belong to the header: read no more, so that the TLS or HTTP after it is
// left on the socket.
std::size_t bytesOfHeader(std::string_view have, std::string_view next);

enum class Looks
{
    No,
    Yes,
    Undecided, // too few bytes to tell
};
// Whether the first bytes of a connection begin a PROXY header.
Looks looksLikeHeader(std::string_view in);

} // namespace server::proxy
