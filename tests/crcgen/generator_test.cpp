#include "crcgen/SecurityFileGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "InvoiceCheck.h"
#include "shared/Hash.h"
#include "support/TempRoot.h"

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

}  // namespace
