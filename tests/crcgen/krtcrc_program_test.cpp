// krtcrc as a vendor's unattended job runs it: no display, statuses and messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "InvoiceCheck.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "shared/Hash.h"
#include "support/BrokenStore.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

namespace {

using namespace crcgen_testing;
using testing_support::HasLine;

// Runs krtcrc with no display at all, as on a machine without one, or with
// `platform` as QT_QPA_PLATFORM.
testing_support::ProgramRun RunKrtcrc(const char* platform = nullptr) {
    // The three variables are dropped whatever `platform` is, so the desktop session of whoever
    // runs the tests cannot change the result; with a null `platform` none of them is set again.
    testing_support::ProgramEnvironment environment;
    environment.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    if (platform) environment.set.push_back(std::string("QT_QPA_PLATFORM=") + platform);
    return testing_support::RunProgram(KRTCRC_PROGRAM, {}, environment);
}

TEST(KrtcrcProgram, WritesTheFilesAndEndsWithZero) {
    testing_support::TempRoot root;
    const std::string invoice = "HDR^0001^CARDINAL HEALTH\r\nITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12\r\n";
    // The name is in lower case here and in capitals in the tests below; the program has to find
    // the invoice under either. The lines expected further down come without their CR LF.
    root.writeDriveFile("invoice.dat", invoice);
    testing_support::ProgramRun result = RunKrtcrc();
    EXPECT_EQ(result.status, 0) << result.err;
    ExpectFilesFor(invoice, {"HDR^0001^CARDINAL HEALTH", "ITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12"},
                   ScrambleTable::BuiltIn());
}

TEST(KrtcrcProgram, NoInvoiceEndsWithTwo) {
    testing_support::TempRoot root;
    // An INVCRC.dat left by an earlier run has to go even when there is no invoice: the drive must
    // end up empty, not merely without new files.
    root.writeDriveFile("INVCRC.dat", "old");
    testing_support::ProgramRun result = RunKrtcrc();
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(DriveNames().empty());
}

TEST(KrtcrcProgram, FailureGoesToStandardErrorAndEndsWithOne) {
    testing_support::TempRoot root;
    root.writeDriveFile("INVOICE.DAT", "abc\n");
    // The output file is named after the checksum of the invoice's whole text, line end included.
    // A directory of that name makes the write fail, and unlike missing permissions it does so for
    // root as well.
    std::filesystem::create_directory(root.drive() / (CrcText("abc\n") + ".DAT"));
    // No display at all, or a platform set that shows nothing (as a CI job sets it).
    for (const char* platform : {static_cast<const char*>(nullptr), "offscreen", "minimal"}) {
        SCOPED_TRACE(platform ? platform : "no display");
        testing_support::ProgramRun result = RunKrtcrc(platform);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(HasLine(result.err, "Cannot write \"C:\\" + CrcText("abc\n") + ".DAT\": Is a directory"))
            << result.err;
    }
}

// Started while the upload utility holds drive C (here this test holds it): it
// says so in the journal, touches nothing, and does its work once drive C is free.
TEST(KrtcrcProgram, WaitsWhileDriveCIsHeldAndThenWritesTheFiles) {
    testing_support::TempRoot root;
    const std::string invoice = "HDR^0002^MCKESSON\r\n";
    root.writeDriveFile("INVOICE.DAT", invoice);
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^11111111^22222222\r\n");
    // The program has to find drive C taken when it starts; if the test did not get the lock, the
    // rest would prove nothing about waiting, hence the ASSERT.
    auto held = std::make_unique<platform::DriveLock>();
    ASSERT_TRUE(held->Held());
    testing_support::ProgramEnvironment environment;
    environment.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    testing_support::StartedProgram krtcrc(KRTCRC_PROGRAM, {}, environment);
    ASSERT_TRUE(krtcrc.WaitForError("krtcrc: Drive C is in use by the upload utility or another run of krtcrc; "
                                    "waiting up to 60 s for it.\n"));
    // Once the message is out the program has met the lock, so the file is read during the wait;
    // the old line must still be there.
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "INVCRC.dat"), "CRC^INVOICE.DAT^11111111^22222222\r\n");
    // The release has to come before Wait(): the other way round, the test would wait for a
    // program that is waiting for the test.
    held.reset();
    const testing_support::ProgramRun result = krtcrc.Wait();
    EXPECT_EQ(result.status, 0) << result.err;
    ExpectFilesFor(invoice, {"HDR^0002^MCKESSON"}, ScrambleTable::BuiltIn());
}

TEST(KrtcrcProgram, UsesTheStoredTableAndRefusesABadOneOrAStoreThatCannotBeRead) {
    testing_support::TempRoot root;
    const auto rotated = StoreSiteTable();
    root.writeDriveFile("INVOICE.DAT", "NDC^00071-0155-23\n");
    testing_support::ProgramRun result = RunKrtcrc();
    EXPECT_EQ(result.status, 0) << result.err;
    ExpectFilesFor("NDC^00071-0155-23\n", {"NDC^00071-0155-23"}, ScrambleTable(rotated));

    // Only the first element of the table replaces the stored text, which leaves a setting that
    // can be read but is not accepted.
    platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, rotated[0]);
    result = RunKrtcrc();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" is refused"),
              std::string::npos)
        << result.err;
    // The first run wrote this file, so its absence shows that a refused table also removes the
    // earlier result.
    EXPECT_FALSE(std::filesystem::exists(root.drive() / "INVCRC.dat"));

    testing_support::WriteGarbageStore();
    result = RunKrtcrc();
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(HasLine(result.err, "The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" cannot be read "
                                    "from the settings store " + (root.path() / "registry.db").string() +
                                    ": file is not a database."))
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(root.drive() / "INVCRC.dat"));
}

}  // namespace
