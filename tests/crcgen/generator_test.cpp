#include "crcgen/SecurityFileGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "InvoiceCheck.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "shared/Hash.h"
#ifndef _WIN32
#include "support/BrokenStore.h"
#endif
#include "support/TempRoot.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>

namespace {

using namespace crcgen_testing;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

class SecurityFileGenerator : public ::testing::Test {
protected:
    GenerationOutcome Run() {
        GenerationOptions options;
        options.table = &ScrambleTable::BuiltIn();
        options.clock = [this] { return clock_ += 7; };
        return GenerateSecurityFiles(options);
    }
    testing_support::TempRoot root_;
    std::uint32_t clock_ = 1000;
};

TEST_F(SecurityFileGenerator, WritesBothFilesForAnyInvoice) {
    struct Case {
        const char* name;
        std::string invoice;
        Lines lines;
    };
    const Case cases[] = {
        {"empty invoice", "", {}},
        {"CR LF", "HDR^1^ACME\r\nITM^2^0002-7510-02\r\n", {"HDR^1^ACME", "ITM^2^0002-7510-02"}},
        {"LF only", "a^b\nc\n\nd\n", {"a^b", "c", "", "d"}},
        {"CR only", "a\rb\r", {"a", "b"}},
        {"no final line end", "first\r\nlast^line", {"first", "last^line"}},
        {"NUL byte", std::string("before\nhalf\0after\nmore\n", 24), {"before", "half"}},
        {"binary and carets", "\x01\xff^~ \x7f\n", {"\x01\xff^~ \x7f"}},
        {"long line", std::string(200'000, 'Q') + "\n", {std::string(200'000, 'Q')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : DriveNames()) fs::remove(root_.drive() / name);
        root_.writeDriveFile("INVOICE.DAT", c.invoice);
        GenerationOutcome outcome = Run();
        ASSERT_EQ(outcome.status, GenerationStatus::Done) << outcome.message;
        EXPECT_EQ(outcome.invoiceCrc, CrcText(c.invoice));
        EXPECT_EQ(outcome.securityLine.size(), 33u);
        ExpectFilesFor(c.invoice, c.lines, ScrambleTable::BuiltIn());
        EXPECT_EQ(DriveNames(), (Lines{outcome.invoiceCrc + ".DAT", "INVCRC.dat", "INVOICE.DAT"}));
    }
}

TEST_F(SecurityFileGenerator, EmptyInvoiceGivesTheZeroFiles) {
    root_.writeDriveFile("INVOICE.DAT", "");
    ASSERT_EQ(Run().status, GenerationStatus::Done);
    EXPECT_EQ(testing_support::TempRoot::readFile(root_.drive() / "00000000.DAT"), "");
    EXPECT_EQ(testing_support::TempRoot::readFile(root_.drive() / "INVCRC.dat"),
              "CRC^INVOICE.DAT^00000000^00000000\r\n");
}

TEST_F(SecurityFileGenerator, SecondRunKeepsTheNameAndMatchesItsOwnFile) {
    const std::string invoice = "HDR^0001^MCKESSON\nITM^1^00071-0155-23^LIPITOR 10MG^30^4.25\n";
    root_.writeDriveFile("INVOICE.DAT", invoice);
    GenerationOutcome first = Run();
    ASSERT_EQ(first.status, GenerationStatus::Done);
    std::string firstBytes = ExpectFilesFor(invoice, {"HDR^0001^MCKESSON", "ITM^1^00071-0155-23^LIPITOR 10MG^30^4.25"},
                                            ScrambleTable::BuiltIn());
    clock_ = 50'000'000;
    GenerationOutcome second = Run();
    ASSERT_EQ(second.status, GenerationStatus::Done);
    EXPECT_EQ(second.invoiceCrc, first.invoiceCrc);
    std::string secondBytes = ExpectFilesFor(invoice, {"HDR^0001^MCKESSON", "ITM^1^00071-0155-23^LIPITOR 10MG^30^4.25"},
                                             ScrambleTable::BuiltIn());
    EXPECT_NE(secondBytes, firstBytes);
    EXPECT_NE(second.scrambledCrc, first.scrambledCrc);
}

TEST_F(SecurityFileGenerator, NoInvoiceOnlyRemovesTheSecurityFile) {
    root_.writeDriveFile("invcrc.DAT", "CRC^INVOICE.DAT^11111111^22222222\r\n");
    root_.writeDriveFile("11111111.DAT", "old scrambled");
    GenerationOutcome outcome = Run();
    EXPECT_EQ(outcome.status, GenerationStatus::NoInvoice);
    EXPECT_EQ(DriveNames(), (Lines{"11111111.DAT"}));
    EXPECT_EQ(testing_support::TempRoot::readFile(root_.drive() / "11111111.DAT"), "old scrambled");
}

TEST_F(SecurityFileGenerator, FolderInTheWayOfTheScrambledFile) {
    const std::string invoice = "line one\nline two\n";
    root_.writeDriveFile("INVOICE.DAT", invoice);
    root_.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^11111111^22222222\r\n");
    const std::string name = CrcText(invoice) + ".DAT";
    fs::create_directory(root_.drive() / name);
    GenerationOutcome outcome = Run();
    EXPECT_EQ(outcome.status, GenerationStatus::Failed);
    EXPECT_EQ(outcome.message, "Cannot write \"C:\\" + name + "\": Is a directory");
    // The old security file is gone and no new one describes a file that was not written.
    EXPECT_EQ(DriveNames(), (Lines{name, "INVOICE.DAT"}));
}

TEST_F(SecurityFileGenerator, FolderInTheWayOfTheSecurityFile) {
    root_.writeDriveFile("INVOICE.DAT", "x\n");
    fs::create_directory(root_.drive() / "INVCRC.DAT");
    GenerationOutcome outcome = Run();
    EXPECT_EQ(outcome.status, GenerationStatus::Failed);
    EXPECT_EQ(outcome.message, "Cannot delete \"C:\\INVCRC.DAT\": Is a directory");
    EXPECT_EQ(DriveNames(), (Lines{"INVCRC.DAT", "INVOICE.DAT"}));
}

TEST_F(SecurityFileGenerator, InvoiceThatIsAFolderCountsAsMissing) {
    fs::create_directory(root_.drive() / "INVOICE.DAT");
    EXPECT_EQ(Run().status, GenerationStatus::NoInvoice);
}

#ifndef _WIN32  // links and FIFOs of POSIX
// A link planted as the invoice, to a file of another user that the planter could
// not read: its content would land, scrambled by a table everyone has, in a file
// the group reads. A FIFO would keep the run waiting for ever. Neither is an invoice.
TEST_F(SecurityFileGenerator, AnInvoiceThatIsALinkOrAFifoCountsAsMissing) {
    const fs::path secret = root_.path() / "secret";
    std::ofstream(secret) << "SOMEONE ELSE'S LINES\r\n";
    fs::create_symlink(secret, root_.drive() / "INVOICE.DAT");
    EXPECT_EQ(Run().status, GenerationStatus::NoInvoice);
    EXPECT_EQ(DriveNames(), (Lines{"INVOICE.DAT"}));

    fs::remove(root_.drive() / "INVOICE.DAT");
    ASSERT_EQ(::mkfifo((root_.drive() / "INVOICE.DAT").c_str(), 0600), 0);
    EXPECT_EQ(Run().status, GenerationStatus::NoInvoice);
    EXPECT_EQ(DriveNames(), (Lines{"INVOICE.DAT"}));
}
#endif

#ifndef _WIN32  // stores of SQLite, folders that tell case apart, fork
// A site table is set and another program holds the store past the wait (a store
// written before the write-ahead log): nothing may be scrambled with the built-in
// table, which the server would not read.
TEST_F(SecurityFileGenerator, AStoreThatCannotBeReadWritesNoFiles) {
    StoreSiteTable();
    root_.writeDriveFile("INVOICE.DAT", "NDC^00071-0155-23\n");
    platform::testing::SetStoreBusyTimeout(std::chrono::milliseconds(50));
    GenerationOutcome outcome;
    {
        testing_support::HeldStore held(true);
        ASSERT_TRUE(held.Held());
        outcome = GenerateSecurityFiles();  // the table in force
    }
    platform::testing::SetStoreBusyTimeout(std::chrono::seconds(5));
    EXPECT_EQ(outcome.status, GenerationStatus::Failed);
    EXPECT_EQ(outcome.message,
              "The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" cannot be read from the settings store " +
                  (root_.path() / "registry.db").string() +
                  ": another program has kept it busy for longer than 50 ms (database is locked).");
    EXPECT_EQ(DriveNames(), Lines{"INVOICE.DAT"});
}

// invcrc.dat, InvCrc.dat and INVCRC.DAT side by side, as a folder that tells case
// apart may hold them, and stale copies of the scrambled file's name.
TEST_F(SecurityFileGenerator, EveryCaseVariantGoesBeforeTheFilesAreWritten) {
    const std::string invoice = "HDR^0001^MCKESSON\n";
    const std::string crc = CrcText(invoice);
    std::string lower = crc;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    root_.writeDriveFile("INVOICE.DAT", invoice);
    for (const char* stale : {"invcrc.dat", "InvCrc.dat", "INVCRC.DAT"})
        root_.writeDriveFile(stale, "CRC^INVOICE.DAT^11111111^22222222\r\n");
    root_.writeDriveFile(lower + ".dat", "stale");
    root_.writeDriveFile(crc + ".dat", "stale");
    root_.writeDriveFile(crc + ".DAT", "stale");
    ASSERT_EQ(Run().status, GenerationStatus::Done);
    EXPECT_EQ(DriveNames(), (Lines{crc + ".DAT", "INVCRC.dat", "INVOICE.DAT"}));
    ExpectFilesFor(invoice, {"HDR^0001^MCKESSON"}, ScrambleTable::BuiltIn());
}

// A run killed in the middle of writing leaves its temporary behind; the next run
// removes it, and only what is its own.
TEST_F(SecurityFileGenerator, ARunRemovesTheTemporariesThatAKilledRunLeft) {
    root_.writeDriveFile("INVOICE.DAT", std::string(3 << 20, 'Q') + "\n");
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        platform::AtomicDriveFile scrambled("C:\\0A1B2C3D.DAT");
        scrambled.Write(std::string(2 << 20, 'x'));
        _exit(0);  // as if killed: the destructor never runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    root_.writeDriveFile(".invcrc.dat.Ab12Cd", "left by a killed run");
    const Lines others = {".INVOICE.DAT.Ab12Cd", ".NOTES.TXT.Ab12Cd", ".0A1B2C3D.DAT.tooLong", "0A1B2C3D.DAT.Ab12Cd"};
    for (const std::string& other : others) root_.writeDriveFile(other, "not ours");
    ASSERT_EQ(DriveNames().size(), 3 + others.size());

    ASSERT_EQ(Run().status, GenerationStatus::Done);
    Lines expected = others;
    const std::string crc = CrcText(std::string(3 << 20, 'Q') + "\n");
    expected.insert(expected.end(), {crc + ".DAT", "INVCRC.dat", "INVOICE.DAT"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DriveNames(), expected);
}

#endif

// Drive C held by another (a run of krtcrc, the upload utility reading or deleting):
// the run says so once, waits, and past its bound changes nothing, so it never
// removes the live temporary of another run nor writes while an upload deletes.
TEST_F(SecurityFileGenerator, ARunWaitsForDriveCAndPastTheBoundChangesNothing) {
    root_.writeDriveFile("INVOICE.DAT", "x\n");
    root_.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^11111111^22222222\r\n");
    root_.writeDriveFile(".INVCRC.dat.Ab12Cd", "the first run's, still being written");
    const Lines before = DriveNames();
    GenerationOptions options;
    options.driveWait = std::chrono::milliseconds(200);
    std::vector<std::string> notices;
    options.waiting = [&](const std::string& notice) { notices.push_back(notice); };
    {
        platform::DriveLock first;
        ASSERT_TRUE(first.Held());
        GenerationOutcome second = GenerateSecurityFiles(options);
        EXPECT_EQ(second.status, GenerationStatus::Failed);
        EXPECT_EQ(second.message, "Drive C has stayed in use by the upload utility or another run of krtcrc for "
                                  "200 ms; this run has changed nothing. Run krtcrc again once the upload has ended.");
        EXPECT_EQ(DriveNames(), before);
    }
    EXPECT_EQ(notices, (Lines{"Drive C is in use by the upload utility or another run of krtcrc; waiting up to "
                              "200 ms for it."}));
    notices.clear();
    EXPECT_EQ(GenerateSecurityFiles(options).status, GenerationStatus::Done);
    EXPECT_TRUE(notices.empty()) << "a free drive is taken at once";
}

}  // namespace
