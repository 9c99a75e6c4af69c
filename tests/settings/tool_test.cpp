// tolvane-settings run as site staff run it: exit status, output, and that a
// failed call leaves the store as it was.
#include "platform/settings.h"

#include "support/BrokenStore.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testing_support::TempRoot;

namespace {

// The tool gets its root from the TOLVANE_ROOT variable, not from an argument. root_ therefore has
// to be alive for each run, and the tool, StoreBytes and platform::RegistryKey then all work on
// one registry.db.
class ToolTest : public ::testing::Test {
protected:
    // Passes the arguments on one by one, so an empty string still counts as an argument.
    static testing_support::ProgramRun Run(const std::vector<std::string>& args) {
        return testing_support::RunProgram(TOLVANE_SETTINGS_PROGRAM, args);
    }
    // Compares the raw database file, so a change shows even when the values would read back the
    // same.
    std::string StoreBytes() const { return TempRoot::readFile(root_.path() / "registry.db"); }

    // gtest builds a new fixture for each test, so no test sees values stored by another.
    TempRoot root_;
};

constexpr const char* kServers = "Software\\Tolvane\\Kavro\\Servers";

TEST_F(ToolTest, SetGetListDelete) {
    EXPECT_EQ(Run({"set", kServers, "zeta,9200", ""}).status, 0);
    // An empty name is a valid name of its own, not a missing argument.
    EXPECT_EQ(Run({"set", kServers, "", "unnamed"}).status, 0);
    EXPECT_EQ(Run({"set", kServers, "alpha,9300", "x"}).status, 0);
    // Key and name differ from the first call only in case, so this must replace the value of
    // zeta,9200 and not add a fourth one.
    testing_support::ProgramRun overwrite = Run({"set", "software\\tolvane\\kavro\\servers", "ZETA,9200", "kept first"});
    EXPECT_EQ(overwrite.status, 0);
    EXPECT_EQ(overwrite.out + overwrite.err, "");

    testing_support::ProgramRun get = Run({"get", kServers, "zeta,9200"});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "kept first\n");
    EXPECT_EQ(get.err, "");
    EXPECT_EQ(Run({"get", kServers, ""}).out, "unnamed\n");

    testing_support::ProgramRun list = Run({"list", kServers});
    EXPECT_EQ(list.status, 0);
    // One name to a line, in the order they were first stored; the blank line is the value with
    // the empty name. The overwrite neither moved zeta,9200 to the end nor took over the spelling
    // ZETA.
    EXPECT_EQ(list.out, "zeta,9200\n\nalpha,9300\n");
    EXPECT_EQ(Run({"list", "Software\\Tolvane"}).out, "");  // subkeys only

    EXPECT_EQ(Run({"delete", kServers, "Zeta,9200"}).status, 0);
    // With zeta,9200 gone the output starts with the blank line of the empty name.
    EXPECT_EQ(Run({"list", kServers}).out, "\nalpha,9300\n");
    // What the tool wrote is what the programs read.
    EXPECT_EQ(platform::RegistryKey::OpenRead(kServers)->ReadText("alpha,9300"), "x");
}

TEST_F(ToolTest, ABadCallSaysWhyAndWritesNothing) {
    ASSERT_EQ(Run({"set", "Software\\Tolvane\\Kavro", "Server", "host"}).status, 0);
    // The tool's set takes no kind, so the Number value that the last case needs is stored through
    // the library.
    platform::RegistryKey::OpenWrite("Software\\Tolvane\\Kavro")
        ->WriteValue("ListenerPort", {platform::ValueKind::Number, "9200"});
    // Taken after both seed values are in, so the same bytes are the yardstick for every case
    // below.
    const std::string before = StoreBytes();
    // Status 2 is a call that is itself wrong, 1 a key or value that is not there, and 3 a value
    // that is there but cannot be given as text.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line of stderr
    } const cases[] = {
        {{}, 2, "tolvane-settings: a command is needed"},
        {{"remove", "K", "N"}, 2, "tolvane-settings: unknown command 'remove'"},
        {{"get", "Software\\Tolvane\\Kavro"}, 2,
         "tolvane-settings: wrong number of arguments; the call is: tolvane-settings get KEY NAME"},
        {{"set", "Software\\Tolvane\\Kavro", "Server"}, 2,
         "tolvane-settings: wrong number of arguments; the call is: tolvane-settings set KEY NAME VALUE"},
        {{"set", "\\Software\\X", "N", "V"}, 2,
         "tolvane-settings: not a key path: '\\Software\\X' (parts joined by single backslashes, none at the start or end)"},
        {{"set", "", "N", "V"}, 2,
         "tolvane-settings: not a key path: '' (parts joined by single backslashes, none at the start or end)"},
        {{"get", "Software\\Nothing", "Server"}, 1, "tolvane-settings: no key 'Software\\Nothing' in the settings store"},
        {{"get", "Software\\Tolvane\\Kavro", "Missing"}, 1,
         "tolvane-settings: the key 'Software\\Tolvane\\Kavro' has no value 'Missing'"},
        {{"delete", "Software\\Tolvane\\Kavro", "Missing"}, 1,
         "tolvane-settings: the key 'Software\\Tolvane\\Kavro' has no value 'Missing'"},
        {{"delete", "Software\\New\\Key", "Server"}, 1, "tolvane-settings: no key 'Software\\New\\Key' in the settings store"},
        {{"list", "Software\\New"}, 1, "tolvane-settings: no key 'Software\\New' in the settings store"},
        {{"get", "Software\\Tolvane\\Kavro", "ListenerPort"}, 3,
         "tolvane-settings: The value 'ListenerPort' of key 'Software\\Tolvane\\Kavro' is not a text value"},
    };
    for (const Case& c : cases) {
        // Brackets keep empty arguments visible in a failure: set with an empty key shows as [set]
        // [] [N] [V].
        std::string call;
        for (const std::string& arg : c.args) call += "[" + arg + "] ";
        SCOPED_TRACE(call);
        testing_support::ProgramRun outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        // A wrong call prints a hint on a second line, so only the text before the first newline
        // is compared. Without a newline, find gives npos and substr keeps the whole output.
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.err);
        EXPECT_EQ(StoreBytes(), before);
    }
    // The failed delete and list calls under Software\New must not have created that key on the
    // way.
    EXPECT_FALSE(platform::RegistryKey::OpenRead("Software\\New"));
}

TEST_F(ToolTest, AStoreThatCannotBeWrittenFailsTheCall) {
    // With a plain file as the root, the path to registry.db leads through something that is no
    // folder, which the system reports as "Not a directory".
    fs::path fileAsRoot = root_.path() / "plain-file";
    std::ofstream(fileAsRoot) << "not a folder";
    setenv("TOLVANE_ROOT", fileAsRoot.c_str(), 1);
    testing_support::ProgramRun outcome = Run({"set", "Software\\Tolvane\\Kavro", "Server", "host"});
    // The variable is set back right after the run, so the bad root reaches this one call only.
    setenv("TOLVANE_ROOT", root_.path().c_str(), 1);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err, "tolvane-settings: the settings store " + (fileAsRoot / "registry.db").string() +
                               " cannot be written: Not a directory\n");
    EXPECT_EQ(TempRoot::readFile(fileAsRoot), "not a folder");
}

// Not "no key": the store may well hold it.
TEST_F(ToolTest, AStoreThatCannotBeReadIsStatusThreeNamingTheFileAndTheReason) {
    const std::string store = (root_.path() / "registry.db").string();
    const struct {
        const char* what;
        void (*spoil)();
        const char* reason;
    } damages[] = {
        {"cut short", testing_support::TruncateStore, "database disk image is malformed"},
        {"not a database", testing_support::WriteGarbageStore, "file is not a database"},
    };
    const struct {
        std::vector<std::string> args;
        // The word the message must use. The delete fails while it still reads the store, so of
        // these calls only set reports a failed write.
        const char* action;
    } calls[] = {
        {{"get", kServers, "alpha,9300"}, "read"},
        {{"list", kServers}, "read"},
        {{"delete", kServers, "alpha,9300"}, "read"},
        {{"set", kServers, "beta,9300", ""}, "written"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        // The store damaged in the round before has to go first, or the set below would fail on
        // it.
        fs::remove(store);
        ASSERT_EQ(Run({"set", kServers, "alpha,9300", ""}).status, 0);
        damage.spoil();
        // Taken after the damage: no call, not even set, may repair, replace or empty the damaged
        // file.
        const std::string before = StoreBytes();
        for (const auto& call : calls) {
            SCOPED_TRACE(call.args[0]);
            testing_support::ProgramRun outcome = Run(call.args);
            EXPECT_EQ(outcome.status, 3);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "tolvane-settings: the settings store " + store + " cannot be " + call.action +
                                       ": " + damage.reason + "\n");
            EXPECT_EQ(StoreBytes(), before);
        }
    }
}

TEST_F(ToolTest, HelpGoesToStandardOutputAndAWrongCallPointsToIt) {
    testing_support::ProgramRun help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("tolvane-settings set    KEY NAME VALUE"), std::string::npos);
    testing_support::ProgramRun wrong = Run({"remove", "K", "N"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "tolvane-settings: unknown command 'remove'\n"
                         "Try 'tolvane-settings --help' for more information.\n");
    // Neither help nor a wrong call may create the store; the root is new, so a file here could
    // only come from the two runs above.
    EXPECT_FALSE(fs::exists(root_.path() / "registry.db"));
}

// Behind the command every argument stands as given, dashes and all.
TEST_F(ToolTest, NamesAndValuesThatBeginWithADashAreStoredAsTheyStand) {
    // Both the name and the value look like options here, and a parser that searched all arguments
    // for options would take --version as one.
    ASSERT_EQ(Run({"set", "Software\\Tolvane\\Kavro", "--version", "-5"}).status, 0);
    ASSERT_EQ(Run({"set", "Software\\Tolvane\\Kavro", "-h", "--"}).status, 0);
    EXPECT_EQ(Run({"get", "Software\\Tolvane\\Kavro", "--version"}).out, "-5\n");
    EXPECT_EQ(Run({"get", "Software\\Tolvane\\Kavro", "-h"}).out, "--\n");
}

}  // namespace
