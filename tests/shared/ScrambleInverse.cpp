/*
 * Undoes a scramble: the first and last characters tell which two rows were used, and the text
 * between them is mapped back with the rows swapped.
 */
#include "ScrambleInverse.h"

#include "shared/Hash.h"

namespace shared_testing {

std::string Unscramble(const ScrambleTable& table, std::string_view scrambled) {
    if (scrambled.size() < 2) return "<bad markers>";
    // Markers 32 to 51 stand for rows 0 to 19.
    int x = scrambled.front() - 32;
    int y = scrambled.back() - 32;
    if (x < 0 || x >= kScramblePadRows || y < 0 || y >= kScramblePadRows) return "<bad markers>";
    const auto& back = table.Map(y, x);
    std::string text;
    text.reserve(scrambled.size() - 2);
    for (std::size_t i = 1; i + 1 < scrambled.size(); ++i)
        text.push_back(static_cast<char>(back[static_cast<unsigned char>(scrambled[i])]));
    return text;
}

}  // namespace shared_testing
