// The server's direction of the scrambler, for tests only: the programs never carry it.
#pragma once

#include <string>
#include <string_view>

class ScrambleTable;

namespace shared_testing {

// Reads row X from the first character and row Y from the last, and maps the
// characters between them from row Y back to row X. Markers out of range give
// "<bad markers>", so a test shows the fault instead of reading out of bounds.
std::string Unscramble(const ScrambleTable& table, std::string_view scrambled);

}  // namespace shared_testing
