#include "shared/LineReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

LineReader::LineReader(const std::filesystem::path& file, std::size_t chunkSize)
    : name_(file.string()), buffer_(std::max<std::size_t>(chunkSize, 1)) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "Cannot open \"" + name_ + "\"");
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    read_ = [fd = fd_](char* buffer, std::size_t size) -> std::ptrdiff_t {
        for (;;) {
            ssize_t n = ::read(fd, buffer, size);
            if (n >= 0 || errno != EINTR) return n;
        }
    };
}

LineReader::LineReader(ChunkReader read, std::size_t chunkSize)
    : read_(std::move(read)), name_("the file"), buffer_(std::max<std::size_t>(chunkSize, 1)) {}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Fill() {
    if (eof_) return false;
    errno = 0;
    std::ptrdiff_t n = read_(buffer_.data(), buffer_.size());
    if (n < 0) {
        int error = errno ? errno : EIO;
        eof_ = true;
        throw std::system_error(error, std::generic_category(), "Cannot read \"" + name_ + "\"");
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

bool LineReader::Next(std::string& line) {
    line.clear();
    bool started = false;
    for (;;) {
        if (pos_ == end_ && !Fill()) return started;
        if (pendingCr_) {
            // The LF of a CRLF whose CR ended the previous line, maybe in the previous chunk.
            pendingCr_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* begin = buffer_.data() + pos_;
        const char* stop = buffer_.data() + end_;
        const char* p = begin;
        while (p != stop && *p != '\r' && *p != '\n' && *p != '\0') ++p;
        if (p != begin) {
            line.append(begin, p);
            started = true;
        }
        pos_ = static_cast<std::size_t>(p - buffer_.data());
        if (p == stop) continue;
        if (*p == '\0') {
            // Nothing after a NUL is read; what came before it is the last line.
            eof_ = true;
            pos_ = end_;
            return started;
        }
        pendingCr_ = *p == '\r';
        ++pos_;
        return true;
    }
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    LineReader reader(file);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    return lines;
}
