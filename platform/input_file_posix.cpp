#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InputFile::InputFile(const std::filesystem::path& file) {
    const std::string what = "Cannot open \"" + file.string() + "\"";
    // Never through a link, which anyone who may write the folder can plant to
    // make us read a file of their choosing; never waiting on a FIFO for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), what);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::system_error(std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                                         : std::errc::invalid_argument),
                                what);
    }
    // A regular file never blocks; the flag goes so that reads are plain ones.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::int64_t>(st.st_size);
}

InputFile::~InputFile() { ::close(static_cast<int>(handle_)); }

void InputFile::ReadSequentially() { ::posix_fadvise(static_cast<int>(handle_), 0, 0, POSIX_FADV_SEQUENTIAL); }

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size, std::error_code& error) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error.assign(errno, std::generic_category());
        return -1;
    }
}

std::ptrdiff_t InputFile::ReadAt(char* buffer, std::size_t size, std::int64_t offset, std::error_code& error) const {
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(handle_), buffer, size, offset);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error.assign(errno, std::generic_category());
        return -1;
    }
}

}  // namespace platform
