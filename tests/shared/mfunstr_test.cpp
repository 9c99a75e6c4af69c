/*
 * Checks Piece, Translate and SplitReplyLines against tables of inputs and expected results. The
 * tests share no state, and the tables lean on the edges: empty text, empty delimiters, numbers
 * out of range and characters without a partner.
 */
#include "shared/MFunStr.h"

#include <gtest/gtest.h>

namespace {

TEST(Piece, CutsAtEachDelimiter) {
    struct Case {
        const char* text;
        const char* delimiter;
        int number;
        const char* expected;
    };
    // Pieces count from 1; number 0 or one past the last gives an empty string. A delimiter is
    // matched whole, so "a::b::c" cut at "::" has "b" as piece 2, and an empty delimiter leaves
    // the whole text as piece 1.
    const Case cases[] = {
        {"a^b^c", "^", 1, "a"},   {"a^b^c", "^", 2, "b"},     {"a^b^c", "^", 3, "c"},
        {"a^b^c", "^", 4, ""},    {"abc", "^", 1, "abc"},     {"abc", "^", 2, ""},
        {"", "^", 1, ""},         {"a^", "^", 2, ""},         {"^b", "^", 1, ""},
        {"^b", "^", 2, "b"},      {"a^^c", "^", 2, ""},       {"a^^c", "^", 3, "c"},
        {"abc", "", 1, "abc"},    {"abc", "", 2, ""},         {"a^b", "^", 0, ""},
        {"srv,9200", ",", 2, "9200"}, {"x~y^z", "~", 1, "x"}, {"a::b::c", "::", 2, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.delimiter + " | " + std::to_string(c.number));
        EXPECT_EQ(Piece(c.text, c.delimiter, c.number), c.expected);
    }
}

TEST(Translate, SubstitutesByPosition) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // For "hello" with "lo" to "01", each l becomes 0 and o becomes 1, giving "he001".
    const Case cases[] = {
        {"abc", "ab", "x", "xc"},     // b has no partner: dropped
        {"abc", "aa", "xy", "xbc"},   // first occurrence of a counts
        {"", "abc", "xyz", ""},
        {"hello", "", "", "hello"},
        {"hello", "lo", "01", "he001"},
        {"a^b", "ab^", "xy", "xy"},   // caret dropped: toChars too short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.from + " | " + c.to);
        EXPECT_EQ(Translate(c.text, c.from, c.to), c.expected);
    }
}

TEST(Translate, HandlesEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Pairs every byte b with 255 - b: 0x00 becomes 0xff, 0x80 becomes 0x7f, and the space, 0x20,
    // becomes 0xdf. Bytes from 0x80 up are negative where char is signed, so a lookup by plain
    // char would go wrong here.
    std::string reversed(all.rbegin(), all.rend());
    std::string text = std::string("\0\xff\x80 ", 4);
    EXPECT_EQ(Translate(text, all, reversed), std::string("\xff\0\x7f\xdf", 4));
    EXPECT_EQ(Translate(text, "", ""), text);
}

}  // namespace

#include "shared/ReplyLines.h"

namespace {

TEST(ReplyLines, SplitAtCarriageReturnLineFeedOrThePair) {
    using Lines = std::vector<std::string>;
    // An empty reply has no lines, while a lone CR LF has one empty line. In "a\r\r\nb" the first
    // CR ends "a" and the pair after it ends an empty line.
    const struct {
        const char* reply;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"1", {"1"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},   // LF then CR LF: an empty line between
        {"\r\n", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(SplitReplyLines(c.reply), c.lines);
    }
}

}  // namespace
