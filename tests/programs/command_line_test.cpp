// What each program answers on its command line: --help and its version, a value
// after "=" as well as in the next argument, and an argument it does not know
// refused before it touches anything: named in one line, then a pointer to --help.
#include "platform/settings.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::TempRoot;

// Every file under the machine root, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Paths are the keys, so comparing two snapshots shows a file added, removed or changed,
    // whatever order the folder walk took. Folders get a fixed text, so that a new empty folder
    // shows too.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[entry.path().string()] = entry.is_regular_file() ? TempRoot::readFile(entry.path()) : "<folder>";
    return files;
}

// One wrong command line. The arguments do not include the program's name, and the problem is just
// the middle of the expected message; the test adds the name before it and the pointer to --help
// after it.
struct Refusal {
    std::vector<std::string> args;
    std::string problem;  // the line after "program: "
};

// What differs between the programs under test. The name must be the one the program prints for
// itself, since the usage line, the version line and the refusals are compared with it; the second
// text is what RunProgram starts.
struct Program {
    const char* name;
    const char* program;
    const char* versionOption;
    // The exit status for a wrong argument differs by program: 3 for the first two in the table
    // and 2 for the others.
    int wrongArgumentStatus;
    std::vector<Refusal> own;  // beside the refusals every program makes
};

const Program kPrograms[] = {
    {"krtcrc", KRTCRC_PROGRAM, "--version", 3,
     {{{"now"}, "extra operand 'now'"}, {{"--", "--help"}, "extra operand '--help'"}}},
    {"KRT_VENDOR_UPLOAD", KRT_VENDOR_UPLOAD_PROGRAM, "--version", 3, {{{"x"}, "extra operand 'x'"}}},
    {"tolvane-settings", TOLVANE_SETTINGS_PROGRAM, "--version", 2,
     {{{"remove", "K", "N"}, "unknown command 'remove'"}}},
    // Its --version names the remote procedure's version.
    {"kavro-call", KAVRO_CALL_PROGRAM, "--program-version", 2,
     {{{"--time-limit"}, "option '--time-limit' requires an argument"},
      {{"--time-limit=0", "localhost", "9200", "X"}, "the time limit is a number of seconds from 1 to 86400"},
      {{"--debug=1", "localhost", "9200", "X"}, "option '--debug' doesn't allow an argument"},
      {{"--list=KEY", "localhost", "9200", "X"}, "--list takes SUBSCRIPT=VALUE with a subscript, not \"KEY\""},
      {{"localhost", "9200"}, "missing operand: the call is HOST PORT PROCEDURE [LITERAL ...]"}}},
    {"tolvane-sample-invoice", SAMPLE_INVOICE_PROGRAM, "--version", 2,
     {{{"--lines"}, "option '--lines' requires an argument"},
      {{"--lines=many", "out.txt"}, "--lines takes a whole number of lines, not 'many'"},
      {{"--lines", "-1", "out.txt"}, "--lines takes a whole number of lines, not '-1'"},
      {{"a.txt", "b.txt"}, "extra operand 'b.txt'"}}},
    {"tolvane-standin", STANDIN_PROGRAM, "--version", 2,
     {{{"--port"}, "option '--port' requires an argument"},
      {{"--port=92O0"}, "\"92O0\" is not a port number"},
      {{"--max-sessions=0"}, "--max-sessions takes a whole number from 1 to 10000, not \"0\""},
      {{"--address", "localhost"}, "the address must be dotted (a.b.c.d)"},
      {{"extra"}, "extra operand 'extra'"}}},
    {"upload-demo", UPLOAD_DEMO_PROGRAM, "--version", 2,
     {{{"--pace"}, "option '--pace' requires an argument"},
      {{"--pace=slow", "A", "V"}, "--pace takes milliseconds from 0 to 60000, not 'slow'"},
      {{"ACCESS", "VERIFY"}, "extra operand 'ACCESS'"},
      {{"--pace=0"}, "missing option: --access-code-file FILE is needed"}}},
};

TEST(CommandLine, EveryProgramAnswersHelpAndItsVersionAndNamesWhatItRefuses) {
    // Files that a program run by mistake would change.
    TempRoot root;
    root.writeDriveFile("INVOICE.DAT", "HDR^0001^CARDINAL HEALTH\r\n");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^11111111^22222222\r\n");
    // Writing a setting creates the settings store before the first snapshot, so that the store's
    // bytes are part of what must stay unchanged.
    platform::RegistryKey::OpenWrite("Software\\Tolvane\\Kavro")->WriteText("Server", "site-host");
    const auto before = Snapshot(root.path());

    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const std::string name = p.name;
        const auto help = RunProgram(p.program, {"--help"});
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix; the rest of the help text is free to change.
        EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(RunProgram(p.program, {"-h"}).out, help.out);

        const auto version = RunProgram(p.program, {p.versionOption});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, name + " " TOLVANE_VERSION "\n");
        EXPECT_EQ(version.err, "");

        // The last row proves that the whole line is parsed before help is given: --help comes
        // first and is valid, yet the unknown option after it decides. In "-hx" the h likewise
        // does not win over the x.
        std::vector<Refusal> refusals = {
            {{"--bogus"}, "unrecognized option '--bogus'"},
            {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
            {{"-x"}, "invalid option -- 'x'"},
            {{"-hx"}, "invalid option -- 'x'"},
            {{"--help=yes"}, "option '--help' doesn't allow an argument"},
            {{"--help", "--bogus"}, "unrecognized option '--bogus'"},
        };
        refusals.insert(refusals.end(), p.own.begin(), p.own.end());
        for (const Refusal& r : refusals) {
            std::string call;
            // Brackets show where one argument ends and the next begins, which matters for values
            // with blanks in them.
            for (const std::string& arg : r.args) call += "[" + arg + "] ";
            SCOPED_TRACE(call);
            const auto refused = RunProgram(p.program, r.args);
            EXPECT_EQ(refused.status, p.wrongArgumentStatus);
            EXPECT_EQ(refused.out, "");
            // For krtcrc with "now" this is "krtcrc: extra operand 'now'" and then "Try 'krtcrc
            // --help' for more information.", each ended by a newline. Standard output stays
            // empty, so a caller that reads it never takes a message for data.
            EXPECT_EQ(refused.err,
                      name + ": " + r.problem + "\nTry '" + name + " --help' for more information.\n");
        }
        // Compared once per program and inside the trace, so a difference is reported with the
        // name of the program that made it.
        EXPECT_EQ(Snapshot(root.path()), before);
    }
}

// A value after "=" is the same value as in the next argument.
TEST(CommandLine, AValueAfterAnEqualsSignIsTakenAsTheNextArgumentIs) {
    TempRoot root;
    const auto spaced = root.path() / "spaced.txt";
    const auto joined = root.path() / "joined.txt";
    ASSERT_EQ(RunProgram(SAMPLE_INVOICE_PROGRAM, {"--lines", "7", "--lf", spaced.string()}).status, 0);
    ASSERT_EQ(RunProgram(SAMPLE_INVOICE_PROGRAM, {"--lines=7", "--lf", joined.string()}).status, 0);
    const std::string bytes = TempRoot::readFile(spaced);
    // Equal files alone would also come out if both forms of the option were ignored. Counting
    // seven newlines shows that the value was used, and that the last line is ended like the
    // others.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);
    EXPECT_EQ(TempRoot::readFile(joined), bytes);
}

}  // namespace
