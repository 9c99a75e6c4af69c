// Reads a file as lines, the way every file of this system is read as lines:
// a line ends at CR, at LF, or at CR directly followed by LF; a last line without an
// end still counts; an end at the very end of the file adds no empty line; reading
// stops at the first NUL byte; nothing is trimmed.
//
// The file is streamed in chunks, so only the current line is held in memory.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/input_file.h"
#include "shared/FileChecksum.h"

class LineReader {
public:
    static constexpr std::size_t kDefaultChunk = std::size_t{1} << 20;

    // Opens a host path. Throws std::system_error, naming the file, when it cannot be opened.
    explicit LineReader(const std::filesystem::path& file, std::size_t chunkSize = kDefaultChunk);
    // Reads through any reader (tests use this to place chunk boundaries and faults).
    explicit LineReader(ChunkReader read, std::size_t chunkSize = kDefaultChunk);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line into `line`; false when there are no more.
    // Throws std::system_error when the file cannot be read.
    bool Next(std::string& line);
    // The same without a copy: `line` stays valid until the next call.
    bool Next(std::string_view& line);

private:
    bool Fill();
    // The first CR, LF or NUL at or after `from` in the chunk, or its end.
    const char* NextEnd(std::size_t from);

    static constexpr std::array<char, 3> kEndBytes = {'\r', '\n', '\0'};

    ChunkReader read_;
    std::string name_;  // for messages
    std::unique_ptr<platform::InputFile> file_;
    std::error_code error_;  // why the last read of file_ failed
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;      // the reader is exhausted or a NUL was met
    bool pendingCr_ = false; // the last line ended at a CR; skip one LF that follows
    std::string carry_;     // a line that runs over the end of a chunk
    std::array<std::ptrdiff_t, 3> found_{-1, -1, -1};  // where each of kEndBytes was found; -1: not searched
};

// All lines of a host path.
std::vector<std::string> ReadLines(const std::filesystem::path& file);
