// The system's texts in and out of Qt's strings, byte for character.
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ui::Bytes;
using platform::ui::Text;

TEST(QtText, EveryByteShowsAsItsCharacterAndComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const QString shown = Text(all);
    ASSERT_EQ(shown.size(), 256);
    EXPECT_EQ(Bytes(shown), all);
    // Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1, so three of them are checked
    // by code point.
    EXPECT_EQ(shown.at(0x80), QChar(0x20AC));
    EXPECT_EQ(shown.at(0x8A), QChar(0x0160));
    EXPECT_EQ(shown.at(0x9F), QChar(0x0178));
    EXPECT_EQ(shown.mid(0xA0), QString::fromLatin1(all.substr(0xA0).data(), 0x60));
}

TEST(QtText, WhatTheCodePageLacksComesBackAsQuestionMarks) {
    // U+1F600 takes two UTF-16 units, yet it must come back as one question mark, not two.
    EXPECT_EQ(Bytes(QString::fromUtf16(u"\u0160to \u0100 \U0001F600")), "\x8Ato ? ?");
    EXPECT_EQ(Bytes(QString()), "");
    EXPECT_TRUE(Text("").isEmpty());
}

}  // namespace
