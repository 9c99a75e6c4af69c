// The workstation's code page (Windows-1252) against Unicode. Texts are 8-bit
// strings in that code page everywhere in the system; wherever one meets a wide
// string (a window, a box, a Win32 call) it goes through here, so that a byte
// shows as the same character on every side and comes back as the same byte.
//
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the control characters of the same number, as Windows maps them, so
// every byte goes out and back unchanged. A character the code page lacks (typed,
// or pasted, into a window) becomes "?", as Windows makes it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The character a byte stands for.
char16_t FromCodePage(unsigned char byte);
// The byte for a character; '?' when the code page lacks it.
unsigned char ToCodePage(char32_t character);

// Whole texts. A character beyond the 16-bit range, written as a surrogate pair,
// is one character: one "?". A surrogate without its partner is one "?" too.
std::u16string WideText(std::string_view text);
std::string NarrowText(std::u16string_view text);

}  // namespace platform
