// tolvane-settings run as site staff run it: exit status, output, and that a
// failed call leaves the store as it was.
#include "platform/settings.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

extern char** environ;

namespace fs = std::filesystem;
using testing_support::TempRoot;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolTest : public ::testing::Test {
protected:
    Outcome Run(std::vector<std::string> args) {
        fs::path out = root_.path() / "tool.out";
        fs::path err = root_.path() / "tool.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        args.insert(args.begin(), TOLVANE_SETTINGS_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome outcome;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return outcome;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = TempRoot::readFile(out);
        outcome.err = TempRoot::readFile(err);
        return outcome;
    }
    std::string StoreBytes() const { return TempRoot::readFile(root_.path() / "registry.db"); }

    TempRoot root_;
};

constexpr const char* kServers = "Software\\Tolvane\\Kavro\\Servers";

TEST_F(ToolTest, SetGetListDelete) {
    EXPECT_EQ(Run({"set", kServers, "zeta,9200", ""}).status, 0);
    EXPECT_EQ(Run({"set", kServers, "", "unnamed"}).status, 0);
    EXPECT_EQ(Run({"set", kServers, "alpha,9300", "x"}).status, 0);
    Outcome overwrite = Run({"set", "software\\tolvane\\kavro\\servers", "ZETA,9200", "kept first"});
    EXPECT_EQ(overwrite.status, 0);
    EXPECT_EQ(overwrite.out + overwrite.err, "");

    Outcome get = Run({"get", kServers, "zeta,9200"});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "kept first\n");
    EXPECT_EQ(get.err, "");
    EXPECT_EQ(Run({"get", kServers, ""}).out, "unnamed\n");

    Outcome list = Run({"list", kServers});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "zeta,9200\n\nalpha,9300\n");
    EXPECT_EQ(Run({"list", "Software\\Tolvane"}).out, "");  // subkeys only

    EXPECT_EQ(Run({"delete", kServers, "Zeta,9200"}).status, 0);
    EXPECT_EQ(Run({"list", kServers}).out, "\nalpha,9300\n");
    // What the tool wrote is what the programs read.
    EXPECT_EQ(platform::RegistryKey::OpenRead(kServers)->ReadText("alpha,9300"), "x");
}

TEST_F(ToolTest, ABadCallSaysWhyAndWritesNothing) {
    ASSERT_EQ(Run({"set", "Software\\Tolvane\\Kavro", "Server", "host"}).status, 0);
    platform::RegistryKey::OpenWrite("Software\\Tolvane\\Kavro")
        ->WriteValue("ListenerPort", {platform::ValueKind::Number, "9200"});
    const std::string before = StoreBytes();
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
        std::string call;
        for (const std::string& arg : c.args) call += "[" + arg + "] ";
        SCOPED_TRACE(call);
        Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.err);
        EXPECT_EQ(StoreBytes(), before);
    }
    EXPECT_FALSE(platform::RegistryKey::OpenRead("Software\\New"));
}

TEST_F(ToolTest, AStoreThatCannotBeWrittenFailsTheCall) {
    fs::path fileAsRoot = root_.path() / "plain-file";
    std::ofstream(fileAsRoot) << "not a folder";
    setenv("TOLVANE_ROOT", fileAsRoot.c_str(), 1);
    Outcome outcome = Run({"set", "Software\\Tolvane\\Kavro", "Server", "host"});
    setenv("TOLVANE_ROOT", root_.path().c_str(), 1);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err, "tolvane-settings: cannot write the settings store " + (fileAsRoot / "registry.db").string() +
                               ": check that it is a writable SQLite file in a writable folder\n");
    EXPECT_EQ(TempRoot::readFile(fileAsRoot), "not a folder");
}

TEST_F(ToolTest, HelpGoesToStandardOutput) {
    Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("tolvane-settings set    KEY NAME VALUE"), std::string::npos);
    EXPECT_FALSE(fs::exists(root_.path() / "registry.db"));
}

}  // namespace
