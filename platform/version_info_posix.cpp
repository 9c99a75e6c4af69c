#include "platform/version_info.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform {
namespace {

// Reads whole-number fields of an ELF file in the byte order its header names.
class ElfFile {
public:
    explicit ElfFile(const std::filesystem::path& file) : in_(file, std::ios::binary) {
        if (!in_) return;
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in_.tellg()));
    }

    bool Bytes(std::uint64_t offset, void* into, std::uint64_t count) {
        if (!in_ || offset > size_ || count > size_ - offset) return false;
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        return bool(in_);
    }

    // An unsigned field of `width` bytes at `offset`.
    bool Field(std::uint64_t offset, int width, std::uint64_t& value) {
        unsigned char raw[8];
        if (!Bytes(offset, raw, std::uint64_t(width))) return false;
        value = 0;
        for (int i = 0; i < width; ++i) {
            const int at = bigEndian_ ? i : width - 1 - i;
            value = (value << 8) | raw[at];
        }
        return true;
    }

    void SetBigEndian(bool big) { bigEndian_ = big; }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    bool bigEndian_ = false;
};

std::optional<std::string> ElfSection(const std::filesystem::path& file, std::string_view wanted) {
    ElfFile elf(file);
    unsigned char ident[16];
    if (!elf.Bytes(0, ident, sizeof ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0) return std::nullopt;
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && !wide) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
    elf.SetBigEndian(ident[5] == 2);

    // Header fields: where the section table is, its entry size and count, and
    // which section holds the section names.
    const int word = wide ? 8 : 4;
    std::uint64_t shoff = 0, shentsize = 0, shnum = 0, shstrndx = 0;
    if (!elf.Field(wide ? 0x28 : 0x20, word, shoff) || !elf.Field(wide ? 0x3A : 0x2E, 2, shentsize) ||
        !elf.Field(wide ? 0x3C : 0x30, 2, shnum) || !elf.Field(wide ? 0x3E : 0x32, 2, shstrndx))
        return std::nullopt;
    if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < std::uint64_t(wide ? 0x40 : 0x28))
        return std::nullopt;

    struct Section {
        std::uint64_t name = 0, type = 0, offset = 0, size = 0;
    };
    auto section = [&](std::uint64_t index, Section& s) {
        const std::uint64_t at = shoff + index * shentsize;
        return elf.Field(at, 4, s.name) && elf.Field(at + 4, 4, s.type) &&
               elf.Field(at + (wide ? 0x18 : 0x10), word, s.offset) &&
               elf.Field(at + (wide ? 0x20 : 0x14), word, s.size);
    };
    Section names;
    if (!section(shstrndx, names) || names.size > (std::uint64_t(1) << 24)) return std::nullopt;
    std::string nameTable(names.size, '\0');
    if (!elf.Bytes(names.offset, nameTable.data(), names.size)) return std::nullopt;

    constexpr std::uint64_t kNoBits = 8;  // a section that occupies no bytes in the file
    for (std::uint64_t i = 0; i < shnum; ++i) {
        Section s;
        if (!section(i, s)) return std::nullopt;
        if (s.name >= nameTable.size() || s.type == kNoBits) continue;
        const std::string_view name(nameTable.c_str() + s.name);
        if (name != wanted) continue;
        if (s.size > (std::uint64_t(1) << 24)) return std::nullopt;
        std::string bytes(s.size, '\0');
        if (!elf.Bytes(s.offset, bytes.data(), s.size)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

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
    for (int i = 0; i < 8; ++i) name[i] = digits[(both >> (28 - 4 * i)) & 0xF];
    return name;
}

VersionInfo VersionInfo::Parse(std::string_view block) {
    VersionInfo info;
    if (block.substr(0, kVersionMagic.size()) != kVersionMagic) return info;
    block.remove_prefix(kVersionMagic.size());

    auto next = [&](std::string_view& text) {
        const auto end = block.find('\0');
        if (end == std::string_view::npos) return false;  // a text cut off by the end
        text = block.substr(0, end);
        block.remove_prefix(end + 1);
        return true;
    };
    std::string_view name, value;
    while (next(name) && !name.empty() && next(value)) {
        if (name == "\\VarFileInfo\\Translation") {
            std::size_t at = 0;
            while (at < value.size()) {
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
    for (const auto& [key, value] : values_)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> VersionInfo::StringValue(VersionTranslation translation, std::string_view name) const {
    return Value("\\StringFileInfo\\" + TranslationBlockName(translation) + "\\" + std::string(name));
}

std::optional<std::string> ReadVersionBlock(const std::filesystem::path& programFile) {
    auto bytes = ElfSection(programFile, kVersionSection);
    if (!bytes || bytes->substr(0, kVersionMagic.size()) != kVersionMagic) return std::nullopt;
    return bytes;
}

std::optional<VersionInfo> ReadVersionInfo(const std::filesystem::path& programFile) {
    auto block = ReadVersionBlock(programFile);
    if (!block) return std::nullopt;
    return VersionInfo::Parse(*block);
}

}  // namespace platform
