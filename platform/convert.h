// Numbers read from texts, as the system reads them everywhere: a decimal whole
// number, an optional sign and digits only, within 32 bits. "01" and "-5" are
// numbers; "", " 1", "1 ", "1.0", "0x10" and "yes" are not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The number, or nothing when the text is not one.
std::optional<int> TryStrToInt(std::string_view text);

// The number; throws EConvertError "'<text>' is not a valid integer value"
// when the text is not one.
int StrToInt(std::string_view text);

}  // namespace platform
