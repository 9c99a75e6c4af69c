// The workstation's letter-case fold and the display check, each the one rule
// every program and layer uses.
#include "platform/display.h"
#include "platform/textcase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The rows hold bytes of a Windows single-byte code page, not UTF-8. Most accented capitals sit
// 0x20 below their small letters, as C9 and E9 do, while 9F and FF lie in different rows and need
// a mapping of their own.
TEST(TextCaseTest, FoldsTheLettersOfTheCodePageAndNothingElse) {
    struct Case {
        // A literal such as "\xC9" "CLAIR" is written in two pieces because a hex escape takes
        // every hex digit that follows, so the C of CLAIR would otherwise become part of the
        // escape.
        std::string text, folded;
    } cases[] = {
        {"Software\\Tolvane\\KAVRO", "software\\tolvane\\kavro"},
        {"INVCRC.DAT", "invcrc.dat"},
        {"\xC9" "CLAIR \xC0 L'\xC6", "\xE9" "clair \xE0 l'\xE6"},   // accented capitals
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},                   // S/Z caron, OE, Y diaeresis
        {"\xD7\xF7\xDF", "\xD7\xF7\xDF"},                           // times, divided by, sharp s stay
        {"123^;,[]@", "123^;,[]@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The three functions must agree on what counts as the same text: two texts that SameText
        // accepts but HashFolded tells apart would be lost in a hash table keyed without regard to
        // case.
        EXPECT_EQ(platform::FoldCase(c.text), c.folded);
        EXPECT_TRUE(platform::SameText(c.text, c.folded));
        EXPECT_EQ(platform::HashFolded(c.text), platform::HashFolded(c.folded));
    }
    // D7 and F7 differ by 0x20 just as a capital and its small letter do, so a fold that shifted
    // the whole range would make these two signs equal.
    EXPECT_NE(platform::HashFolded("\xD7"), platform::HashFolded("\xF7"));
    // E9 goes up by 0x20 to C9, FF goes to 9F, and DF stays because the code page has no capital
    // for it.
    EXPECT_EQ(platform::UpperCase("pharm1pass!\xE9\xFF\xDF"), "PHARM1PASS!\xC9\x9F\xDF");
    EXPECT_FALSE(platform::SameText("abc", "abcd"));
    EXPECT_LT(platform::CompareText("Alpha", "beta"), 0);  // case does not decide the order
    EXPECT_GT(platform::CompareText("beta", "ALPHA"), 0);
    EXPECT_EQ(platform::CompareText("localhost:9200", "LOCALHOST:9200"), 0);
}

class DisplayTest : public ::testing::Test {
protected:
    // A null pointer removes the variable and an empty string sets it to nothing; the cases below
    // need both. The final 1 makes setenv overwrite what an earlier case left.
    void Set(const char* display, const char* wayland, const char* qpa) {
        auto put = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        put("DISPLAY", display);
        put("WAYLAND_DISPLAY", wayland);
        put("QT_QPA_PLATFORM", qpa);
    }
    void TearDown() override { Set(nullptr, nullptr, nullptr); }
};

TEST_F(DisplayTest, OffscreenAndMinimalAreNoDisplayAPersonSees) {
    using platform::DisplayKind;
    struct Case {
        const char *display, *wayland, *qpa;
        DisplayKind kind;
        std::string why;
    } cases[] = {
        {nullptr, nullptr, nullptr, DisplayKind::None, "DISPLAY is not set"},
        {"", "", nullptr, DisplayKind::None, "DISPLAY is not set"},
        {":0", nullptr, nullptr, DisplayKind::Seen, ""},
        {nullptr, "wayland-0", nullptr, DisplayKind::Seen, ""},
        {":0", nullptr, "offscreen", DisplayKind::Unseen, "QT_QPA_PLATFORM is offscreen"},
        {nullptr, nullptr, "minimal", DisplayKind::Unseen, "QT_QPA_PLATFORM is minimal"},
        {nullptr, nullptr, "offscreen:fontengine=freetype", DisplayKind::Unseen, "QT_QPA_PLATFORM is offscreen"},
        {nullptr, nullptr, "xcb", DisplayKind::Seen, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.qpa ? c.qpa : "-") + " / " + (c.display ? c.display : "-"));
        // Setting all three variables for each row keeps a value such as "offscreen" from leaking
        // into the row after it.
        Set(c.display, c.wayland, c.qpa);
        EXPECT_EQ(platform::CurrentDisplay(), c.kind);
        EXPECT_EQ(platform::WhyNoDisplay(), c.why);
    }
}

}  // namespace

#include "platform/convert.h"
#include "platform/exception.h"

namespace {

TEST(ConvertTest, DecimalWholeNumbersOnly) {
    const struct {
        const char* text;
        // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
        // before the minus is applied. No value means refusal, which covers overflow as well as
        // stray characters.
        std::optional<int> value;
    } cases[] = {
        {"1", 1}, {"01", 1}, {"-5", -5}, {"+7", 7}, {"0", 0},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"yes", std::nullopt}, {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"+-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::TryStrToInt(c.text), c.value);
    }
    try {
        platform::StrToInt("abc");
        ADD_FAILURE() << "no error";
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

}  // namespace
