/*
 * A slash or backslash in the text decides between path conversion and a search-path lookup.
 */
#include "platform/process.h"

#include "platform/files.h"

namespace platform {

std::optional<std::filesystem::path> ProgramFile(const std::string& path) {
    if (path.find_first_of("\\/") == std::string::npos) return FindOnSearchPath(path);
    auto file = HostPath(path);
    std::error_code ec;
    // With ec passed, a failed check gives nullopt instead of throwing.
    if (!file || !std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
    return file;
}

}  // namespace platform
