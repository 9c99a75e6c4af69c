/*
 * Two helpers that share no state: one steps from delimiter to delimiter to cut out a single
 * piece, the other maps each byte through a table rebuilt on every call.
 */
#include "shared/MFunStr.h"

#include <array>
#include <cstdint>

std::string Piece(std::string_view text, std::string_view delimiter, int number) {
    if (number < 1) return {};
    if (delimiter.empty()) return number == 1 ? std::string(text) : std::string();
    std::size_t start = 0;
    for (int k = 1; k < number; ++k) {
        std::size_t at = text.find(delimiter, start);
        if (at == std::string_view::npos) return {};
        start = at + delimiter.size();
    }
    // With "a^b^c", "^" and 2 the loop leaves start at 2 and stop is 3, giving "b"; the last piece
    // runs to the end of the text.
    std::size_t stop = text.find(delimiter, start);
    return std::string(text.substr(start, stop == std::string_view::npos ? text.npos : stop - start));
}

std::string Translate(std::string_view text, std::string_view fromChars, std::string_view toChars) {
    // One entry per byte: keep, drop, or the replacement; only the first
    // occurrence of a character in fromChars counts.
    constexpr std::int16_t kKeep = -1, kDrop = -2;
    std::array<std::int16_t, 256> map;
    map.fill(kKeep);
    for (std::size_t p = 0; p < fromChars.size(); ++p) {
        // The cast keeps bytes above 127 from becoming negative indexes.
        auto& entry = map[static_cast<unsigned char>(fromChars[p])];
        if (entry != kKeep) continue;
        // From "abc" to "xy", a becomes x, b becomes y and c is dropped.
        entry = p < toChars.size() ? static_cast<unsigned char>(toChars[p]) : kDrop;
    }
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        std::int16_t entry = map[static_cast<unsigned char>(c)];
        if (entry == kKeep) result.push_back(c);
        else if (entry != kDrop) result.push_back(static_cast<char>(entry));
    }
    return result;
}
