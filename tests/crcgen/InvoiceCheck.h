// Checks on what krtcrc wrote into a test's machine root.
#pragma once

#include <string>
#include <vector>

class ScrambleTable;

namespace crcgen_testing {

// The CRC-32 of bytes as 8 upper-case hex digits.
std::string CrcText(const std::string& bytes);

// Asserts that the drive of the current TOLVANE_ROOT holds a security file and a
// scrambled invoice file that describe each other and `invoice`, whose lines are
// `lines`; returns the scrambled file's bytes.
std::string ExpectFilesFor(const std::string& invoice, const std::vector<std::string>& lines,
                           const ScrambleTable& table);

// The names in the drive folder, sorted.
std::vector<std::string> DriveNames();

}  // namespace crcgen_testing
