/*
 * Folds, capitalises, hashes and compares 8-bit texts through two 256-entry tables built at
 * compile time. Folding, hashing and comparing share the lower table, so texts that compare equal
 * also hash alike, and a pair changed in MakeTables reaches them all.
 */
#include "platform/textcase.h"

#include <array>

namespace platform {
namespace {

struct Tables {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
};

constexpr Tables MakeTables() {
    Tables t;
    for (int c = 0; c < 256; ++c) t.lower[c] = t.upper[c] = static_cast<unsigned char>(c);
    // Enters a letter in both directions; bytes without a pair keep the identity set above. Thus
    // 0xC4 folds to 0xE4 and 0xE4 capitalises to 0xC4.
    auto pair = [&t](int capital, int small) {
        t.lower[capital] = static_cast<unsigned char>(small);
        t.upper[small] = static_cast<unsigned char>(capital);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) pair(c, c + 0x20);  // not the multiplication sign (nor 0xF7, division)
    pair(0x8A, 0x9A);  // S caron
    pair(0x8C, 0x9C);  // OE
    pair(0x8E, 0x9E);  // Z caron
    pair(0x9F, 0xFF);  // Y diaeresis
    return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    // Where char is signed, 0xC4 would be a negative index without the cast.
    for (char& c : folded) c = static_cast<char>(kTables.lower[static_cast<unsigned char>(c)]);
    return folded;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(kTables.upper[static_cast<unsigned char>(c)]);
    return upper;
}

std::uint64_t HashFolded(std::string_view text) {
    // FNV-1a over the folded bytes.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : text) {
        hash ^= kTables.lower[static_cast<unsigned char>(c)];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = kTables.lower[static_cast<unsigned char>(a[i])];
        const unsigned char y = kTables.lower[static_cast<unsigned char>(b[i])];
        // Compared as unsigned bytes, so accented letters sort after 'z'.
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal beginning the shorter text comes first: "AB" before "abc".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
