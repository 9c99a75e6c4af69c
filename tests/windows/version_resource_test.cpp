// The version block of a Windows program is its real version resource.
#include "platform/version_info.h"

#include <gtest/gtest.h>

#include "support/RunProgram.h"

namespace {

TEST(VersionResource, ReadBackFromTheProgramFile) {
    // Both programs must carry the same block: one translation, the build's version and the
    // product name.
    for (const char* program : {KRTCRC_PROGRAM, TOLVANE_SETTINGS_PROGRAM}) {
        SCOPED_TRACE(program);
        auto info = platform::ReadVersionInfo(program);
        ASSERT_TRUE(info);
        ASSERT_EQ(info->Translations().size(), 1u);
        // The language 0409 and then the code page 04E4 (1252), four hex digits each.
        EXPECT_EQ(platform::TranslationBlockName(info->Translations()[0]), "040904E4");
        EXPECT_EQ(info->StringValue(info->Translations()[0], "FileVersion"), TOLVANE_VERSION);
        EXPECT_EQ(info->StringValue(info->Translations()[0], "ProductName"), "Tolvane drug accountability upload");
        // A string the block lacks reads as nullopt, not as an empty text.
        EXPECT_EQ(info->StringValue(info->Translations()[0], "SpecialBuild"), std::nullopt);
    }
}

TEST(VersionResource, NoneInAFileWithout) {
    // A file without a version resource and a file that does not exist give the same nullopt, with
    // no exception.
    EXPECT_EQ(platform::ReadVersionBlock("C:\\windows\\win.ini"), std::nullopt);
    EXPECT_EQ(platform::ReadVersionBlock("C:\\no such file.exe"), std::nullopt);
}

}  // namespace
