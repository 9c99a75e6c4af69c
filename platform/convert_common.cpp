/*
 * Parses by accumulating in 64 bits and checking the 32-bit range on the way; the throwing form
 * wraps the optional one.
 */
#include "platform/convert.h"

#include "platform/exception.h"

#include <cstdint>
#include <limits>

namespace platform {

std::optional<int> TryStrToInt(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Lets 2147483648 through because the sign is not applied yet: "-2147483648" is valid,
        // while the check after the loop rejects it unsigned. Stopping here also keeps long digit
        // strings from overflowing 64 bits.
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

int StrToInt(std::string_view text) {
    if (auto value = TryStrToInt(text)) return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace platform
