// A settings store that cannot be read, met by the programs that scramble or
// unscramble: each refuses to go on and says which store and why, rather than
// taking the built-in table in place of the site's.
#include "platform/settings.h"
#include "shared/Hash.h"
#include "support/BrokenStore.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testing_support::HasLine;
using testing_support::RunProgram;

TEST(UnreadableStore, TheStandInRefusesToStart) {
    testing_support::TempRoot root;
    platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, "any site table");
    testing_support::TruncateStore();
    const auto database = root.path() / "standin.db";
    const auto run = RunProgram(STANDIN_PROGRAM, {"--port", "0", "--database", database.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(HasLine(run.err, "tolvane-standin: The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" "
                                 "cannot be read from the settings store " +
                                     (root.path() / "registry.db").string() + ": database disk image is malformed."))
        << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
