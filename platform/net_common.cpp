// The parts of the net layer that are the same on every platform.
#include "platform/net.h"

namespace platform::net {

std::optional<std::uint32_t> ParseDotted(std::string_view text) {
    std::uint32_t result = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t start = i;
        unsigned value = 0;
        // Stopping after three digits keeps the value from overflowing; a fourth digit then fails
        // the check for the dot or for the end.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        if (i == start || value > 255) return std::nullopt;
        result = (result << 8) | value;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return result;
}

std::string Dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

// The deadline is one point in time shared by all rounds, not renewed per piece. A count of 0
// succeeds without touching the socket.
bool ReceiveExact(SocketHandle s, char* buffer, std::size_t count, const Deadline& deadline,
                  bool* closed) {
    if (closed) *closed = false;
    std::size_t got = 0;
    while (got < count) {
        long n = Receive(s, buffer + got, count - got, deadline);
        if (n < 0) return false;
        if (n == 0) {
            if (closed) *closed = true;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform::net
