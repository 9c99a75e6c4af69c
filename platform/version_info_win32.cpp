// On Windows the version block is the program file's own version resource
// (VS_VERSION_INFO), read back with GetFileVersionInfo and VerQueryValue into the
// block form of version_info.h. VerQueryValue cannot list a string table, so the
// block holds the standard names that the table has.
#include "platform/version_info.h"
#include "platform/win32_text.h"

#include <vector>

namespace platform {
namespace {

const char* const kStandardNames[] = {"Comments",         "CompanyName",    "FileDescription", "FileVersion",
                                      "InternalName",     "LegalCopyright", "LegalTrademarks", "OriginalFilename",
                                      "PrivateBuild",     "ProductName",    "ProductVersion",  "SpecialBuild"};

void Add(std::string& block, std::string_view name, std::string_view value) {
    block.append(name).push_back('\0');
    block.append(value).push_back('\0');
}

}  // namespace

std::optional<std::string> ReadVersionBlock(const std::filesystem::path& programFile) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(programFile.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<char> resource(size);
    if (!GetFileVersionInfoW(programFile.c_str(), 0, size, resource.data())) return std::nullopt;

    std::string block(kVersionMagic);
    void* data = nullptr;
    UINT length = 0;
    std::vector<VersionTranslation> translations;
    if (VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", &data, &length)) {
        const auto* words = static_cast<const WORD*>(data);
        std::string entries;
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
            const VersionTranslation t{words[i], words[i + 1]};
            translations.push_back(t);
            if (!entries.empty()) entries += ' ';
            entries += TranslationBlockName(t);
        }
        Add(block, "\\VarFileInfo\\Translation", entries);
    }
    for (const VersionTranslation& t : translations) {
        for (const char* name : kStandardNames) {
            const std::string path = "\\StringFileInfo\\" + TranslationBlockName(t) + "\\" + name;
            if (!VerQueryValueW(resource.data(), win32::Wide(path).c_str(), &data, &length) || !data) continue;
            std::wstring_view text(static_cast<const wchar_t*>(data), length);
            while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
            Add(block, path, win32::Narrow(text));
        }
    }
    return block;
}

}  // namespace platform
