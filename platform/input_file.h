// A file opened for reading, for the readers that stream a whole file (the
// checksum, the line reader). Binary: bytes come as they are on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

class InputFile {
public:
    // Opens a host path for reading, shared with other readers: a regular file
    // only, never through a link at the path's end. Throws std::system_error
    // "Cannot open \"<file>\"" when it cannot be opened, is a link, a folder, a
    // FIFO, a device or anything else that is not a plain file.
    explicit InputFile(const std::filesystem::path& file);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size the file reports now.
    std::int64_t Size() const { return size_; }
    // The file will be read from start to end: read ahead.
    void ReadSequentially();

    // Up to `size` bytes at the current position; 0 at the end; -1 with `error` set
    // when the read failed.
    std::ptrdiff_t Read(char* buffer, std::size_t size, std::error_code& error);
    // The same at `offset`, leaving the position alone; safe from several threads at once.
    std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset, std::error_code& error) const;

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE
    std::int64_t size_ = 0;
};

}  // namespace platform
