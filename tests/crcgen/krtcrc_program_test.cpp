// krtcrc as a vendor's unattended job runs it: no display, statuses and messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "InvoiceCheck.h"
#include "platform/settings.h"
#include "shared/Hash.h"
#include "support/TempRoot.h"

namespace {

using namespace crcgen_testing;

struct ProgramResult {
    int status = -1;
    std::string errorOutput;
};

// Runs krtcrc with no display at all, as on a machine without one, or with
// `platform` as QT_QPA_PLATFORM.
ProgramResult RunKrtcrc(const char* platform = nullptr) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        if (platform) setenv("QT_QPA_PLATFORM", platform, 1);
        alarm(60);  // a program that waits for a box no one sees fails the test, not the run
        execl(KRTCRC_PROGRAM, "krtcrc", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    ProgramResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.errorOutput.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Qt's offscreen platform may say a word on standard error; what we wrote is
// a line of its own.
bool HasLine(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

TEST(KrtcrcProgram, WritesTheFilesAndEndsWithZero) {
    testing_support::TempRoot root;
    const std::string invoice = "HDR^0001^CARDINAL HEALTH\r\nITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12\r\n";
    root.writeDriveFile("invoice.dat", invoice);
    ProgramResult result = RunKrtcrc();
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    ExpectFilesFor(invoice, {"HDR^0001^CARDINAL HEALTH", "ITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12"},
                   ScrambleTable::BuiltIn());
}

TEST(KrtcrcProgram, NoInvoiceEndsWithTwo) {
    testing_support::TempRoot root;
    root.writeDriveFile("INVCRC.dat", "old");
    ProgramResult result = RunKrtcrc();
    EXPECT_EQ(result.status, 2) << result.errorOutput;
    EXPECT_TRUE(DriveNames().empty());
}

TEST(KrtcrcProgram, FailureGoesToStandardErrorAndEndsWithOne) {
    testing_support::TempRoot root;
    root.writeDriveFile("INVOICE.DAT", "abc\n");
    std::filesystem::create_directory(root.drive() / (CrcText("abc\n") + ".DAT"));
    // No display at all, or a platform set that shows nothing (as a CI job sets it).
    for (const char* platform : {static_cast<const char*>(nullptr), "offscreen", "minimal"}) {
        SCOPED_TRACE(platform ? platform : "no display");
        ProgramResult result = RunKrtcrc(platform);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(HasLine(result.errorOutput, "Cannot write \"C:\\" + CrcText("abc\n") + ".DAT\": Is a directory"))
            << result.errorOutput;
    }
}

TEST(KrtcrcProgram, UsesTheStoredTableAndRefusesABadOne) {
    testing_support::TempRoot root;
    std::array<std::string_view, kScramblePadRows> rotated;
    std::string stored;
    for (int i = 0; i < kScramblePadRows; ++i) {
        rotated[i] = ScramblePad[(i + 3) % kScramblePadRows];
        stored += (i ? "^" : "") + std::string(rotated[i]);
    }
    platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, stored);
    root.writeDriveFile("INVOICE.DAT", "NDC^00071-0155-23\n");
    ProgramResult result = RunKrtcrc();
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    ExpectFilesFor("NDC^00071-0155-23\n", {"NDC^00071-0155-23"}, ScrambleTable(rotated));

    platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, stored.substr(1));
    result = RunKrtcrc();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errorOutput.find("The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" is refused"),
              std::string::npos)
        << result.errorOutput;
    EXPECT_FALSE(std::filesystem::exists(root.drive() / "INVCRC.dat"));
}

}  // namespace
