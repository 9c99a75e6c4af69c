// Writes small ELF files with one named section, so the version reader can be
// tried on any block, in either word size and byte order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace elf_fixture {

inline void Put(std::string& out, std::size_t at, std::uint64_t value, int width, bool big) {
    for (int i = 0; i < width; ++i) {
        const int shift = big ? 8 * (width - 1 - i) : 8 * i;
        out[at + i] = char((value >> shift) & 0xFF);
    }
}

// Layout: header, the section's bytes, the name table, then three section headers
// (the null one, ours, the name table).
inline std::string ElfWithSection(std::string_view name, std::string_view bytes, bool wide = true,
                                  bool big = false) {
    const std::size_t header = wide ? 64 : 52;
    const std::size_t entry = wide ? 64 : 40;
    const std::string names = std::string("\0", 1) + std::string(name) + '\0' + ".shstrtab" + '\0';
    const std::size_t dataAt = header;
    const std::size_t namesAt = dataAt + bytes.size();
    const std::size_t tableAt = namesAt + names.size();
    std::string out(tableAt + 3 * entry, '\0');
    out.replace(0, 4, "\x7f" "ELF");
    out[4] = wide ? 2 : 1;
    out[5] = big ? 2 : 1;
    out[6] = 1;
    const int word = wide ? 8 : 4;
    Put(out, wide ? 0x28 : 0x20, tableAt, word, big);
    Put(out, wide ? 0x3A : 0x2E, entry, 2, big);
    Put(out, wide ? 0x3C : 0x30, 3, 2, big);
    Put(out, wide ? 0x3E : 0x32, 2, 2, big);
    out.replace(dataAt, bytes.size(), bytes);
    out.replace(namesAt, names.size(), names);
    auto section = [&](int index, std::uint64_t nameAt, std::uint64_t type, std::uint64_t offset, std::uint64_t size) {
        const std::size_t at = tableAt + index * entry;
        Put(out, at, nameAt, 4, big);
        Put(out, at + 4, type, 4, big);
        Put(out, at + (wide ? 0x18 : 0x10), offset, word, big);
        Put(out, at + (wide ? 0x20 : 0x14), size, word, big);
    };
    section(1, 1, 1, dataAt, bytes.size());
    section(2, 1 + name.size() + 1, 3, namesAt, names.size());
    return out;
}

inline void Write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A block in the stored form from its name and value texts.
inline std::string Block(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    std::string block("TVI1\0", 5);
    for (const auto& [key, value] : entries) {
        block.append(key).push_back('\0');
        block.append(value).push_back('\0');
    }
    block.push_back('\0');
    return block;
}

}  // namespace elf_fixture
