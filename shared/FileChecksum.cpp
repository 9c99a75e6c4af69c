#include "shared/FileChecksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/crc.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
    // ISA-L takes and returns the finished value, like zlib's crc32().
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

std::string ChecksumText(std::uint32_t checksum) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", checksum);
    return text;
}

FileChecksumResult ChecksumChunks(const ChunkReader& read, std::int64_t reportedSize) {
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint32_t crc = 0;
    std::int64_t total = 0;
    for (;;) {
        std::ptrdiff_t n = read(buffer.get(), kChunk);
        if (n < 0) return {0, reportedSize, 1};
        if (n == 0) break;
        crc = Crc32Update(crc, buffer.get(), static_cast<std::size_t>(n));
        total += n;
    }
    if (total < reportedSize) return {0, reportedSize, 1};
    return {crc, total, 0};
}

FileChecksumResult FileChecksum(const std::filesystem::path& file) {
    FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open \"" + file.string() + "\"");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open \"" + file.string() + "\"");
    if (S_ISDIR(st.st_mode))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                "Cannot open \"" + file.string() + "\"");
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return ChecksumChunks(
        [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
            for (;;) {
                ssize_t n = ::read(fd.get(), buffer, size);
                if (n >= 0 || errno != EINTR) return n;
            }
        },
        static_cast<std::int64_t>(st.st_size));
}
