// KRT_VENDOR_UPLOAD run as a program: with TOLVANE_UPLOAD_PRINT_REPORT=1, as tests and
// benchmarks run it (the report on standard output and its status), and without a
// display at all.
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

using testing_support::TempRoot;

// Runs the program with its standard output and error to the given files, in this
// environment less the variables named in `unset`, plus those in `add`; its exit status.
int RunProgram(const std::string& stdoutFile, const std::string& stderrFile,
               const std::vector<std::string>& unset, const std::vector<std::string>& add) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(unset.begin(), unset.end(), name) == unset.end()) env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KRT_VENDOR_UPLOAD_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunReport(const std::string& stdoutFile) {
    return RunProgram(stdoutFile, "/dev/null", {}, {"TOLVANE_UPLOAD_PRINT_REPORT=1"});
}

TEST(ReportHookTest, PrintsTheReportAndSaysWhetherOkWouldBeOffered) {
    TempRoot root;
    const auto out = root.path() / "report.txt";
    root.writeDriveFile("00000000.DAT", "");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    EXPECT_EQ(RunReport(out), 0);
    EXPECT_EQ(TempRoot::readFile(out),
              "The Security file is on the computer.\nThe Invoice file is on the computer.\n"
              "The Invoice file has passed the security check.\n \n"
              "Press the OK button to proceed with the upload.\n");

    std::filesystem::remove(root.drive() / "INVCRC.dat");
    EXPECT_EQ(RunReport(out), 1);
}

TEST(ReportHookTest, AReportThatCannotBeWrittenIsNoSuccess) {
    TempRoot root;
    root.writeDriveFile("00000000.DAT", "");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    // A full disk: the demo must not say that OK would be offered.
    EXPECT_EQ(RunReport("/dev/full"), 2);
}

}  // namespace

TEST(ProgramTest, WithoutADisplayItSaysSoAndEnds) {
    TempRoot root;
    const auto err = root.path() / "err.txt";
    const std::vector<std::string> displays{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    EXPECT_EQ(RunProgram("/dev/null", err, displays, {}), 1);
    EXPECT_EQ(TempRoot::readFile(err),
              "DRUG ACCOUNTABILITY UPLOAD: there is no desktop display to show the window on "
              "(DISPLAY is not set).\n");
    // A platform that draws nowhere is no display either: the window would wait unseen.
    EXPECT_EQ(RunProgram("/dev/null", err, displays, {"QT_QPA_PLATFORM=offscreen"}), 1);
    EXPECT_EQ(TempRoot::readFile(err),
              "DRUG ACCOUNTABILITY UPLOAD: there is no desktop display to show the window on "
              "(QT_QPA_PLATFORM is offscreen).\n");
}
