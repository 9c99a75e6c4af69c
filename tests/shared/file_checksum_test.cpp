#include "shared/FileChecksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// Serves `bytes` in pieces of at most `step`, then fails if `failAfter` is reached.
ChunkReader StringReader(const std::string& bytes, std::size_t step, std::size_t failAfter = std::string::npos) {
    auto pos = std::make_shared<std::size_t>(0);
    return [&bytes, step, failAfter, pos](char* buffer, std::size_t size) -> std::ptrdiff_t {
        if (*pos >= failAfter) return -1;
        std::size_t n = std::min({size, step, bytes.size() - *pos});
        std::copy_n(bytes.data() + *pos, n, buffer);
        *pos += n;
        return static_cast<std::ptrdiff_t>(n);
    };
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

TEST(FileChecksum, ShortOrFailedReadIsAReadError) {
    std::string bytes = RandomBytes(5000, 3);
    struct Case {
        const char* name;
        std::int64_t reported;
        std::size_t failAfter;
    };
    const Case cases[] = {
        {"file reads shorter than its size", 8000, std::string::npos},
        {"read fails midway", 5000, 2048},
        {"read fails at once", 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileChecksumResult r = ChecksumChunks(StringReader(bytes, 1024, c.failAfter), c.reported);
        EXPECT_EQ(r.readError, 1);
        EXPECT_EQ(r.checksum, 0u);
        EXPECT_EQ(r.byteCount, c.reported);
    }
    // A file that reports no size but has content (as /proc files do) is read whole.
    FileChecksumResult r = ChecksumChunks(StringReader(bytes, 1000), 0);
    EXPECT_EQ(r.readError, 0);
    EXPECT_EQ(r.checksum, ZlibCrc(bytes));
    EXPECT_EQ(r.byteCount, 5000);
}

TEST(FileChecksum, MissingFileThrowsNamingIt) {
    testing_support::TempRoot root;
    auto missing = root.drive() / "NOFILE.DAT";
    try {
        FileChecksum(missing);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open \"" + missing.string() + "\": No such file or directory");
    }
    EXPECT_THROW(FileChecksum(root.drive()), std::system_error);
}

}  // namespace
