// Texts between the system's 8-bit strings (the workstation's code page,
// Windows-1252) and the wide strings of the Win32 calls. Inside the platform layer only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace platform::win32 {

inline constexpr UINT kCodePage = 1252;

inline std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

inline std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(kCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kCodePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

// The system's error, as std::system_error carries it.
inline std::error_code LastError(DWORD error = GetLastError()) {
    return {static_cast<int>(error), std::system_category()};
}

}  // namespace platform::win32
