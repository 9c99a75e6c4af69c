// What each program answers on its command line: --help and its version, and an
// argument it does not know refused before it touches anything.
#include "platform/settings.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::TempRoot;

// Every file under the machine root, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[entry.path().string()] = entry.is_regular_file() ? TempRoot::readFile(entry.path()) : "<folder>";
    return files;
}

TEST(CommandLine, EveryProgramAnswersHelpAndItsVersionAndRefusesWhatItDoesNotKnow) {
    const struct {
        const char* name;
        const char* program;
        const char* versionOption;
        int wrongArgumentStatus;
    } programs[] = {
        {"krtcrc", KRTCRC_PROGRAM, "--version", 3},
        {"KRT_VENDOR_UPLOAD", KRT_VENDOR_UPLOAD_PROGRAM, "--version", 3},
        {"tolvane-settings", TOLVANE_SETTINGS_PROGRAM, "--version", 2},
        // Its --version names the remote procedure's version.
        {"kavro-call", KAVRO_CALL_PROGRAM, "--program-version", 2},
        {"tolvane-sample-invoice", SAMPLE_INVOICE_PROGRAM, "--version", 2},
        {"tolvane-standin", STANDIN_PROGRAM, "--version", 2},
    };
    // Files that a program run by mistake would change.
    TempRoot root;
    root.writeDriveFile("INVOICE.DAT", "HDR^0001^CARDINAL HEALTH\r\n");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^11111111^22222222\r\n");
    platform::RegistryKey::OpenWrite("Software\\Tolvane\\Kavro")->WriteText("Server", "site-host");
    const auto before = Snapshot(root.path());

    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        const auto help = RunProgram(p.program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: " + std::string(p.name), 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");

        const auto version = RunProgram(p.program, {p.versionOption});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(p.name) + " " TOLVANE_VERSION "\n");
        EXPECT_EQ(version.err, "");

        for (const char* wrong : {"--bogus", "-x"}) {
            SCOPED_TRACE(wrong);
            const auto refused = RunProgram(p.program, {wrong});
            EXPECT_EQ(refused.status, p.wrongArgumentStatus);
            EXPECT_EQ(refused.out, "");
            EXPECT_TRUE(refused.err.ends_with(help.out)) << refused.err;
        }
        EXPECT_EQ(Snapshot(root.path()), before);
    }
}

}  // namespace
