#include "crcgen/SecurityFileGenerator.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <new>

#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/Hash.h"
#include "shared/LineReader.h"

namespace {

constexpr const char* kOldSecurityFile = "C:\\INVCRC.DAT";

// The files this program writes: the security file and a scrambled invoice file,
// 8 hex digits + ".DAT".
bool IsOurFile(std::string_view fileName) {
    const std::string name = "C:\\" + std::string(fileName);
    if (platform::SameDriveFile(name, kSecurityFile)) return true;
    if (fileName.size() != 12 || !platform::SameDriveFile("C:\\" + std::string(fileName.substr(8)), "C:\\.DAT"))
        return false;
    return std::all_of(fileName.begin(), fileName.begin() + 8,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A read error must not pass as the checksum "00000000": the files would name
// and describe content that was never read.
std::string ChecksumOf(const std::string& windowsName) {
    FileChecksumResult result =
        platform::ReadingDriveFile(windowsName, "Cannot open", [&] { return FileChecksum(platform::DrivePath(windowsName)); });
    if (result.readError)
        throw std::runtime_error("Cannot read \"" + windowsName + "\": fewer bytes could be read than its size");
    return ChecksumText(result.checksum);
}

}  // namespace

GenerationOutcome GenerateSecurityFiles(const GenerationOptions& options) {
    GenerationOutcome outcome;
    try {
        // One run at a time, so that a run never removes the live temporary of another.
        platform::DriveLock lock;
        if (!lock.Held()) {
            outcome.message = "Another run of krtcrc is writing the files on drive C; this run has changed nothing.";
            return outcome;
        }
        // A run that was killed leaves its temporary behind, up to the invoice's size.
        platform::RemoveLeftoverTemporaries(IsOurFile);
        // Every case variant goes: where names differ in case only, the upload
        // utility could otherwise find a stale one.
        platform::DeleteDriveFileVariants(kOldSecurityFile);
        if (!platform::DriveFileExists(kInvoiceFile)) {
            outcome.status = GenerationStatus::NoInvoice;
            return outcome;
        }
        const ScrambleTable& table = options.table ? *options.table : ActiveScramblePad();
        const auto clock = options.clock ? options.clock : MillisecondsSinceMidnightUtc;

        outcome.invoiceCrc = ChecksumOf(kInvoiceFile);
        const std::string scrambledName = "C:\\" + outcome.invoiceCrc + ".DAT";

        platform::DeleteOtherCaseVariants(scrambledName);
        platform::AtomicDriveFile scrambled(scrambledName);
        auto invoice = platform::ReadingDriveFile(kInvoiceFile, "Cannot open",
                               [] { return std::make_unique<LineReader>(platform::DrivePath(kInvoiceFile)); });
        std::string_view line;
        while (platform::ReadingDriveFile(kInvoiceFile, "Cannot read", [&] { return invoice->Next(line); })) {
            char* out = scrambled.Append(line.size() + 4);
            table.ScrambleTo(line, clock(), out);
            out[line.size() + 2] = '\r';
            out[line.size() + 3] = '\n';
        }
        scrambled.Commit();

        outcome.scrambledCrc = ChecksumOf(scrambledName);
        outcome.securityLine = "CRC^INVOICE.DAT^" + outcome.invoiceCrc + "^" + outcome.scrambledCrc;
        platform::WriteDriveFile(kSecurityFile, outcome.securityLine + "\r\n");
        outcome.status = GenerationStatus::Done;
    } catch (const std::bad_alloc&) {
        // Memory grows only with the longest line; a file of one enormous line can exhaust it.
        outcome.status = GenerationStatus::Failed;
        outcome.message = "There is not enough memory to scramble the lines of \"" + std::string(kInvoiceFile) + "\".";
        outcome.securityLine.clear();
    } catch (const std::exception& e) {
        outcome.status = GenerationStatus::Failed;
        outcome.message = e.what();
        outcome.securityLine.clear();
    }
    return outcome;
}
