// The upload run behind the main window's OK button, callable without a window:
// the security file goes, the user picks a server and signs on, the server is
// asked whether this user may upload ("KEY"), every invoice line goes to the
// server in batches of 1001 under "KRT UPLOAD", the invoice files go, and the
// closing call ("******") tells the server that all lines are there.
//
// The run talks to the client component, the window, the message boxes
// (platform/dialogs.h), the drive files and the server choice; all but the
// component and the boxes come in through the small interfaces below, so tests
// run it against the stand-in server with or without a window.
//
// Calls of a run of M lines, in order:
//   context "KRT GUI UPLOAD" (the first use of the component connects and signs on)
//   "KRT UPLOAD" "0"="KEY"; a first answer line that is not the number 1 ends the run
//   per full batch: context, then "0".."1000" = the next 1001 lines (after the
//     first batch also "1001", "1002" empty, left by the pre-fill)
//   the final batch: the lines left, the rest of the pre-fill empty
//   "KRT UPLOAD" "0"="******", "1".."1002" empty, under a 600-second limit
// Each line goes as its number over the whole file, "^" and the line as it stands.
// A batch call that fails is made once more at once with the same list; the next
// line then goes alone under "1000" as a batch of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upload/StartupCheck.h"

namespace rpc {
class TMult;
class TRPCKavro;
}  // namespace rpc

namespace upload {

// The main window as the run sees it.
class UploadRunWindow {
public:
    virtual ~UploadRunWindow() = default;
    virtual void HideButtons() = 0;  // OK and Cancel
    virtual void HideReport() = 0;   // emptied and hidden
    // The report shown again with `line` as its only line.
    virtual void ShowReportLine(const std::string& line) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void HideStatus() = 0;
    virtual void StartAnimation() = 0;  // shown and playing
    virtual void StopAnimation() = 0;   // stopped and hidden
    virtual void HideAnimation() = 0;
    virtual void Repaint() = 0;
    // Handles the window messages that are waiting, once: the window repaints and
    // its menu works while the run goes on. A modal window opened from the menu
    // (the about box) holds the run here until it closes.
    virtual void ProcessMessages() = 0;
    // True once the user has asked the program to end (FILE, E&XIT) during the
    // run: the run still goes to its end, but the closing box is not waited on.
    virtual bool EndAsked() = 0;
    virtual void EndProgram() = 0;
};

// The drive files the run deletes: those the start-up check read, and only while
// they are still those files. Whatever has come under their names since (a new
// delivery, and the pair krtcrc made of it) stays for the next start. Deleting a
// file that is not there, or that cannot be deleted, is not the run's concern.
class UploadRunFiles {
public:
    virtual ~UploadRunFiles() = default;
    // Drive C for the run alone while the result lives, so that krtcrc neither
    // writes while the run deletes nor has a file deleted that it has just
    // written: krtcrc waits meanwhile. Waits itself, up to a bound, for a krtcrc
    // at work; nothing when drive C stayed in use.
    virtual std::unique_ptr<platform::DriveLock> Hold() = 0;
    // Both are called while holding drive C.
    // The security file, while it is the one the check read (same file, same last line).
    virtual void DeleteSecurityFile(const CheckedFiles& checked) = 0;
    // The scrambled file, while it is the one the check read (same file, same
    // checksum); then "C:\INVOICE.DAT", while its CRC-32 is the one the security
    // line named and no newer scrambled file stands under the scrambled file's name.
    virtual void DeleteInvoiceFiles(const CheckedFiles& checked) = 0;
};

// The drive folder's files. A name outside the root of drive C is never touched.
UploadRunFiles& DriveRunFiles();

// The server choice: sets the server name and port text; 1 chosen, 2 cancelled
// (the texts then keep what they held).
using ServerChoice = std::function<int(std::string& server, std::string& port)>;

// What the run tells the workstation's record of uploads as it goes (the
// history): facts only, never a code or an invoice line. A record must not fail
// or hold up the run: each call swallows its own trouble.
class UploadRunRecord {
public:
    virtual ~UploadRunRecord() = default;
    // The invoice as the start-up check found it.
    virtual void Begin(const CheckedFiles& checked, std::size_t lineCount) = 0;
    // The step now under way (one of upload_step); a run that ends without
    // saying how stopped here.
    virtual void Step(const char* step) = 0;
    virtual void ServerChosen(const std::string& server, const std::string& port) = 0;
    // The server's user number and the division chosen, as the sign-on said them
    // (either may be empty).
    virtual void SignedOn(const std::string& serverUser, const std::string& division) = 0;
    virtual void BatchSent() = 0;
    virtual void BatchRepeated() = 0;
    virtual void Uploaded() = 0;
    // The first call did not answer 1; `text` is what the clerk was told.
    virtual void Refused(const std::string& text) = 0;
    // Stopped at the step under way by the error whose message is `text`.
    virtual void Stopped(const std::string& text) = 0;
};

// The steps of a run as the record names them.
namespace upload_step {
inline constexpr const char* kStart = "start";
inline constexpr const char* kServerChoice = "server choice";
inline constexpr const char* kSignOn = "sign-on";
inline constexpr const char* kFirstCall = "first call";
inline constexpr const char* kBatches = "batches";
inline constexpr const char* kRepeatedBatch = "repeated batch";
inline constexpr const char* kFinalBatch = "final batch";
inline constexpr const char* kClosingCall = "closing call";
}  // namespace upload_step

struct UploadRunParts {
    rpc::TRPCKavro& kavro;
    UploadRunWindow& window;
    UploadRunFiles& files;
    ServerChoice chooseServer;
    UploadRunRecord* record = nullptr;  // none: nothing is recorded
};

namespace upload_text {
inline constexpr const char* kContext = "KRT GUI UPLOAD";
inline constexpr const char* kProcedure = "KRT UPLOAD";
inline constexpr const char* kKey = "KEY";
inline constexpr const char* kClosingMarker = "******";
inline constexpr const char* kKavroErrorPrefix = "KAVRO ERROR: ";
inline constexpr const char* kSorry = "Sorry, there was an error with the sign-on. Nothing uploaded";
inline constexpr const char* kProcessing = "INITIAL PROCESSING UNDERWAY";
inline constexpr const char* kTransferred = "INVOICE DATA HAS BEEN TRANSFERRED TO TOLVANE";
}  // namespace upload_text

inline constexpr int kLastBatchSubscript = 1000;  // a full batch is "0".."1000": 1001 lines
inline constexpr int kPrefillCount = 1003;        // "0".."1002"
inline constexpr int kClosingTimeLimit = 600;     // seconds

// Fills the run's list parameter. A batch takes 1003 subscripts and 1001 lines,
// a million-line invoice a thousand batches: the subscripts come from a table
// and each value is written straight into the entry's own memory, so filling
// makes no new texts.
namespace batch_list {
// "0".."1002", each with an empty value.
void Prefill(rpc::TMult& mult);
// Under `subscript` (0..1002): line `lineIndex`'s number, "^", the line.
void PutLine(rpc::TMult& mult, int subscript, int lineIndex, std::string_view line);
}  // namespace batch_list

enum class UploadEnd {
    Uploaded,  // every line sent, the files deleted, the closing call made
    Refused,   // the first call did not answer 1: the sorry line, nothing sent
};

// The message for an invoice that cannot travel: the line (counted from 1) whose
// value, its number, "^" and the scrambled line, is longer than a list value may
// be; nothing when every line fits.
std::optional<std::string> LineTooLongText(const LineList& invoiceLines);

// The whole run. What it does not catch is thrown as it came (the window's
// general error handling shows it), leaving the window as the run left it:
// a line too long to send (before anything is deleted or sent), drive C in use
// past the wait (the same), a port text that is not a whole number (before
// anything is sent), a failed connect or sign-on, a repeated batch call that fails
// again, a failed final batch or closing call. `invoiceLines` and `checked` are the
// start-up check's; the lines are read in place, never copied as a whole.
UploadEnd RunUpload(const UploadRunParts& parts, const LineList& invoiceLines,
                    const CheckedFiles& checked);

}  // namespace upload
