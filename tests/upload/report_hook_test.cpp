// KRT_VENDOR_UPLOAD run as a program: with TOLVANE_UPLOAD_PRINT_REPORT=1, as tests and
// benchmarks run it (the report on standard output and its status), and without a
// display at all.
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <string>

namespace {

using testing_support::TempRoot;

// `outputFile`: where standard output goes in place of being kept.
testing_support::ProgramRun RunReport(const std::string& outputFile = {}) {
    testing_support::ProgramEnvironment environment;
    environment.set = {"TOLVANE_UPLOAD_PRINT_REPORT=1"};
    environment.outputFile = outputFile;
    return testing_support::RunProgram(KRT_VENDOR_UPLOAD_PROGRAM, {}, environment);
}

TEST(ReportHookTest, PrintsTheReportAndSaysWhetherOkWouldBeOffered) {
    TempRoot root;
    root.writeDriveFile("00000000.DAT", "");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    const auto run = RunReport();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "The Security file is on the computer.\nThe Invoice file is on the computer.\n"
              "The Invoice file has passed the security check.\n \n"
              "Press the OK button to proceed with the upload.\n");

    std::filesystem::remove(root.drive() / "INVCRC.dat");
    EXPECT_EQ(RunReport().status, 1);
}

TEST(ReportHookTest, AReportThatCannotBeWrittenIsNoSuccess) {
    TempRoot root;
    root.writeDriveFile("00000000.DAT", "");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    // A full disk: the demo must not say that OK would be offered.
    EXPECT_EQ(RunReport("/dev/full").status, 2);
}

// The files are there, but drive C is closed to this user (outside the group that
// the package gives it, or by its mode): the report must not say that they are
// not on the computer.
TEST(ReportHookTest, ADriveThatCannotBeReadIsNotTakenForMissingFiles) {
    TempRoot root;
    root.writeDriveFile("00000000.DAT", "");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    testing_support::ProgramEnvironment environment;
    environment.set = {"TOLVANE_UPLOAD_PRINT_REPORT=1"};
    // As the package makes them: the owner and the group only.
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_all);
    std::filesystem::permissions(root.drive(), std::filesystem::perms::owner_all | std::filesystem::perms::group_all);
    const bool asRoot = geteuid() == 0;
    if (asRoot) environment.user = 65534;  // nobody, in neither
    else std::filesystem::permissions(root.drive(), std::filesystem::perms::none);
    const auto run = testing_support::RunProgram(KRT_VENDOR_UPLOAD_PROGRAM, {}, environment);
    std::filesystem::permissions(root.drive(), std::filesystem::perms::owner_all | std::filesystem::perms::group_all);

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "DRUG ACCOUNTABILITY UPLOAD: Cannot read the folder of drive C (" + root.drive().string() +
                           "): Permission denied\n");
}

}  // namespace

TEST(ProgramTest, WithoutADisplayItSaysSoAndEnds) {
    TempRoot root;
    testing_support::ProgramEnvironment noDisplay;
    noDisplay.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const auto run = testing_support::RunProgram(KRT_VENDOR_UPLOAD_PROGRAM, {}, noDisplay);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "DRUG ACCOUNTABILITY UPLOAD: there is no desktop display to show the window on "
              "(DISPLAY is not set).\n");
    // A platform that draws nowhere is no display either: the window would wait unseen.
    noDisplay.set = {"QT_QPA_PLATFORM=offscreen"};
    const auto unseen = testing_support::RunProgram(KRT_VENDOR_UPLOAD_PROGRAM, {}, noDisplay);
    EXPECT_EQ(unseen.status, 1);
    EXPECT_EQ(unseen.err,
              "DRUG ACCOUNTABILITY UPLOAD: there is no desktop display to show the window on "
              "(QT_QPA_PLATFORM is offscreen).\n");
}
