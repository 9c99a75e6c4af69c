// The CRC-32 of a whole file: IEEE 802.3 (as zlib, PNG and ZIP), reflected,
// polynomial 0xEDB88320, initial value and final complement 0xFFFFFFFF.
//
// The file is streamed in chunks, so memory stays flat however large it is; a large
// file is summed in a few ranges at once (see FileChecksum.cpp for why).
// When fewer bytes can be read than the file's size, readError is 1, checksum 0 and
// byteCount the file's size; a file that cannot be opened throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct FileChecksumResult {
    std::uint32_t checksum;
    std::int64_t byteCount;
    std::uint16_t readError;  // 0 or 1
};

// `file` is a host path (map drive names with platform::DrivePath first).
// Throws std::system_error, naming the file, when it is missing or cannot be opened.
FileChecksumResult FileChecksum(const std::filesystem::path& file);

// The checksum as every caller shows it: 8 upper-case hex digits, zero-padded.
std::string ChecksumText(std::uint32_t checksum);

// Continues a CRC-32: Crc32Update(0, data, n) is the CRC-32 of data, and
// Crc32Update(Crc32Update(0, a, n), b, m) that of a followed by b.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// The CRC-32 of a followed by b, from crcA, crcB and the length of b (as zlib's crc32_combine).
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB);

// Fills `buffer` with up to `size` bytes; returns how many, 0 at the end, or a
// negative number when the read failed.
using ChunkReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
// The same at a given offset (as pread); it may be called from several threads at once.
using PositionalReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size, std::int64_t offset)>;

// The rule of FileChecksum over any reader, given the size the file reports: reads
// to the end; a failed read, or fewer bytes than `reportedSize`, is a read error.
FileChecksumResult ChecksumRanges(const PositionalReader& read, std::int64_t reportedSize);
