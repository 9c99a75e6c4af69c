#include "platform/input_file.h"
#include "platform/win32_text.h"

#include <algorithm>

namespace platform {
namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30)); }

}  // namespace

// Shared with other readers, not with writers: a file being written is not read.
InputFile::InputFile(const std::filesystem::path& file) {
    const std::string what = "Cannot open \"" + file.string() + "\"";
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), what);
    // The link itself, never what it points to; it is then refused below.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::system_error(win32::LastError(), what);
    handle_ = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(h);
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), what);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const std::error_code error = win32::LastError();
        CloseHandle(h);
        throw std::system_error(error, what);
    }
    size_ = size.QuadPart;
}

InputFile::~InputFile() { CloseHandle(Handle(handle_)); }

// The system reads ahead on its own for a file read from start to end.
void InputFile::ReadSequentially() {}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size, std::error_code& error) {
    DWORD n = 0;
    if (!ReadFile(Handle(handle_), buffer, Chunk(size), &n, nullptr)) {
        error = win32::LastError();
        return -1;
    }
    return n;
}

std::ptrdiff_t InputFile::ReadAt(char* buffer, std::size_t size, std::int64_t offset, std::error_code& error) const {
    // A read at an offset of its own: the handle is synchronous, so it moves the
    // file pointer but does not depend on it; every caller names its offset.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(Handle(handle_), buffer, Chunk(size), &n, &at)) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_HANDLE_EOF) return 0;
        error = win32::LastError(failure);
        return -1;
    }
    return n;
}

}  // namespace platform
