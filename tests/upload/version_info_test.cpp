/*
 * Checks that a version block, strings looked up by backslash-separated paths, can be read back
 * from ELF files. The first test reads the running program's own file. The next two write made-up
 * images to a temporary directory and pass them to ReadVersionInfo, which yields no value where it
 * finds no usable block. The last skips files and hands block bytes straight to
 * VersionInfo::Parse.
 */
#include "platform/version_block.h"
#include "platform/version_info.h"
#include "support/TempRoot.h"
#include "ElfFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

// This test program carries a block of its own, as the upload utility does.
TOLVANE_VERSION_BLOCK("040904E4", "1.0.0.5", "Version Test");

namespace {

using elf_fixture::Block;
using platform::VersionInfo;
using platform::VersionTranslation;

// Linux resolves this link to the executable now running, the file that carries the block declared
// above.
std::filesystem::path SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

// The expected strings repeat the arguments of TOLVANE_VERSION_BLOCK, so change both together. The
// ASSERT lines stop the test before an empty result or list is dereferenced.
TEST(VersionInfoTest, ReadsTheBlockBuiltIntoTheProgramFile) {
    const auto info = platform::ReadVersionInfo(SelfPath());
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->Translations().size(), 1u);
    EXPECT_EQ(platform::TranslationBlockName(info->Translations()[0]), "040904E4");
    EXPECT_EQ(info->StringValue(info->Translations()[0], "FileVersion"), "1.0.0.5");
    EXPECT_EQ(info->Value("\\StringFileInfo\\040904E4\\ProductName"), "Version Test");
}

TEST(VersionInfoTest, ReadsEveryWordSizeAndByteOrder) {
    testing_support::TempRoot root;
    const std::string block = Block({{"\\VarFileInfo\\Translation", "040704B0"},
                                     {"\\StringFileInfo\\040704B0\\FileVersion", "2.3"}});
    for (bool wide : {true, false}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "64" : "32") + (big ? " big" : " little"));
            const auto file = root.path() / "prog";
            elf_fixture::Write(file, elf_fixture::ElfWithSection(".tolvane_version", block, wide, big));
            const auto info = platform::ReadVersionInfo(file);
            ASSERT_TRUE(info.has_value());
            ASSERT_EQ(info->Translations().size(), 1u);
            // The eight hex digits split in half: 040704B0 gives language 0407 and code page 04B0,
            // whatever the file's byte order.
            EXPECT_EQ(info->Translations()[0].language, 0x0407);
            EXPECT_EQ(info->Translations()[0].codePage, 0x04B0);
            EXPECT_EQ(info->StringValue(info->Translations()[0], "FileVersion"), "2.3");
        }
    }
}

TEST(VersionInfoTest, FilesWithoutABlockHoldNone) {
    testing_support::TempRoot root;
    std::ifstream self(SelfPath(), std::ios::binary);
    const std::string own((std::istreambuf_iterator<char>(self)), {});
    const std::string block = Block({{"\\VarFileInfo\\Translation", "040904E4"}});
    // The two cut cases come from this program's real bytes, so they start as genuine ELF files
    // and then end early. The last case keeps the right section name but overwrites the block's
    // first four bytes, so the name alone must not suffice.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text", "just some text\n"},
        {"empty", ""},
        {"header only", own.substr(0, 64)},
        {"cut in the section table", own.substr(0, own.size() - 100)},
        {"other section", elf_fixture::ElfWithSection(".data", block)},
        {"section without the mark", elf_fixture::ElfWithSection(".tolvane_version", "XXXX" + block.substr(4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = root.path() / "prog";
        elf_fixture::Write(file, c.bytes);
        EXPECT_FALSE(platform::ReadVersionInfo(file).has_value());
    }
    EXPECT_FALSE(platform::ReadVersionInfo(root.path() / "missing").has_value());
}

TEST(VersionInfoTest, ParseKeepsWhatIsWholeAndLeavesOutTheRest) {
    // No translation table, a value cut off by the end of the block.
    std::string cut = Block({{"\\StringFileInfo\\040904E4\\FileVersion", "1.0"},
                             {"\\StringFileInfo\\040904E4\\ProductName", "cut"}});
    // ProductName must stay the last entry: without its NUL it is dropped whole, not returned as
    // "cut", while FileVersion before it survives.
    cut.resize(cut.size() - 2);  // the end mark and the last value's NUL
    auto info = VersionInfo::Parse(cut);
    EXPECT_TRUE(info.Translations().empty());
    EXPECT_EQ(info.Value("\\StringFileInfo\\040904E4\\FileVersion"), "1.0");
    EXPECT_FALSE(info.Value("\\StringFileInfo\\040904E4\\ProductName").has_value());

    // Several translations in order; entries that are not 8 hex digits are dropped.
    info = VersionInfo::Parse(Block({{"\\VarFileInfo\\Translation", "0409zz00 040904e4 12345 000004B0"}}));
    // Of four entries, 0409zz00 has non-hex letters and 12345 is too short. The lower-case
    // 040904e4 is kept and named in capitals, and a zero language is accepted.
    ASSERT_EQ(info.Translations().size(), 2u);
    EXPECT_EQ(platform::TranslationBlockName(info.Translations()[0]), "040904E4");
    EXPECT_EQ(platform::TranslationBlockName(info.Translations()[1]), "000004B0");

    EXPECT_TRUE(VersionInfo::Parse("TVI2").Translations().empty());
}

}  // namespace
