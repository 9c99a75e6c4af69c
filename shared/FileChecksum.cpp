#include "shared/FileChecksum.h"

#if defined(TOLVANE_CRC_ZLIB)
#include <zlib.h>
#else
#include <isa-l/crc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/input_file.h"

namespace {

// Copying a chunk out of the page cache costs about as much as summing it, so a
// chunk that fits the core's own cache is summed while it is still there.
constexpr std::size_t kChunk = std::size_t{256} << 10;
// One core reads and sums at about half the speed it reads alone. A large file is
// cut into ranges that are read and summed at once, and their CRCs combined; a
// small one is not worth a thread.
constexpr std::int64_t kMinRange = std::int64_t{32} << 20;
constexpr int kMaxRanges = 4;

// a * b modulo the CRC polynomial, in the reflected bit order.
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// x^(8 * bytes) modulo the polynomial, by squaring.
std::uint32_t ShiftForBytes(std::int64_t bytes) {
    std::uint32_t result = 1u << 31;  // x^0
    std::uint32_t square = 1u << 23;  // x^8
    for (auto n = static_cast<std::uint64_t>(bytes); n; n >>= 1) {
        if (n & 1) result = MultiplyModP(square, result);
        square = MultiplyModP(square, square);
    }
    return result;
}

struct RangeSum {
    std::uint32_t crc = 0;
    std::int64_t bytes = 0;
    bool failed = false;  // a read failed, or the range ended before `to`
    std::exception_ptr error;
};

// Sums [from, to); the open-ended last range (to < 0) reads to the end of the file.
RangeSum SumRange(const PositionalReader& read, std::int64_t from, std::int64_t to) {
    RangeSum sum;
    try {
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        for (std::int64_t at = from; to < 0 || at < to;) {
            std::size_t want = to < 0 ? kChunk : static_cast<std::size_t>(std::min<std::int64_t>(kChunk, to - at));
            std::ptrdiff_t n = read(buffer.get(), want, at);
            if (n < 0 || (n == 0 && to >= 0)) {
                sum.failed = true;
                break;
            }
            if (n == 0) break;
            sum.crc = Crc32Update(sum.crc, buffer.get(), static_cast<std::size_t>(n));
            sum.bytes += n;
            at += n;
        }
    } catch (...) {
        sum.error = std::current_exception();
    }
    return sum;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
#if defined(TOLVANE_CRC_ZLIB)
    // Where ISA-L is not built (Windows): zlib's table-driven CRC-32, the same results.
    auto bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(size, std::size_t{1} << 30));
        crc = static_cast<std::uint32_t>(crc32(crc, bytes, n));
        bytes += n;
        size -= n;
    }
    return crc;
#else
    // ISA-L takes and returns the finished value, like zlib's crc32().
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
#endif
}

std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB) {
    return MultiplyModP(ShiftForBytes(lengthB), crcA) ^ crcB;
}

std::string ChecksumText(std::uint32_t checksum) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", checksum);
    return text;
}

FileChecksumResult ChecksumRanges(const PositionalReader& read, std::int64_t reportedSize) {
    const int ranges =
        static_cast<int>(std::clamp<std::int64_t>(reportedSize / kMinRange, 1, kMaxRanges));
    std::vector<RangeSum> sums(ranges);
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(ranges - 1));
    auto bounds = [&](int i) { return reportedSize / ranges * i; };
    for (int i = 1; i < ranges; ++i) {
        auto sumRange = [&, i] { sums[i] = SumRange(read, bounds(i), i + 1 < ranges ? bounds(i + 1) : -1); };
        try {
            helpers.emplace_back(sumRange);
        } catch (const std::exception&) {
            // No thread to be had (a thread limit, no memory for a stack): sum it here.
            sumRange();
        }
    }
    sums[0] = SumRange(read, 0, ranges > 1 ? bounds(1) : -1);
    for (std::thread& helper : helpers) helper.join();

    std::uint32_t crc = 0;
    std::int64_t total = 0;
    bool failed = false;
    for (const RangeSum& sum : sums) {
        if (sum.error) std::rethrow_exception(sum.error);
        failed = failed || sum.failed;
        crc = Crc32Combine(crc, sum.crc, sum.bytes);
        total += sum.bytes;
    }
    if (failed || total < reportedSize) return {0, reportedSize, 1};
    return {crc, total, 0};
}

FileChecksumResult FileChecksum(const std::filesystem::path& file) {
    platform::InputFile in(file);
    in.ReadSequentially();
    return ChecksumRanges(
        [&](char* buffer, std::size_t size, std::int64_t offset) -> std::ptrdiff_t {
            std::error_code error;
            return in.ReadAt(buffer, size, offset, error);
        },
        in.Size());
}
