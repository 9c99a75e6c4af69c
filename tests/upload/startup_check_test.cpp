#include "crcgen/SecurityFileGenerator.h"
#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/LineReader.h"
#include "support/TempRoot.h"
#include "upload/StartupCheck.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>

using namespace upload;
#endif

namespace {

using Lines = std::vector<std::string>;
namespace rt = report_text;

const Lines kPassed = {rt::kSecurityThere, rt::kInvoiceThere, rt::kPassed, rt::kBlank, rt::kPressOk};
const Lines kDiffer = {rt::kSecurityThere, rt::kInvoiceThere, rt::kNotPassed, rt::kRetransmit};
const Lines kNoInvoice = {rt::kSecurityThere, rt::kInvoiceMissing};

class StartupCheckTest : public ::testing::Test {
protected:
    Lines Run(StartupCheckFiles& files = DriveCheckFiles()) {
        Lines lines;
        passed = RunStartupCheck(state, [&](const std::string& line) { lines.push_back(line); }, files);
        return lines;
    }
    std::string Crc(std::string_view name) { return ChecksumText(FileChecksum(root.drive() / name).checksum); }

    testing_support::TempRoot root;
    StartupCheckState state;
    bool passed = false;
};

TEST_F(StartupCheckTest, FilesThatKrtcrcWritesPass) {
    root.writeDriveFile("INVOICE.DAT", "LINE ONE\r\nLINE TWO\r\n");
    const auto generated = GenerateSecurityFiles();
    ASSERT_EQ(generated.status, GenerationStatus::Done) << generated.message;

    EXPECT_EQ(Run(), kPassed);
    EXPECT_TRUE(passed);
    EXPECT_FALSE(state.CheckFailed);
    EXPECT_EQ(state.SecurityLine, generated.securityLine);
    EXPECT_EQ(state.ScrambledFileName, "C:\\" + generated.invoiceCrc + ".DAT");
    EXPECT_EQ(state.ExpectedChecksum, generated.scrambledCrc);
    EXPECT_EQ(state.ActualChecksum, generated.scrambledCrc);
    EXPECT_EQ(state.InvoiceLines.size(), 2u);
}

TEST_F(StartupCheckTest, SecurityLineRules) {
    root.writeDriveFile("0A1B2C3D.DAT", "A\r\nB");
    const std::string crc = Crc("0A1B2C3D.DAT");
    std::string lower = crc;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        std::string security;
        Lines report;
        std::string scrambledName;
    } cases[] = {
        {"only the last line counts", "CRC^INVOICE.DAT^FFFFFFFF^00000000\r\nCRC^INVOICE.DAT^0A1B2C3D^" + crc + "\r\n",
         kPassed, "C:\\0A1B2C3D.DAT"},
        {"piece 3 cut at ~", "CRC^INVOICE.DAT^0A1B2C3D~X^" + crc, kPassed, "C:\\0A1B2C3D.DAT"},
        {"~ in piece 4 differs", "CRC^INVOICE.DAT^0A1B2C3D^" + crc + "~", kDiffer, "C:\\0A1B2C3D.DAT"},
        {"lower-case piece 4 differs", "CRC^INVOICE.DAT^0A1B2C3D^" + lower, kDiffer, "C:\\0A1B2C3D.DAT"},
        {"name case does not matter", "CRC^INVOICE.DAT^0a1b2c3d^" + crc, kPassed, "C:\\0a1b2c3d.DAT"},
        {"empty last line", "CRC^INVOICE.DAT^0A1B2C3D^" + crc + "\r\n\r\n", kNoInvoice, "C:\\.DAT"},
        {"empty piece 3", "CRC^INVOICE.DAT^^" + crc, kNoInvoice, "C:\\.DAT"},
        {"no carets", "CRC", kNoInvoice, "C:\\.DAT"},
        {"empty file", "", kNoInvoice, "C:\\.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeDriveFile("INVCRC.dat", c.security);
        EXPECT_EQ(Run(), c.report);
        EXPECT_EQ(passed, c.report == kPassed);
        EXPECT_EQ(state.CheckFailed, !passed);
        EXPECT_EQ(state.ScrambledFileName, c.scrambledName);
        if (c.report == kNoInvoice) {
            EXPECT_TRUE(state.ActualChecksum.empty());
            EXPECT_TRUE(state.InvoiceLines.empty());
        } else {
            EXPECT_EQ(state.ActualChecksum, crc);
            EXPECT_EQ(state.InvoiceLines, (Lines{"A", "B"}));
        }
    }
}

TEST_F(StartupCheckTest, EmptyScrambledFileWithZeroChecksumPasses) {
    root.writeDriveFile("00000000.DAT", "");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    EXPECT_EQ(Run(), kPassed);
    EXPECT_TRUE(state.InvoiceLines.empty());
}

TEST_F(StartupCheckTest, PieceThatNamesAnythingButAPlainDriveFileIsNotThere) {
    // Each of these would reach a file that exists, if it were followed.
    std::filesystem::create_directories(root.drive() / "sub");
    root.writeDriveFile("sub/X.DAT", "x");
    std::ofstream(root.path() / "OUT.DAT") << "x";
    root.writeDriveFile("..DAT", "x");
    root.writeDriveFile("...DAT", "x");
    const char* pieces[] = {"..\\OUT", "../OUT", "sub\\X", "sub/X", "C:OUT", ".", "..", "/tmp/OUT"};
    for (const char* piece : pieces) {
        SCOPED_TRACE(piece);
        root.writeDriveFile("INVCRC.dat", std::string("CRC^INVOICE.DAT^") + piece + "^00000000");
        EXPECT_EQ(Run(), kNoInvoice);
        EXPECT_TRUE(state.CheckFailed);
        EXPECT_FALSE(IsPlainScrambledName(piece));
    }
    EXPECT_TRUE(IsPlainScrambledName("0A1B2C3D"));
}

// Piece 3 naming the security file, the plain invoice (which would pass as its own
// scrambled copy and go up unscrambled) or nothing: each file exists with piece 4
// as its checksum, and each counts as a scrambled file that is not there.
TEST_F(StartupCheckTest, PieceThatNamesTheSecurityFileTheInvoiceOrNothingIsNotThere) {
    root.writeDriveFile("INVOICE.DAT", "HDR^0001^CARDINAL HEALTH\r\n");
    root.writeDriveFile(".DAT", "x");
    const struct {
        const char* piece;
        const char* file;  // whose checksum piece 4 holds; nullptr: the security file's own cannot be known
    } cases[] = {
        {"INVOICE", "INVOICE.DAT"}, {"Invoice", "INVOICE.DAT"}, {"", ".DAT"}, {"INVCRC", nullptr}, {"invcrc", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        const std::string crc = c.file ? Crc(c.file) : "00000000";
        root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^" + std::string(c.piece) + "^" + crc + "\r\n");
        EXPECT_EQ(Run(), kNoInvoice);
        EXPECT_TRUE(state.CheckFailed);
        EXPECT_TRUE(state.InvoiceLines.empty());
        EXPECT_FALSE(IsPlainScrambledName(c.piece));
    }
}

// Names that differ only in case, side by side (a folder that tells case apart):
// any of them could be a stale copy, so the name names no file.
TEST_F(StartupCheckTest, ANameThatSeveralFilesMatchIsNotThere) {
    root.writeDriveFile("00000000.DAT", "");
    const std::string line = "CRC^INVOICE.DAT^00000000^00000000\r\n";
    root.writeDriveFile("INVCRC.dat", line);
    ASSERT_EQ(Run(), kPassed);

    root.writeDriveFile("invcrc.DAT", line);
    EXPECT_EQ(Run(), (Lines{rt::kSecurityMissing, rt::kNotPassed, rt::kRetransmit}));
    EXPECT_TRUE(state.CheckFailed);

    std::filesystem::remove(root.drive() / "invcrc.DAT");
    root.writeDriveFile("00000000.dat", "");
    EXPECT_EQ(Run(), kNoInvoice);
    EXPECT_TRUE(state.CheckFailed);
    EXPECT_TRUE(state.ActualChecksum.empty());
}

// Delegates to the drive folder, failing at one chosen read.
class FaultyFiles : public StartupCheckFiles {
public:
    enum class Fault { LastLine, Lines, Checksum } fault;
    explicit FaultyFiles(Fault f) : fault(f) {}
    bool Exists(std::string_view name) override { return DriveCheckFiles().Exists(name); }
    std::string LastLine(std::string_view name) override {
        if (fault == Fault::LastLine) Fail(name);
        return DriveCheckFiles().LastLine(name);
    }
    std::vector<std::string> Lines(std::string_view name) override {
        if (fault == Fault::Lines) Fail(name);
        return DriveCheckFiles().Lines(name);
    }
    std::string Checksum(std::string_view name) override {
        if (fault == Fault::Checksum) Fail(name);
        return DriveCheckFiles().Checksum(name);
    }
    [[noreturn]] static void Fail(std::string_view name) {
        throw std::system_error(EBUSY, std::generic_category(), "Cannot open \"" + std::string(name) + "\"");
    }
};

TEST_F(StartupCheckTest, ReadErrorStopsTheCheckWhereItWas) {
    root.writeDriveFile("INVOICE.DAT", "LINE\r\n");
    ASSERT_EQ(GenerateSecurityFiles().status, GenerationStatus::Done);
    struct Case {
        FaultyFiles::Fault fault;
        Lines before;
    } cases[] = {
        {FaultyFiles::Fault::LastLine, {rt::kSecurityThere}},
        {FaultyFiles::Fault::Lines, {rt::kSecurityThere}},
        {FaultyFiles::Fault::Checksum, {rt::kSecurityThere, rt::kInvoiceThere}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        FaultyFiles files(c.fault);
        Lines lines;
        EXPECT_THROW(RunStartupCheck(state, [&](const std::string& l) { lines.push_back(l); }, files),
                     std::system_error);
        EXPECT_EQ(lines, c.before);
        EXPECT_TRUE(state.CheckFailed);
    }
}

#ifndef _WIN32  // links and FIFOs of POSIX
// Anyone who may write drive C can plant a link there: to a security pair kept
// elsewhere, or to a file of another user. A link, a FIFO or a folder is no file of
// the drive: "not on the computer", nothing read through it, no wait on a FIFO.
TEST_F(StartupCheckTest, ALinkOrAFifoIsNotOnTheComputer) {
    namespace fs = std::filesystem;
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "00000000.DAT", std::ios::binary);
    std::ofstream(elsewhere / "INVCRC.dat", std::ios::binary) << "CRC^INVOICE.DAT^00000000^00000000\r\n";
    const Lines kNoSecurity = {rt::kSecurityMissing, rt::kNotPassed, rt::kRetransmit};

    fs::create_symlink(elsewhere / "INVCRC.dat", root.drive() / "INVCRC.dat");
    root.writeDriveFile("00000000.DAT", "");
    EXPECT_EQ(Run(), kNoSecurity);
    EXPECT_TRUE(state.SecurityLine.empty());

    fs::remove(root.drive() / "INVCRC.dat");
    ASSERT_EQ(::mkfifo((root.drive() / "INVCRC.dat").c_str(), 0600), 0);
    EXPECT_EQ(Run(), kNoSecurity);

    fs::remove(root.drive() / "INVCRC.dat");
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    ASSERT_EQ(Run(), kPassed);
    fs::remove(root.drive() / "00000000.DAT");
    fs::create_symlink(elsewhere / "00000000.DAT", root.drive() / "00000000.DAT");
    EXPECT_EQ(Run(), kNoInvoice);
    EXPECT_TRUE(state.InvoiceLines.empty());
    EXPECT_TRUE(state.ActualChecksum.empty());

    fs::remove(root.drive() / "00000000.DAT");
    ASSERT_EQ(::mkfifo((root.drive() / "00000000.DAT").c_str(), 0600), 0);
    EXPECT_EQ(Run(), kNoInvoice);
}

// The drive's files as the check reads them, but the security file swapped for a
// link right after it was found: what a planted link meets between the check and
// the read.
class SwappedAfterTheCheck : public StartupCheckFiles {
public:
    explicit SwappedAfterTheCheck(std::filesystem::path target) : target_(std::move(target)) {}
    bool Exists(std::string_view name) override {
        const bool there = DriveCheckFiles().Exists(name);
        const auto file = platform::DrivePath(name);
        std::filesystem::remove(file);
        std::filesystem::create_symlink(target_, file);
        return there;
    }
    std::string LastLine(std::string_view name) override { return DriveCheckFiles().LastLine(name); }
    std::vector<std::string> Lines(std::string_view name) override { return DriveCheckFiles().Lines(name); }
    std::string Checksum(std::string_view name) override { return DriveCheckFiles().Checksum(name); }

private:
    std::filesystem::path target_;
};

// Such a read fails, and its error names the file as the user knows it, not the
// host folder behind drive C.
TEST_F(StartupCheckTest, ALinkPlantedAfterTheCheckIsNotReadAndTheErrorNamesTheDriveFile) {
    const auto secret = root.path() / "secret";
    std::ofstream(secret) << "CRC^INVOICE.DAT^00000000^00000000\r\n";
    root.writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^00000000^00000000\r\n");
    SwappedAfterTheCheck files(secret);
    try {
        Run(files);
        FAIL() << "the check read through a link";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read \"C:\\invcrc.dat\": ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(state.SecurityLine.empty());
}
#endif

// Started while krtcrc holds drive C (this test holds it, and writes the security
// file last as krtcrc does): the check waits and reads the finished pair, where it
// would have found no security file.
TEST_F(StartupCheckTest, TheCheckWaitsForKrtcrcAtWorkAndReadsWhatItWrote) {
    root.writeDriveFile("INVOICE.DAT", "LINE ONE\r\n");
    ASSERT_EQ(GenerateSecurityFiles().status, GenerationStatus::Done);
    const std::string security = testing_support::TempRoot::readFile(root.drive() / "INVCRC.dat");
    std::filesystem::remove(root.drive() / "INVCRC.dat");
    Lines lines;
    auto krtcrc = std::make_unique<platform::DriveLock>();
    ASSERT_TRUE(krtcrc->Held());
    std::thread check([&] { lines = Run(); });
    root.writeDriveFile("INVCRC.dat", security);
    krtcrc.reset();
    check.join();
    EXPECT_EQ(lines, kPassed);
    EXPECT_TRUE(state.Checked.security.has_value());
    EXPECT_EQ(state.Checked.securityLine, state.SecurityLine);
}

}  // namespace

namespace {

// The lines held in one buffer are the lines as every file of the system is read:
// empty lines, each kind of line end, a NUL that ends the reading.
TEST(LineList, HoldsTheLinesAsReadLinesReadsThem) {
    testing_support::TempRoot root;
    const std::string files[] = {"", "A", "A\r\nB\r\n", "\n\nC\r", "one\rtwo\n\r\nthree", std::string("x\ny\0z", 5)};
    for (const std::string& text : files) {
        root.writeDriveFile("LINES.DAT", text);
        const auto path = root.drive() / "LINES.DAT";
        const Lines expected = ReadLines(path);
        const LineList held = ReadLineList(path);
        EXPECT_EQ(held, expected) << "file: " << ::testing::PrintToString(text);
        ASSERT_EQ(held.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(held[i], expected[i]);
        EXPECT_EQ(LineList(expected), held);
    }
}

}  // namespace
