/*
 * Finds the version section in an ELF file on disk and returns its bytes. ElfSection goes from the
 * identification bytes to the header, from there to the section table and the section names, and
 * last to the wanted section's contents. The identification must come first, since it settles the
 * field widths and byte order that later reads through ElfFile depend on. A read that fails along
 * the way ends the search with nullopt.
 */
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
        // tellg() gives -1 on failure, which becomes size 0 here instead of a huge unsigned
        // number.
        size_ = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in_.tellg()));
    }

    bool Bytes(std::uint64_t offset, void* into, std::uint64_t count) {
        // Compared by subtraction because offset + count, both possibly taken from the file, could
        // wrap around. The test before it keeps size_ - offset from going below zero.
        if (!in_ || offset > size_ || count > size_ - offset) return false;
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        return bool(in_);
    }

    // An unsigned field of `width` bytes at `offset`.
    bool Field(std::uint64_t offset, int width, std::uint64_t& value) {
        // Room for the widest field, so `width` may be at most 8.
        unsigned char raw[8];
        if (!Bytes(offset, raw, std::uint64_t(width))) return false;
        value = 0;
        for (int i = 0; i < width; ++i) {
            // The most significant byte is taken first in either order: little-endian bytes 34 12
            // are read as 12, then 34, giving 0x1234.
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
    // Byte 4 is the class, 1 for 32-bit and 2 for 64-bit; byte 5 is the byte order, 1 for
    // little-endian and 2 for big-endian.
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
    // The smallest entry allowed is the section header of the file's class, 64 or 40 bytes. Larger
    // ones work too, as the entry size is used as the stride.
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
    // The size comes from the file, so it is held to 16 MiB before memory is set aside for it.
    if (!section(shstrndx, names) || names.size > (std::uint64_t(1) << 24)) return std::nullopt;
    std::string nameTable(names.size, '\0');
    if (!elf.Bytes(names.offset, nameTable.data(), names.size)) return std::nullopt;

    constexpr std::uint64_t kNoBits = 8;  // a section that occupies no bytes in the file
    for (std::uint64_t i = 0; i < shnum; ++i) {
        Section s;
        if (!section(i, s)) return std::nullopt;
        if (s.name >= nameTable.size() || s.type == kNoBits) continue;
        // A section's name is an offset into the name table. The string's own closing NUL ends a
        // name that the table leaves open.
        const std::string_view name(nameTable.c_str() + s.name);
        if (name != wanted) continue;
        // The first section of that name decides: if it is too large or cannot be read, no later
        // one is tried.
        if (s.size > (std::uint64_t(1) << 24)) return std::nullopt;
        std::string bytes(s.size, '\0');
        if (!elf.Bytes(s.offset, bytes.data(), s.size)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadVersionBlock(const std::filesystem::path& programFile) {
    auto bytes = ElfSection(programFile, kVersionSection);
    // A section shorter than the magic fails here as well, since substr then gives fewer bytes.
    if (!bytes || bytes->substr(0, kVersionMagic.size()) != kVersionMagic) return std::nullopt;
    return bytes;
}

}  // namespace platform
