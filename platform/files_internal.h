// What the sides of platform/files.h share inside the platform layer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::detail {

// Throws std::invalid_argument when !IsDriveRootName(windowsName).
void RequireDriveRootName(std::string_view windowsName);

// "NAME" of a drive-root name "C:\NAME".
inline std::string_view FileNamePart(std::string_view windowsName) { return windowsName.substr(3); }

// The target's file name of an AtomicDriveFile temporary ("." + name + ".XXXXXX",
// the six characters of mkstemp); empty for any other entry.
inline std::string_view TemporaryTarget(std::string_view entry) {
    constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
    if (entry.size() < 1 + 1 + kSuffix || entry[0] != '.' || entry[entry.size() - kSuffix] != '.') return {};
    for (char c : entry.substr(entry.size() - kSuffix + 1)) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return {};
    }
    return entry.substr(1, entry.size() - 1 - kSuffix);
}

// The name of a folder entry as the system's 8-bit text.
std::string EntryName(const std::filesystem::path& entry);

}  // namespace platform::detail
