/*
 * Checks the generator's output in the drive folder and prepares settings for its tests.
 * ExpectFilesFor derives the scrambled file's name from the invoice's checksum, compares the
 * security line with the checksums of both files, and unscrambles each line to compare it with the
 * invoice.
 */
#include "InvoiceCheck.h"

#include "platform/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/Hash.h"
#include "support/ScrambleInverse.h"
#include "support/TempRoot.h"

namespace crcgen_testing {

using shared_testing::Unscramble;

std::string CrcText(const std::string& bytes) { return ChecksumText(Crc32Update(0, bytes.data(), bytes.size())); }

std::string ExpectFilesFor(const std::string& invoice, const std::vector<std::string>& lines,
                           const ScrambleTable& table) {
    using testing_support::TempRoot;
    const std::string h1 = CrcText(invoice);
    const auto scrambledPath = platform::DriveFolder() / (h1 + ".DAT");
    const auto securityPath = platform::DriveFolder() / "INVCRC.dat";
    EXPECT_TRUE(std::filesystem::is_regular_file(scrambledPath)) << scrambledPath;
    EXPECT_TRUE(std::filesystem::is_regular_file(securityPath));
    // EXPECT only records a failure and goes on, so this return keeps missing files from being
    // read.
    if (!std::filesystem::is_regular_file(scrambledPath) || !std::filesystem::is_regular_file(securityPath))
        return {};
    const std::string scrambled = TempRoot::readFile(scrambledPath);
    // Without its CR LF the line has 33 characters: 16 up to the second caret, 8 digits, a caret
    // and 8 digits.
    EXPECT_EQ(TempRoot::readFile(securityPath), "CRC^INVOICE.DAT^" + h1 + "^" + CrcText(scrambled) + "\r\n");

    // Every line, the last included, ends in CR LF and unscrambles to its invoice line.
    std::vector<std::string> written;
    std::size_t start = 0;
    // For "AB\r\nC\r\n" start goes from 0 to 4 to 7, the size, and two lines are kept.
    while (start < scrambled.size()) {
        std::size_t end = scrambled.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "last line without CR LF";
        if (end == std::string::npos) break;
        written.push_back(scrambled.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(written.size(), lines.size());
    // Stops at the shorter list, as a difference in count is already reported above.
    for (std::size_t i = 0; i < std::min(written.size(), lines.size()); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        // A scrambled line is two characters longer than its invoice line.
        EXPECT_EQ(written[i].size(), lines[i].size() + 2);
        EXPECT_EQ(Unscramble(table, written[i]), lines[i]);
    }
    return scrambled;
}

std::array<std::string_view, kScramblePadRows> StoreSiteTable() {
    std::array<std::string_view, kScramblePadRows> rotated;
    std::string stored;
    for (int i = 0; i < kScramblePadRows; ++i) {
        // Row 0 takes built-in row 3, and the last three rows wrap round to built-in rows 0, 1 and
        // 2.
        rotated[i] = ScramblePad[(i + 3) % kScramblePadRows];
        stored += (i ? "^" : "") + std::string(rotated[i]);
    }
    platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, stored);
    return rotated;
}

std::vector<std::string> DriveNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(platform::DriveFolder(), ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace crcgen_testing
