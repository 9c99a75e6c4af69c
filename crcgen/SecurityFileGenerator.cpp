#include "crcgen/SecurityFileGenerator.h"

#include <exception>
#include <memory>
#include <new>

#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/Hash.h"
#include "shared/LineReader.h"

namespace {

constexpr const char* kOldSecurityFile = "C:\\INVCRC.DAT";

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
        platform::DeleteDriveFile(kOldSecurityFile);
        if (!platform::DriveFileExists(kInvoiceFile)) {
            outcome.status = GenerationStatus::NoInvoice;
            return outcome;
        }
        const ScrambleTable& table = options.table ? *options.table : ActiveScramblePad();
        const auto clock = options.clock ? options.clock : MillisecondsSinceMidnightUtc;

        outcome.invoiceCrc = ChecksumOf(kInvoiceFile);
        const std::string scrambledName = "C:\\" + outcome.invoiceCrc + ".DAT";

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
