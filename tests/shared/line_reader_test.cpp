/*
 * Feeds LineReader from strings in memory, cut into reads of chosen sizes, and checks the lines
 * that come out, then runs ReadLines and FileChecksum against real names under a temporary root.
 * ReadAll is the path for the in-memory cases: a callback hands out the bytes piece by piece until
 * it returns 0, and one of the two Next overloads collects the lines. The failure test supplies
 * its own callback, since it needs a read that returns -1.
 */
#include "shared/LineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempRoot.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using Lines = std::vector<std::string>;

// Reads through the copying Next, or through the one that hands out views.
Lines ReadAll(const std::string& bytes, std::size_t chunk, bool views = false) {
    // Captured by reference, so the position carries over from one read to the next.
    std::size_t pos = 0;
    LineReader reader(
        [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
            // With 10 bytes and requests of 4, the reads return 4, 4, 2 and then 0, which tells
            // the reader that the input is over.
            std::size_t n = std::min(size, bytes.size() - pos);
            std::copy_n(bytes.data() + pos, n, buffer);
            pos += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        chunk);
    Lines lines;
    if (views) {
        // A view owns no characters, so each one is copied into a string before Next runs again.
        std::string_view view;
        while (reader.Next(view)) lines.emplace_back(view);
        return lines;
    }
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    return lines;
}

TEST(LineReader, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    // In the mixed case, CR LF ends "a", the next LF ends an empty line, CR ends "b", and "c"
    // counts without an end. The texts with a NUL pass their length, because a string built from a
    // bare literal would stop there.
    const Case cases[] = {
        {"empty file", "", {}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"CRLF", "a\r\nb\r\n", {"a", "b"}},
        {"no final end", "a\nb", {"a", "b"}},
        {"mixed", "a\r\n\nb\rc", {"a", "", "b", "c"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"only an end", "\r\n", {""}},
        {"blank lines", "\n\n", {"", ""}},
        {"nothing trimmed", "  a \t\n b ", {"  a \t", " b "}},
        {"stops at NUL", std::string("a\nb\0c\nd\n", 8), {"a", "b"}},
        {"NUL after an end", std::string("a\n\0b\n", 5), {"a"}},
        {"NUL first", std::string("\0a\n", 3), {}},
        {"high bytes", "\xff\x80^\x01\n", {"\xff\x80^\x01"}},
    };
    for (const Case& c : cases) {
        // A chunk of 1 puts CR and LF into separate reads; 2 and 3 move the cut to other places.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, LineReader::kDefaultChunk}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(chunk);
            EXPECT_EQ(ReadAll(c.bytes, chunk), c.expected);
            EXPECT_EQ(ReadAll(c.bytes, chunk, true), c.expected);
        }
    }
}

TEST(LineReader, CrLfSplitByAChunkBoundaryIsOneEnd) {
    // Chunk of 4: "abc\r" | "\ndef" | "\r\n"
    EXPECT_EQ(ReadAll("abc\r\ndef\r\n", 4), (Lines{"abc", "def"}));
    // A line longer than a chunk is joined whole.
    std::string longLine(10'000, 'x');
    // The first line takes 1,428 full reads of 7 bytes (9,996) and 4 bytes of the next.
    EXPECT_EQ(ReadAll(longLine + "\r\n" + longLine, 7), (Lines{longLine, longLine}));
    // The reads are "ab\r\n", "cdef", "gh\ni" and "j", so two of the views cover text from two
    // reads.
    EXPECT_EQ(ReadAll("ab\r\ncdefgh\nij", 4, true), (Lines{"ab", "cdefgh", "ij"}));
}

TEST(LineReader, ReadFailureThrows) {
    int calls = 0;
    LineReader reader(
        [&](char* buffer, std::size_t) -> std::ptrdiff_t {
            if (calls++ > 0) {
                errno = EIO;
                return -1;
            }
            // The copy ignores the size offered, so the chunk of 16 given below must stay at least
            // 9.
            std::copy_n("first\nsec", 9, buffer);
            return 9;
        },
        16);
    std::string line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "first");
    // "sec" is still waiting for its end when the second read fails: the error must come out, not
    // "sec" as a last line.
    EXPECT_THROW(reader.Next(line), std::system_error);
}

TEST(ReadLines, ReadsAFileAndNamesAMissingOne) {
    testing_support::TempRoot root;
    auto file = root.writeDriveFile("INVCRC.dat", "one\r\nCRC^INVOICE.DAT^00000000^00000000\r\n");
    EXPECT_EQ(ReadLines(file), (Lines{"one", "CRC^INVOICE.DAT^00000000^00000000"}));
    auto missing = root.drive() / "NONE.DAT";
    try {
        ReadLines(missing);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        // The system's own words for the reason: each system words it its own way.
        EXPECT_EQ(std::string(e.what()), "Cannot open \"" + missing.string() + "\": " + e.code().message());
        // Comparing with std::errc goes by the portable condition, so each system's own error
        // number can match.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

#ifndef _WIN32  // links and FIFOs of POSIX
// Files are read as what they are at their names: never through a link at the
// end of the path, never from a FIFO, which would wait for a writer for ever.
TEST(ReadLines, ALinkOrAFifoIsNotOpened) {
    testing_support::TempRoot root;
    const auto file = root.writeDriveFile("REAL.DAT", "one\r\n");
    const auto link = root.drive() / "LINK.DAT";
    // The target exists and is readable, so a refusal can only come from the link itself.
    std::filesystem::create_symlink(file, link);
    const auto fifo = root.drive() / "FIFO.DAT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::filesystem::path file;
        std::errc error;
    } cases[] = {{link, std::errc::too_many_symbolic_link_levels}, {fifo, std::errc::invalid_argument}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        // The unary plus turns each lambda into a plain function pointer; without it the two would
        // have different types and could not share the list.
        for (auto read : {+[](const std::filesystem::path& f) { ReadLines(f); },
                          +[](const std::filesystem::path& f) { FileChecksum(f); }}) {
            try {
                read(c.file);
                ADD_FAILURE() << "opened";
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), c.error);
            }
        }
    }
}
#endif

}  // namespace
