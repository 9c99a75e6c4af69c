#include "crcgen/SecurityFileGenerator.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/Hash.h"
#include "shared/LineReader.h"

namespace {

// kSecurityFile as the deletion of an old one has always spelt it: where a failure
// names the file by the name given (Windows), this is the name the message shows.
constexpr const char* kOldSecurityFileShown = "C:\\INVCRC.DAT";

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

std::string WaitText(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 != 0) return std::to_string(wait.count()) + " ms";
    return std::to_string(wait.count() / 1000) + " s";
}

}  // namespace

GenerationOutcome GenerateSecurityFiles(const GenerationOptions& options) {
    GenerationOutcome outcome;
    try {
        // Drive C to itself: no other run removes its live temporary, and no upload
        // deletes a file it is writing. Nothing would start it again for an invoice
        // that does not change, so it waits rather than give up at once.
        std::unique_ptr<platform::DriveLock> lock = std::make_unique<platform::DriveLock>();
        if (!lock->Held()) {
            const std::string notice =
                "Drive C is in use by the upload utility or another run of krtcrc; waiting up to " +
                WaitText(options.driveWait) + " for it.";
            if (options.waiting) options.waiting(notice);
            else std::cerr << "krtcrc: " << notice << std::endl;
            lock = std::make_unique<platform::DriveLock>(options.driveWait);
        }
        if (!lock->Held()) {
            outcome.message = "Drive C has stayed in use by the upload utility or another run of krtcrc for " +
                              WaitText(options.driveWait) +
                              "; this run has changed nothing. Run krtcrc again once the upload has ended.";
            return outcome;
        }
        // A run that was killed leaves its temporary behind, up to the invoice's size.
        platform::RemoveLeftoverTemporaries(IsOurFile);
        // Every case variant goes: where names differ in case only, the upload
        // utility could otherwise find a stale one.
        platform::DeleteDriveFileVariants(kOldSecurityFileShown);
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
