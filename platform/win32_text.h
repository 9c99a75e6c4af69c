// Texts between the system's 8-bit strings (the workstation's code page,
// Windows-1252) and the wide strings of the Win32 calls. Inside the platform layer only.
#pragma once

#include "platform/codepage.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace platform::win32 {

// The same table as every other side (platform/codepage.h), so a byte means one
// character whichever way it goes. Unlike the system's own conversion this makes
// no best-fit guesses: a character the code page lacks is "?", which no file name
// may hold, rather than a look-alike that may name another file.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(std::string_view text) {
    const std::u16string wide = WideText(text);
    return {wide.begin(), wide.end()};
}

inline std::string Narrow(std::wstring_view wide) {
    return NarrowText(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// The system's error, as std::system_error carries it.
inline std::error_code LastError(DWORD error = GetLastError()) {
    return {static_cast<int>(error), std::system_category()};
}

}  // namespace platform::win32
