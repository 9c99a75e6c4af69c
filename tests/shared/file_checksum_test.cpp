#include "shared/FileChecksum.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "support/TempRoot.h"

namespace {

std::uint32_t ZlibCrc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// A file of `size` bytes whose byte at offset o is a function of o, read with
// pread semantics; reads at or past `failAt` fail, reads past `size` find the end.
PositionalReader VirtualFile(std::int64_t size, std::int64_t failAt = -1) {
    return [size, failAt](char* buffer, std::size_t want, std::int64_t offset) -> std::ptrdiff_t {
        if (failAt >= 0 && offset + static_cast<std::int64_t>(want) > failAt) return -1;
        std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(want), std::max<std::int64_t>(0, size - offset));
        for (std::int64_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(((offset + i) * 2654435761u) >> 11);
        return static_cast<std::ptrdiff_t>(n);
    };
}

std::uint32_t ZlibCrcOf(const PositionalReader& read, std::int64_t size) {
    std::string chunk(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (std::int64_t at = 0; at < size;) {
        std::ptrdiff_t n = read(chunk.data(), chunk.size(), at);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

TEST(FileChecksum, IeeeCheckValue) {
    testing_support::TempRoot root;
    auto file = root.writeDriveFile("CHECK.DAT", "123456789");
    FileChecksumResult r = FileChecksum(file);
    EXPECT_EQ(ChecksumText(r.checksum), "CBF43926");
    EXPECT_EQ(r.byteCount, 9);
    EXPECT_EQ(r.readError, 0);
}

TEST(FileChecksum, EmptyFile) {
    testing_support::TempRoot root;
    FileChecksumResult r = FileChecksum(root.writeDriveFile("EMPTY.DAT", ""));
    EXPECT_EQ(r.checksum, 0u);
    EXPECT_EQ(ChecksumText(r.checksum), "00000000");
    EXPECT_EQ(r.byteCount, 0);
    EXPECT_EQ(r.readError, 0);
}

TEST(FileChecksum, AgreesWithZlibAcrossChunkBoundaries) {
    testing_support::TempRoot root;
    const std::size_t mib = std::size_t{1} << 20;
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{15}, std::size_t{16},
                             std::size_t{63}, std::size_t{64}, std::size_t{255}, std::size_t{4096},
                             std::size_t{65537}, mib - 1, mib, mib + 1, 3 * mib + 17}) {
        SCOPED_TRACE(size);
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        FileChecksumResult r = FileChecksum(root.writeDriveFile("DATA.BIN", bytes));
        EXPECT_EQ(r.checksum, ZlibCrc(bytes));
        EXPECT_EQ(r.byteCount, static_cast<std::int64_t>(size));
        EXPECT_EQ(r.readError, 0);
        // Any single changed byte changes it.
        bytes[size / 2] ^= 0x01;
        EXPECT_NE(FileChecksum(root.writeDriveFile("DATA.BIN", bytes)).checksum, r.checksum);
    }
}

TEST(FileChecksum, UpdateChainsLikeZlib) {
    std::string bytes = RandomBytes(10'000, 7);
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 333)
        crc = Crc32Update(crc, bytes.data() + at, std::min<std::size_t>(333, bytes.size() - at));
    EXPECT_EQ(crc, ZlibCrc(bytes));
    EXPECT_EQ(ChecksumText(0xABCDEFu), "00ABCDEF");
}

TEST(FileChecksum, LargeFilesSummedInRangesAgreeWithZlib) {
    // Sizes that give one, two and four ranges, with uneven ends.
    for (std::int64_t size : {std::int64_t{5'000}, (std::int64_t{64} << 20) + 3, (std::int64_t{128} << 20) + 12345}) {
        SCOPED_TRACE(size);
        FileChecksumResult r = ChecksumRanges(VirtualFile(size), size);
        EXPECT_EQ(r.checksum, ZlibCrcOf(VirtualFile(size), size));
        EXPECT_EQ(r.byteCount, size);
        EXPECT_EQ(r.readError, 0);
    }
}

#ifndef _WIN32  // a user and a thread limit of POSIX
// Run in a child: allows this user no more processes or threads (root first
// becomes nobody, whom the limit binds), and exits 0 when the checksum still
// comes out right.
[[noreturn]] void SumWithNoThreadsAllowed(std::int64_t size, std::uint32_t expected) {
    if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(3);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(4);
    FileChecksumResult r = ChecksumRanges(VirtualFile(size), size);
    std::_Exit(r.readError == 0 && r.checksum == expected ? 0 : 1);
}

TEST(FileChecksum, SumsAloneWhenNoHelperThreadCanStart) {
    // As on a machine at its thread limit: the ranges are summed on the calling thread.
    const std::int64_t size = (std::int64_t{128} << 20) + 5;
    const std::uint32_t expected = ZlibCrcOf(VirtualFile(size), size);
    EXPECT_EXIT(SumWithNoThreadsAllowed(size, expected), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(FileChecksum, CombineAgreesWithZlib) {
    std::string a = RandomBytes(1000, 1), b = RandomBytes(777, 2);
    for (const std::string& second : {b, std::string()}) {
        EXPECT_EQ(Crc32Combine(ZlibCrc(a), ZlibCrc(second), static_cast<std::int64_t>(second.size())),
                  ZlibCrc(a + second));
    }
    EXPECT_EQ(Crc32Combine(0, ZlibCrc(b), static_cast<std::int64_t>(b.size())), ZlibCrc(b));
}

TEST(FileChecksum, ShortOrFailedReadIsAReadError) {
    const std::int64_t mib = std::int64_t{1} << 20;
    struct Case {
        const char* name;
        std::int64_t actual;    // bytes the file holds
        std::int64_t reported;  // the size it reports
        std::int64_t failAt;
    };
    const Case cases[] = {
        {"small file reads shorter than its size", 5000, 8000, -1},
        {"small file read fails", 5000, 5000, 2048},
        {"large file reads shorter than its size", 100 * mib, 130 * mib, -1},
        {"large file read fails in a middle range", 130 * mib, 130 * mib, 70 * mib},
        {"large file read fails at once", 130 * mib, 130 * mib, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileChecksumResult r = ChecksumRanges(VirtualFile(c.actual, c.failAt), c.reported);
        EXPECT_EQ(r.readError, 1);
        EXPECT_EQ(r.checksum, 0u);
        EXPECT_EQ(r.byteCount, c.reported);
    }
    // A file that reports no size but has content (as /proc files do) is read whole,
    // and so is one that grew after its size was taken.
    for (std::int64_t reported : {std::int64_t{0}, std::int64_t{4000}}) {
        FileChecksumResult r = ChecksumRanges(VirtualFile(5000), reported);
        EXPECT_EQ(r.readError, 0);
        EXPECT_EQ(r.checksum, ZlibCrcOf(VirtualFile(5000), 5000));
        EXPECT_EQ(r.byteCount, 5000);
    }
}

TEST(FileChecksum, MissingFileThrowsNamingIt) {
    testing_support::TempRoot root;
    auto missing = root.drive() / "NOFILE.DAT";
    try {
        FileChecksum(missing);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        // The system's own words for the reason: each system words it its own way.
        EXPECT_EQ(std::string(e.what()), "Cannot open \"" + missing.string() + "\": " + e.code().message());
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_THROW(FileChecksum(root.drive()), std::system_error);
}

}  // namespace
