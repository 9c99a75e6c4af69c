// The upload utility's start-up check of the two files krtcrc left on drive C,
// callable without a window. The main window runs it in FormCreate and reports
// each finding as a line; the state it keeps is what the upload run sends.
//
// Steps, in order: the security file "C:\invcrc.dat" is there; its last line is
// the security line; piece 3 of it, cut at the first "~", names the scrambled
// invoice file "C:\" + piece + ".DAT"; that file is there; its CRC-32 as 8
// upper-case hex digits equals piece 4, character for character.
//
// The piece comes from outside the program and a later step deletes the file it
// names, so it must be a plain file name in the root of drive C: one holding "\",
// "/", ":" or NUL, or being "." or "..", counts as a scrambled file that is not
// there, and nothing outside the drive folder is ever opened. So does an empty
// piece, and one that names the security file or the plain invoice ("INVCRC",
// "INVOICE", in any case). A name that several files match regardless of case
// (a folder that tells case apart) is a file that is not there, too.
#pragma once

#include "platform/files.h"
#include "upload/LineList.h"
#include "shared/Names.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upload {

// The report lines, as the user reads them.
namespace report_text {
inline constexpr const char* kSecurityThere = "The Security file is on the computer.";
inline constexpr const char* kSecurityMissing = "The Security file is not on the computer";
inline constexpr const char* kInvoiceThere = "The Invoice file is on the computer.";
inline constexpr const char* kInvoiceMissing = "The Invoice file is not on the computer.";
inline constexpr const char* kPassed = "The Invoice file has passed the security check.";
inline constexpr const char* kNotPassed = "The Invoice file did not pass the security check.";
inline constexpr const char* kRetransmit = "Please have the vendor re-transmit the invoice data.";
inline constexpr const char* kBlank = " ";
inline constexpr const char* kPressOk = "Press the OK button to proceed with the upload.";
}  // namespace report_text

// The files the check read, as it read them, so that the upload run deletes these
// and no file that has come under their names meanwhile (a new delivery that krtcrc
// turned into a new pair while the window was open).
struct CheckedFiles {
    std::optional<platform::DriveFileIdentity> security;
    std::string securityLine;
    std::string scrambledFileName;
    std::optional<platform::DriveFileIdentity> scrambled;
    std::string scrambledChecksum;  // as computed
    // H1 as the security line names it (piece 3 up to "~"): "C:\INVOICE.DAT" is the
    // invoice behind the scrambled file only while its CRC-32 is this.
    std::string invoiceChecksum;
};

// What the check learnt, kept for the upload run.
struct StartupCheckState {
    bool CheckFailed = false;
    std::string SecurityLine;
    std::string ScrambledFileName;
    std::string ExpectedChecksum;
    std::string ActualChecksum;  // empty while the scrambled file was not found
    LineList InvoiceLines;
    CheckedFiles Checked;  // filled as far as the check got
};

// The files the check reads, by their drive names ("C:\NAME"). The real ones are
// the drive folder's; tests put a fault in.
class StartupCheckFiles {
public:
    virtual ~StartupCheckFiles() = default;
    // True when the name matches exactly one entry, and that is a file.
    virtual bool Exists(std::string_view name) = 0;
    // The last line of the file ("" for an empty one). Throws when it cannot be read.
    virtual std::string LastLine(std::string_view name) = 0;
    // All lines of the file. Throws when it cannot be read.
    virtual std::vector<std::string> Lines(std::string_view name) = 0;
    // The same in one buffer, as the check keeps them; by default made from Lines.
    virtual LineList LineListOf(std::string_view name) { return LineList(Lines(name)); }
    // Its CRC-32 as 8 upper-case hex digits ("00000000" after a read error).
    // Throws when it cannot be opened.
    virtual std::string Checksum(std::string_view name) = 0;
    // Drive C for the check alone while the result lives, so that what it records
    // of a file is the file it read: krtcrc waits meanwhile, and the check waits,
    // up to a bound, for a krtcrc at work. Throws when drive C stays in use or
    // cannot be used.
    virtual std::unique_ptr<platform::DriveLock> Hold();
    // The identity of the file now under the name; nothing when it is not there.
    virtual std::optional<platform::DriveFileIdentity> Identity(std::string_view name);
};

// The files of the drive folder ($TOLVANE_ROOT/C).
StartupCheckFiles& DriveCheckFiles();

// Whether piece 3, cut at "~", may name the scrambled file: a plain name in the
// drive's root, not empty, and neither the security file's nor the invoice's.
bool IsPlainScrambledName(std::string_view piece);

// The message when drive C stays in use past the wait.
std::string DriveInUseText(std::chrono::milliseconds wait);

// Runs the check: `report` gets each line as it is found; `state` is reset first.
// A read error is thrown as it came and stops the check there: the lines reported
// so far stand, CheckFailed is set, and the caller offers no button.
// Returns true when every check passed (the OK button is to be offered).
bool RunStartupCheck(StartupCheckState& state, const std::function<void(const std::string&)>& report,
                     StartupCheckFiles& files = DriveCheckFiles());

}  // namespace upload
