// Version information of a program file.
//
// A program carries one version block, in the model of the platform's version
// resource: a translation table whose entries name string tables, and string
// tables of named values ("FileVersion", "ProductName", ...). On ELF the block is
// the section ".tolvane_version" (see version_block.h for how a program puts it
// there), read back from the file on disk, so what is shown is what the file holds.
//
// The block's bytes: "TVI1" NUL, then pairs of NUL-ended texts, name then value,
// up to an empty name or the end. Names are paths as the platform asks for them:
//   "\VarFileInfo\Translation"       value: entries of 8 hex digits, language then
//                                    code page (e.g. "040904E4"), apart by blanks
//   "\StringFileInfo\040904E4\Name"  value: the text of Name in that table
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr std::string_view kVersionSection = ".tolvane_version";
inline constexpr std::string_view kVersionMagic{"TVI1\0", 5};

struct VersionTranslation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};

// "040904E4" for language 0x0409, code page 0x04E4.
std::string TranslationBlockName(VersionTranslation translation);

class VersionInfo {
public:
    // Reads the bytes of a block; entries that do not parse are left out.
    static VersionInfo Parse(std::string_view block);

    // The translation table; empty when the block has none.
    const std::vector<VersionTranslation>& Translations() const { return translations_; }
    // The value under a full name ("\StringFileInfo\040904E4\FileVersion").
    std::optional<std::string> Value(std::string_view name) const;
    // A value of the string table named by `translation`.
    std::optional<std::string> StringValue(VersionTranslation translation, std::string_view name) const;

private:
    std::vector<VersionTranslation> translations_;
    std::vector<std::pair<std::string, std::string>> values_;
};

// The version block of a program file: nullopt when the file holds none, is no
// program file this platform knows, or cannot be read (as the platform reports a
// resource size of 0 in each case).
std::optional<std::string> ReadVersionBlock(const std::filesystem::path& programFile);

// ReadVersionBlock, parsed.
std::optional<VersionInfo> ReadVersionInfo(const std::filesystem::path& programFile);

}  // namespace platform
