#include "AccessCodeFile_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

std::string ReadOwnersFile(const std::string& path, const std::string& named) {
    // Not blocking: a FIFO in its place would wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("cannot open " + named + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Asked of the file opened, so it cannot be swapped between the check and the read.
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error("cannot read " + named + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw std::runtime_error(named + " is not a regular file");
    // Another user's file holds codes that user chose, not the caller's.
    if (st.st_uid != ::geteuid())
        throw std::runtime_error(named + " belongs to another user; only a file of your own is read");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw std::runtime_error(named + " may be read or changed by others than its owner (mode " + mode +
                                 "); make it its owner's alone: chmod 600 \"" + path + "\"");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::string text(kMostCodeFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Wipe(text);
            throw std::runtime_error("cannot read " + named + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMostCodeFileBytes) {
        Wipe(text);
        throw std::runtime_error(named + " is too large to hold two codes");
    }
    text.resize(got);
    return text;
}
