// The version block's model, the same on every platform; reading it from a
// program file is each platform's own (version_info_posix.cpp, version_info_win32.cpp).
#include "platform/version_info.h"

#include <algorithm>

namespace platform {
namespace {

// Takes exactly four hex digits of either case: "04E4" gives 0x04E4. On failure `value` may hold
// the digits read so far, so it counts only when the result is true.
bool ParseHex16(std::string_view text, std::uint16_t& value) {
    if (text.size() != 4) return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        value = std::uint16_t(value * 16 + digit);
    }
    return true;
}

}  // namespace

std::string TranslationBlockName(VersionTranslation translation) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name(8, '0');
    const std::uint32_t both = (std::uint32_t(translation.language) << 16) | translation.codePage;
    // Takes four bits at a time from the top, shifting by 28 down to 0, which keeps leading zeros.
    for (int i = 0; i < 8; ++i) name[i] = digits[(both >> (28 - 4 * i)) & 0xF];
    return name;
}

// A block without the magic gives an empty VersionInfo, not an error.
VersionInfo VersionInfo::Parse(std::string_view block) {
    VersionInfo info;
    if (block.substr(0, kVersionMagic.size()) != kVersionMagic) return info;
    block.remove_prefix(kVersionMagic.size());

    // Cuts the next NUL-ended text off the front of `block`. The views point into the caller's
    // bytes, so values are copied when stored.
    auto next = [&](std::string_view& text) {
        const auto end = block.find('\0');
        if (end == std::string_view::npos) return false;  // a text cut off by the end
        text = block.substr(0, end);
        block.remove_prefix(end + 1);
        return true;
    };
    std::string_view name, value;
    // The order of the tests matters: an empty name ends the block before a value is read for it,
    // while an empty value is kept. A name whose value is cut off is dropped.
    while (next(name) && !name.empty() && next(value)) {
        if (name == "\\VarFileInfo\\Translation") {
            std::size_t at = 0;
            while (at < value.size()) {
                // The last entry has no blank after it, so npos is capped to the size. For
                // "040904E4 040704B0" the entries start at 0 and 9, and `at` = 18 ends the loop.
                // Doubled blanks give an empty entry, which the size test skips.
                const auto end = std::min(value.find(' ', at), value.size());
                const auto entry = value.substr(at, end - at);
                VersionTranslation t;
                if (entry.size() == 8 && ParseHex16(entry.substr(0, 4), t.language) &&
                    ParseHex16(entry.substr(4), t.codePage))
                    info.translations_.push_back(t);
                at = end + 1;
            }
        } else {
            info.values_.emplace_back(name, value);
        }
    }
    return info;
}

std::optional<std::string> VersionInfo::Value(std::string_view name) const {
    // Names match exactly, case included, and the first of two equal names wins.
    for (const auto& [key, value] : values_)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> VersionInfo::StringValue(VersionTranslation translation, std::string_view name) const {
    return Value("\\StringFileInfo\\" + TranslationBlockName(translation) + "\\" + std::string(name));
}

std::optional<VersionInfo> ReadVersionInfo(const std::filesystem::path& programFile) {
    auto block = ReadVersionBlock(programFile);
    // nullopt speaks of the file alone: a block that holds no entries still gives a VersionInfo.
    if (!block) return std::nullopt;
    return VersionInfo::Parse(*block);
}

}  // namespace platform
