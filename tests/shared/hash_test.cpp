/*
 * Checks the scrambling of text by pairs of rows from a table of 20 reordered alphabets, and the
 * loading of that table from the settings. A clock value picks two rows x and y; the result is the
 * character 32 + x, the text with row x replaced by row y, and the character 32 + y, which is all
 * Unscramble needs to turn it back. The first tests use the built-in table directly. Those that
 * load a table write it to the store of a TempRoot first, and expect an error, not the built-in
 * table, when the stored one is bad or cannot be read.
 */
#include "shared/Hash.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "support/ScrambleInverse.h"
#include "shared/MFunStr.h"
#include "platform/settings.h"
#ifndef _WIN32
#include "support/BrokenStore.h"
#endif
#include "support/TempRoot.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using shared_testing::Unscramble;

// The counter is an int because an unsigned char would wrap from 255 to 0 and never end the loop.
std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

// Joins the rows with carets as the setting holds them. A caret can separate them because no row
// may contain one: 20 rows of 94 characters and 19 carets make 1899 characters.
std::string StoredForm(const std::array<std::string_view, kScramblePadRows>& rows) {
    std::string stored;
    for (int i = 0; i < kScramblePadRows; ++i) {
        if (i) stored += '^';
        stored += rows[i];
    }
    return stored;
}

TEST(ScramblePad, RowsArePermutationsOfTheAlphabetAndDiffer) {
    // The views compare by content, so two equal rows would leave the set one short.
    std::set<std::string_view> distinct;
    for (int i = 0; i < kScramblePadRows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsScramblePadRow(ScramblePad[i]));
        distinct.insert(ScramblePad[i]);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kScramblePadRows));
}

TEST(ScramblePad, RowCheckRefusesNearMisses) {
    std::string row(ScramblePad[0]);
    EXPECT_FALSE(IsScramblePadRow(row.substr(1)));
    EXPECT_FALSE(IsScramblePadRow(row + "A"));
    // The length stays right here, so only the check for repeated characters can refuse this row.
    std::string dup = row;
    dup[1] = dup[0];
    EXPECT_FALSE(IsScramblePadRow(dup));
    std::string caret = row;
    // Right length and no repeats, but one character from outside the alphabet; the tab below is
    // the same case for control characters.
    caret[0] = '^';
    EXPECT_FALSE(IsScramblePadRow(caret));
    std::string control = row;
    control[0] = '\t';
    EXPECT_FALSE(IsScramblePadRow(control));
}

TEST(Scramble, KeepsCaretsAndMarksTheRows) {
    const ScrambleTable& table = ScrambleTable::BuiltIn();
    const std::string texts[] = {"", "^^^", "ABC^123^^x y", "PHARMACY^0002-7510-02^TYLENOL 500MG",
                                 AllBytes()};
    for (const std::string& text : texts) {
        // The clock counts milliseconds of the day: the first ticks, noon, and 86,399,999 as the
        // last one before midnight.
        for (std::uint32_t clock : {0u, 1u, 999u, 43'200'000u, 86'399'999u}) {
            SCOPED_TRACE(text.size());
            SCOPED_TRACE(clock);
            std::string s = table.Scramble(text, clock);
            // An ASSERT, because the loop below reads s[p + 1] and relies on this length.
            ASSERT_EQ(s.size(), text.size() + 2);
            EXPECT_GE(s.front(), 32);
            EXPECT_LE(s.front(), 51);
            EXPECT_GE(s.back(), 32);
            EXPECT_LE(s.back(), 51);
            // With the same row twice the text would come through unchanged.
            EXPECT_NE(s.front(), s.back());
            const ScrambleRows rows = DrawScrambleRows(clock);
            // Builds the expected result by a second route, the general Translate. Rows 3 and 7,
            // for example, would give '#' (35) in front and an apostrophe (39) at the end.
            EXPECT_EQ(s, static_cast<char>(32 + rows.x) + Translate(text, table.Row(rows.x), table.Row(rows.y)) +
                             static_cast<char>(32 + rows.y));
            for (std::size_t p = 0; p < text.size(); ++p) {
                unsigned char in = static_cast<unsigned char>(text[p]);
                unsigned char out = static_cast<unsigned char>(s[p + 1]);
                // Only the 94-character alphabet moves, and only within itself.
                bool alphabet = in >= 32 && in <= 126 && in != '^';
                if (!alphabet) EXPECT_EQ(out, in) << "position " << p;
                else EXPECT_TRUE(out >= 32 && out <= 126 && out != '^') << "position " << p;
            }
            EXPECT_EQ(Unscramble(table, s), text);
        }
    }
}

TEST(Scramble, VectorSubstitutionAgreesWithTheByteMap) {
    // Every byte value at every place of blocks and tails, for every pair of rows.
    const ScrambleTable& table = ScrambleTable::BuiltIn();
    std::string text;
    // As 37 is odd, each run of 256 bytes holds every value once. Adding i / 256 shifts each run
    // by one, so position 0 holds 0 and position 256 holds 1, and the pattern does not line up
    // with the blocks.
    for (int i = 0; i < 700; ++i) text.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
    for (int from = 0; from < kScramblePadRows; ++from) {
        for (int to = 0; to < kScramblePadRows; ++to) {
            // Lengths around a block of 32 bytes: none, one short, exact, one over, three blocks
            // and one byte, and 700, which leaves a tail of 28.
            for (std::size_t length : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{33},
                                       std::size_t{97}, text.size()}) {
                std::string_view part(text.data(), length);
                std::string out(length, '\0');
                table.Substitute(from, to, part, out.data());
                std::string expected;
                // The plain lookup, one byte at a time, is the reference the fast substitution
                // must match.
                for (char c : part) expected.push_back(static_cast<char>(table.Map(from, to)[static_cast<unsigned char>(c)]));
                ASSERT_EQ(out, expected) << from << " to " << to << ", length " << length;
                // In place too: the last bytes are then not substituted twice.
                std::string inPlace(part);
                table.Substitute(from, to, inPlace, inPlace.data());
                ASSERT_EQ(inPlace, expected) << from << " to " << to << ", length " << length << ", in place";
            }
        }
    }
}

TEST(Scramble, SameTickSameResult) {
    testing_support::TempRoot root;  // the table in force is read from this root's settings
    const ScrambleTable& table = ScrambleTable::BuiltIn();
    EXPECT_EQ(table.Scramble("RX^100", 12345), table.Scramble("RX^100", 12345));
    EXPECT_EQ(Scramble("RX^100", 12345), table.Scramble("RX^100", 12345));
    std::set<std::string> results;
    for (std::uint32_t clock = 0; clock < 50; ++clock) results.insert(table.Scramble("RX^100", clock));
    // Neighbouring ticks must not keep landing on the same few pairs of rows.
    EXPECT_GT(results.size(), 10u);
}

TEST(Scramble, RowsDifferAndAreUniformOverTheDay) {
    std::array<long, kScramblePadRows> xs{}, ys{};
    long draws = 0;
    // The step of 37 ms samples the whole day in 2,335,136 draws, or about 116,757 for each row,
    // so the 1 percent allowed below is about 1,168.
    for (std::uint32_t clock = 0; clock < 86'400'000u; clock += 37) {
        ScrambleRows rows = DrawScrambleRows(clock);
        ASSERT_NE(rows.x, rows.y) << clock;
        // Checked before the two counts below, which use the rows as array indexes.
        ASSERT_TRUE(rows.x >= 0 && rows.x < kScramblePadRows && rows.y >= 0 && rows.y < kScramblePadRows);
        ++xs[rows.x];
        ++ys[rows.y];
        ++draws;
    }
    const double expected = static_cast<double>(draws) / kScramblePadRows;
    for (int i = 0; i < kScramblePadRows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(xs[i], expected, expected * 0.01);
        EXPECT_NEAR(ys[i], expected, expected * 0.01);
    }
}

// A valid table other than the built-in one: its rows in reverse order.
std::array<std::string_view, kScramblePadRows> ReversedRows() {
    // The views point into the characters of ScramblePad and copy none of them.
    std::array<std::string_view, kScramblePadRows> reversed;
    for (int i = 0; i < kScramblePadRows; ++i) reversed[i] = ScramblePad[kScramblePadRows - 1 - i];
    return reversed;
}

// The table is loaded from the settings below root_, which is new for each test, so a test starts
// without a stored table.
class ScramblePadSetting : public ::testing::Test {
protected:
    // Some tests shorten the timeout for the whole process, so it is set back after each one, even
    // when a test ends early.
    void TearDown() override { platform::testing::SetStoreBusyTimeout(std::chrono::seconds(5)); }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
    void Store(const platform::RegistryValue& value) {
        auto key = platform::RegistryKey::OpenWrite(kScramblePadKey);
        ASSERT_TRUE(key);
        key->WriteValue(kScramblePadValue, value);
    }
    testing_support::TempRoot root_;
};

TEST_F(ScramblePadSetting, BuiltInWithoutASetting) {
    EXPECT_EQ(LoadScramblePad().Row(0), ScramblePad[0]);
    // An empty text counts as no setting at all, not as a bad table.
    Store({platform::ValueKind::Text, ""});
    EXPECT_EQ(LoadScramblePad().Row(19), ScramblePad[19]);
}

TEST_F(ScramblePadSetting, StoredTableOverridesTheBuiltIn) {
    const auto reversed = ReversedRows();
    Store({platform::ValueKind::Text, StoredForm(reversed)});
    ScrambleTable table = LoadScramblePad();
    for (int i = 0; i < kScramblePadRows; ++i) EXPECT_EQ(table.Row(i), reversed[i]);
    std::string s = table.Scramble("NDC^12345", 777);
    EXPECT_EQ(Unscramble(table, s), "NDC^12345");
    // The clock is the same, so both tables use the same row numbers and markers, and the
    // difference comes from the rows themselves.
    EXPECT_NE(s, ScrambleTable::BuiltIn().Scramble("NDC^12345", 777));
}

TEST_F(ScramblePadSetting, BadValuesAreRefusedWhole) {
    std::string good = StoredForm(ScramblePad);
    std::string badRow = good;
    // Both places lie in the first row, so the length and the number of rows stay right and only
    // the repeated character is wrong.
    badRow[5] = badRow[6];
    // Each value spoils one thing. Cutting at the last caret drops a whole row, substr(1) leaves
    // the first row with 93 characters, and the binary value holds a good table, so that its kind
    // alone must refuse it.
    const std::pair<const char*, platform::RegistryValue> cases[] = {
        {"19 rows", {platform::ValueKind::Text, good.substr(0, good.rfind('^'))}},
        {"21 rows", {platform::ValueKind::Text, good + "^" + std::string(ScramblePad[0])}},
        {"trailing caret", {platform::ValueKind::Text, good + "^"}},
        {"repeated character", {platform::ValueKind::Text, badRow}},
        {"short row", {platform::ValueKind::Text, good.substr(1)}},
        {"not text", {platform::ValueKind::Binary, good}},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        Store(value);
        try {
            LoadScramblePad();
            ADD_FAILURE() << "accepted";
        } catch (const ScramblePadError& e) {
            // Whatever the reason, the message has to name the setting and its key, so that staff
            // can find what to correct.
            EXPECT_NE(std::string(e.what()).find("\"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\""),
                      std::string::npos)
                << e.what();
        }
    }
}

#ifndef _WIN32  // stores of SQLite that cannot be read
// Another table is set, and the store cannot be read: the built-in table would
// scramble lines the server cannot read, so only an absent value means it.
TEST_F(ScramblePadSetting, AStoreThatCannotBeReadIsAnErrorNotTheBuiltInTable) {
    const auto reversed = ReversedRows();
    // Keeps the wait in the held case short; the expected reason below quotes these 50 ms.
    platform::testing::SetStoreBusyTimeout(std::chrono::milliseconds(50));
    const std::string where = "The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" cannot be read "
                              "from the settings store " + (root_.path() / "registry.db").string() + ": ";
    const struct {
        const char* what;
        void (*spoil)();  // nullptr: held by another program in the middle of a write
        const char* reason;
    } cases[] = {
        {"held, a store from before the write-ahead log", nullptr,
         "another program has kept it busy for longer than 50 ms (database is locked)"},
        {"cut short", testing_support::TruncateStore, "database disk image is malformed"},
        {"not a database", testing_support::WriteGarbageStore, "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round needs a readable store to begin with, since Store has to write the table
        // before the damage is done.
        std::filesystem::remove(root_.path() / "registry.db");
        Store({platform::ValueKind::Text, StoredForm(reversed)});
        // Declared inside the loop so that the hold ends with the round, before the next one
        // removes the file and writes again.
        std::optional<testing_support::HeldStore> held;
        // A null entry means hold the store instead of damaging it. The hold must be in place
        // before the load, or the table would simply be read.
        if (c.spoil) c.spoil();
        else ASSERT_TRUE(held.emplace(true).Held());
        try {
            LoadScramblePad();
            ADD_FAILURE() << "a table was taken";
        } catch (const ScramblePadError& e) {
            EXPECT_EQ(std::string(e.what()), where + c.reason + ".");
        }
    }
}

// The same program holding the store in the middle of a write, on a store that
// keeps the write-ahead log: the stored table, at once.
TEST_F(ScramblePadSetting, AWriterHoldingTheStoreDoesNotKeepTheStoredTableAway) {
    const auto reversed = ReversedRows();
    Store({platform::ValueKind::Text, StoredForm(reversed)});
    // With no waiting allowed, a load that had to wait for the writer would fail at once, so
    // success shows that it did not need to.
    platform::testing::SetStoreBusyTimeout(std::chrono::milliseconds(0));
    // Stays alive past the load below, so the read happens while the write is still open.
    testing_support::HeldStore held(false);
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(LoadScramblePad().Row(0), reversed[0]);
}
#endif

}  // namespace
