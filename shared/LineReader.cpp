#include "shared/LineReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

LineReader::LineReader(const std::filesystem::path& file, std::size_t chunkSize)
    : name_(file.string()), buffer_(std::max<std::size_t>(chunkSize, 1)) {
    file_ = std::make_unique<platform::InputFile>(file);
    file_->ReadSequentially();
    read_ = [in = file_.get(), this](char* buffer, std::size_t size) { return in->Read(buffer, size, error_); };
}

LineReader::LineReader(ChunkReader read, std::size_t chunkSize)
    : read_(std::move(read)), name_("the file"), buffer_(std::max<std::size_t>(chunkSize, 1)) {}

LineReader::~LineReader() = default;

bool LineReader::Fill() {
    if (eof_) return false;
    error_.clear();
    std::ptrdiff_t n = read_(buffer_.data(), buffer_.size());
    if (n < 0) {
        eof_ = true;
        const std::error_code error = error_ ? error_ : std::make_error_code(std::errc::io_error);
        throw std::system_error(error, "Cannot read \"" + name_ + "\"");
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    found_.fill(-1);
    return true;
}

const char* LineReader::NextEnd(std::size_t from) {
    // Each kind of byte is searched for with memchr, and where it was found is kept
    // until the reader passes it, so a chunk is scanned about once for each kind
    // however its lines end (CR-only lines never rescan the chunk for an LF).
    const char* at = buffer_.data() + from;
    const char* end = buffer_.data() + end_;
    const char* best = end;
    for (std::size_t k = 0; k < kEndBytes.size(); ++k) {
        if (found_[k] < static_cast<std::ptrdiff_t>(from)) {
            const void* hit = std::memchr(at, kEndBytes[k], end_ - from);
            found_[k] = hit ? static_cast<const char*>(hit) - buffer_.data() : static_cast<std::ptrdiff_t>(end_);
        }
        best = std::min<const char*>(best, buffer_.data() + found_[k]);
    }
    return best;
}

bool LineReader::Next(std::string& line) {
    std::string_view view;
    bool more = Next(view);
    line.assign(view);
    return more;
}

bool LineReader::Next(std::string_view& line) {
    carry_.clear();
    bool started = false;
    bool carried = false;
    auto finish = [&](const char* begin, const char* p) {
        if (carried) {
            carry_.append(begin, p);
            line = carry_;
        } else {
            line = std::string_view(begin, static_cast<std::size_t>(p - begin));
        }
    };
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            line = carry_;
            return started;
        }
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
        const char* p = NextEnd(pos_);
        started = started || p != begin;
        pos_ = static_cast<std::size_t>(p - buffer_.data());
        if (p == stop) {
            // The chunk is about to be refilled: keep what the line has so far.
            carry_.append(begin, p);
            carried = true;
            continue;
        }
        finish(begin, p);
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
