/*
 * Converts between bytes and UTF-16 units, with one table for 0x80 to 0x9F and identity elsewhere.
 * The text functions go through the single-character ones, so both directions share that table;
 * narrowing may shorten a text, widening never does.
 */
#include "platform/codepage.h"

#include <array>

namespace platform {
namespace {

// 0x80 to 0x9F; the rest of the code page is Latin-1, byte for character.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

bool HighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool LowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char16_t FromCodePage(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : char16_t(byte);
}

unsigned char ToCodePage(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<unsigned char>(character);
    // Looks the table up by value: 0x20AC sits at index 0 and gives 0x80. U+0081 is at index 1 and
    // returns as 0x81, but U+0080 has no slot and ends as '?'.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == character) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

std::u16string WideText(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = FromCodePage(static_cast<unsigned char>(text[i]));
    return wide;
}

std::string NarrowText(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (HighSurrogate(c) && i + 1 < text.size() && LowSurrogate(text[i + 1])) ++i;
        if (HighSurrogate(c) || LowSurrogate(c)) {
            narrow.push_back('?');
            continue;
        }
        narrow.push_back(static_cast<char>(ToCodePage(c)));
    }
    return narrow;
}

}  // namespace platform
