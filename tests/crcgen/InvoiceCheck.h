// Checks on what krtcrc wrote into a test's machine root.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shared/Hash.h"

namespace crcgen_testing {

// The CRC-32 of bytes as 8 upper-case hex digits.
std::string CrcText(const std::string& bytes);

// Asserts that the drive of the current TOLVANE_ROOT holds a security file and a
// scrambled invoice file that describe each other and `invoice`, whose lines are
// `lines`; returns the scrambled file's bytes.
std::string ExpectFilesFor(const std::string& invoice, const std::vector<std::string>& lines,
                           const ScrambleTable& table);

// Sets a valid table other than the built-in one (its rows turned by three) as
// the site's "ScramblePad" setting; returns its rows.
std::array<std::string_view, kScramblePadRows> StoreSiteTable();

// The names in the drive folder, sorted.
std::vector<std::string> DriveNames();

}  // namespace crcgen_testing
