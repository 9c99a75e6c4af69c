// The sign-on preferences' font between the form and the system's font chooser:
// what the chooser starts from, and what its answer becomes.
#include "signon/win32/Sgnoncnf_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using signon::FromChosenFont;
using signon::SignonFont;
using signon::ToLogFont;

TEST(PreferencesFontOnWin32, TheChooserStartsAtTheStoredFontsHeightAndFace) {
    const struct {
        SignonFont font;
        int pixelsPerInch;
        LONG height;
        std::wstring face;
    } cases[] = {
        {{"System", 14, false}, 96, -19, L"System"},  // 18.67 pixels, as the system rounds
        {{"System", 13, true}, 96, -13, L"System"},   // the chooser's own start, in pixels
        {{"System", 13, true}, 144, -13, L"System"},
        {{"Tahoma", 14, false}, 120, -23, L"Tahoma"},
        {{"Caf\xe9 Sans", 10, false}, 96, -13, L"Caf\u00e9 Sans"},  // Windows-1252
        {{std::string(40, 'A'), 8, false}, 96, -11, std::wstring(LF_FACESIZE - 1, L'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font.name + " " + std::to_string(c.font.size));
        const LOGFONTW look = ToLogFont(c.font, c.pixelsPerInch);
        EXPECT_EQ(look.lfHeight, c.height);
        EXPECT_EQ(std::wstring(look.lfFaceName), c.face);
        EXPECT_EQ(look.lfWeight, FW_NORMAL);
    }
}

TEST(PreferencesFontOnWin32, TheChoosersAnswerIsTheFaceInWholePoints) {
    LOGFONTW look = ToLogFont({"Caf\xe9 Sans", 12, false}, 96);
    const struct {
        int tenths;
        SignonFont font;
    } cases[] = {
        {120, {"Caf\xe9 Sans", 12, false}},
        {145, {"Caf\xe9 Sans", 15, false}},  // to the nearest, as the form stores points
        {144, {"Caf\xe9 Sans", 14, false}},
        {0, {"Caf\xe9 Sans", 16, true}},  // no size in points: the height it gave
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenths);
        EXPECT_EQ(FromChosenFont(look, c.tenths), c.font);
    }
}

}  // namespace
