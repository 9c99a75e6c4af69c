// The one conversion between the system's 8-bit texts and wide strings.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePageTest, EveryByteGoesOutAndBackUnchanged) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::u16string wide = platform::WideText(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(platform::NarrowText(wide), all);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(platform::ToCodePage(platform::FromCodePage(static_cast<unsigned char>(b))), b);
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(wide[b], char16_t(b));  // ASCII and Latin-1 as they are
        }
    }
}

TEST(CodePageTest, TheBytesOfTheCodePageAreItsCharacters) {
    struct Case {
        unsigned char byte;
        char16_t character;
    } cases[] = {
        {0x80, u'\u20AC'},  // euro sign
        {0x8A, u'\u0160'},  // S caron
        {0x8C, u'\u0152'},  // OE
        {0x93, u'\u201C'},  // left double quotation mark
        {0x99, u'\u2122'},  // trade mark
        {0x9A, u'\u0161'},  // s caron
        {0x9F, u'\u0178'},  // Y diaeresis
        {0x81, u'\u0081'},  // the five the code page leaves out: their control characters
        {0x8D, u'\u008D'},
        {0x8F, u'\u008F'},
        {0x90, u'\u0090'},
        {0x9D, u'\u009D'},
        {0xA0, u'\u00A0'},
        {0xE9, u'\u00E9'},
        {0xFF, u'\u00FF'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(platform::FromCodePage(c.byte), c.character);
        EXPECT_EQ(platform::ToCodePage(c.character), c.byte);
    }
}

TEST(CodePageTest, ACharacterTheCodePageLacksBecomesAQuestionMark) {
    EXPECT_EQ(platform::NarrowText(u"\u0160ahin \u0100\u0080\u20AC"), "\x8A" "ahin ?" "?" "\x80");
    EXPECT_EQ(platform::NarrowText(u"a\U0001F600b"), "a?b");            // one character, one "?"
    EXPECT_EQ(platform::NarrowText(std::u16string{u'x', char16_t(0xD800)}), "x?");  // a lone surrogate
    EXPECT_EQ(platform::NarrowText(std::u16string{char16_t(0xDC00), u'y'}), "?y");
    EXPECT_EQ(platform::ToCodePage(U'\u0100'), '?');
    EXPECT_EQ(platform::ToCodePage(U'\U0001F600'), '?');
}

}  // namespace
