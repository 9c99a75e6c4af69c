// The code scrambler: a character substitution between two rows of a 20-row table
// that the server shares and reverses.
//
// Scramble(text) = char(32 + X) + text with row X replaced by row Y + char(32 + Y),
// X != Y, drawn afresh on every call from the milliseconds since midnight UTC.
// The caret, control characters and bytes above 126 are never altered, and no
// caret is produced, so caret-delimited records survive field by field.
//
// The table is a key shared with the server: the built-in one below, unless the
// value "ScramblePad" under "Software\Tolvane\Kavro" holds another (its 20 rows
// joined by "^"). A stored value that is not 20 valid rows is refused as a whole,
// and so is a settings store that cannot be read.
//
// Only the forward direction lives here; the programs never unscramble.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/Names.h"

inline constexpr int kScramblePadRows = 20;
inline constexpr int kScramblePadRowLength = 94;  // " " to "~" without "^"

// The built-in table, generated once.
extern const std::array<std::string_view, kScramblePadRows> ScramblePad;

// Where a site keeps its own table: among the client component's settings.
inline constexpr std::string_view kScramblePadKey = kKavroKey;
inline constexpr std::string_view kScramblePadValue = "ScramblePad";

// A table that is not 20 permutations of the 94-character alphabet.
class ScramblePadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when `row` holds each of the 94 printable characters other than "^" once.
bool IsScramblePadRow(std::string_view row);

// A validated table with a ready 256-byte substitution for every pair of rows,
// so a line costs one lookup a character.
class ScrambleTable {
public:
    using ByteMap = std::array<unsigned char, 256>;

    // Throws ScramblePadError unless every row passes IsScramblePadRow.
    explicit ScrambleTable(const std::array<std::string_view, kScramblePadRows>& rows);
    // The stored form: 20 rows joined by "^". Throws ScramblePadError otherwise.
    static ScrambleTable FromStored(std::string_view stored);
    static const ScrambleTable& BuiltIn();

    const std::string& Row(int index) const { return rows_[index]; }
    // Byte b of row `from` becomes Map(from, to)[b]; bytes outside the rows map to themselves.
    const ByteMap& Map(int from, int to) const { return maps_[from * kScramblePadRows + to]; }

    std::string Scramble(std::string_view text, std::uint32_t msSinceMidnightUtc) const;
    // The same into `out`, which takes text.size() + 2 bytes (for loops that reuse a buffer).
    void ScrambleTo(std::string_view text, std::uint32_t msSinceMidnightUtc, char* out) const;

    // The substitution alone, as Map(from, to) gives it byte by byte.
    void Substitute(int from, int to, std::string_view text, char* out) const;

private:
    // Map(from, to) for the bytes 32..127 as six 16-byte tables, for vector lookups.
    using NibbleTables = std::array<std::array<unsigned char, 16>, 6>;

    std::array<std::string, kScramblePadRows> rows_;
    std::array<ByteMap, kScramblePadRows * kScramblePadRows> maps_;
    std::array<NibbleTables, kScramblePadRows * kScramblePadRows> nibbles_;
};

// The two rows a clock value draws: X then Y, both in 0..19, never equal.
struct ScrambleRows {
    int x;
    int y;
};
ScrambleRows DrawScrambleRows(std::uint32_t msSinceMidnightUtc);

// Reads the table in force from the settings store, every time it is called:
// the stored value if present and non-empty, else the built-in table.
// Throws ScramblePadError for a stored value that is not 20 valid rows, and for a
// settings store that cannot be read (named with the reason): only a value that
// is truly absent gives the built-in table.
ScrambleTable LoadScramblePad();
// LoadScramblePad() once per process; later calls return the same table.
const ScrambleTable& ActiveScramblePad();

std::uint32_t MillisecondsSinceMidnightUtc();

// Scrambles with the table in force and the system clock.
std::string Scramble(std::string_view text);
// Same, with the clock given (milliseconds since midnight UTC).
std::string Scramble(std::string_view text, std::uint32_t msSinceMidnightUtc);
