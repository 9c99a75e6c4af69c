// The upload run without a window, against the stand-in server in-process: the
// calls it makes, read back from what the server received and recorded, and what
// each failure leaves behind. Links no Qt Widgets, so the run stays plain code.
#include "ScriptedSignon.h"
#include "support/UploadSite.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "crcgen/SecurityFileGenerator.h"
#include "platform/files.h"
#include "rpc/Trpck.h"
#include "shared/FileChecksum.h"
#include "upload/UploadRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

using namespace upload;

using namespace rpc;

namespace {

using testing_support::UploadSite;
using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Stands in for the window by keeping two kinds of record: flags that show how things stand when
// the run is over, and a history of the status lines and pump calls. It draws nothing, so a test
// learns of the run's effect on the window only from these public fields.
class RecordingWindow : public UploadRunWindow {
public:
    void HideButtons() override { buttonsShown = false; }
    void HideReport() override {
        report.clear();
        reportShown = false;
    }
    // Replaces the whole report instead of adding to it, so the list holds one line however often
    // the run reports.
    void ShowReportLine(const std::string& line) override {
        report = {line};
        reportShown = true;
    }
    // Adds to the list, which HideStatus leaves alone, so a test can still read all the lines and
    // the last one after the status has been hidden.
    void ShowStatus(const std::string& text) override {
        statuses.push_back(text);
        statusShown = true;
    }
    void HideStatus() override { statusShown = false; }
    void StartAnimation() override { animating = true; }
    void StopAnimation() override { animating = false; }
    void HideAnimation() override { animating = false; }
    void Repaint() override {}
    void ProcessMessages() override { ++pumps; }
    // The run is never asked to stop here, so it ends only by finishing, by a refusal or by an
    // exception.
    bool EndAsked() override { return false; }
    void EndProgram() override { ended = true; }

    bool buttonsShown = true;
    bool reportShown = true;
    // Starts filled and shown, so that an empty report at the end proves the run cleared it. An
    // empty start would pass even if HideReport were never called.
    Texts report{"Press the OK button to proceed with the upload."};
    Texts statuses;
    bool statusShown = false;
    bool animating = false;
    int pumps = 0;
    bool ended = false;
};

// What one run leaves behind, copied out so that it can be read after the component is gone.
// Either end is set or error is filled: a run that throws never returns an end.
struct Outcome {
    std::optional<UploadEnd> end;
    std::string error;  // what the run let out, as the general error box shows it
    RecordingWindow window;
    std::vector<platform::BoxRequest> boxes;
    int callTimeLimit = 0;
};

// Builds a choice that fills in both texts and answers 1. The lambda captures copies, because it
// is called after the parameters of this function are gone. A cancelled choice, as in the failure
// table below, answers 2 and leaves both texts untouched.
ServerChoice Chosen(std::string server, std::string port) {
    return [=](std::string& s, std::string& p) {
        s = server;
        p = port;
        return 1;
    };
}

// Carries out one whole run against the site's server and gathers the result. An exception is
// turned into text and not passed on, so failing runs are examined in the same way as good ones.
// The codes default to a user who may upload, and files defaults to the real deletion code.
Outcome Upload(UploadSite& site, const std::string& access = "PHARM1", const std::string& verify = "PHARM1PASS!",
               ServerChoice choose = {}, UploadRunFiles& files = DriveRunFiles()) {
    // An empty choice means the site's own server. Its port is known only once the site exists, so
    // it can't be written in a table of cases.
    if (!choose) choose = Chosen("127.0.0.1", std::to_string(site.port()));
    const CheckedFiles checked = site.Checked();
    // Held in a named variable so that it lives until the function returns; as a temporary it
    // would be destroyed before the run begins.
    auto signon = InstallScriptedSignon(access, verify);
    // Must come before the run: the cases of a table share one process, and each compares the
    // complete list of boxes with its own expectation.
    platform::testing::Reset();
    Outcome out;
    {
        // Lives in a block of its own, so it is destroyed before the boxes are read below.
        TRPCKavro kavro;
        try {
            out.end = RunUpload({kavro, out.window, files, choose}, site.scrambledLines(), checked);
        } catch (...) {
            // Leaves out.end empty, which is how the tests tell a run that threw from one that was
            // refused.
            out.error = platform::ExceptionText(std::current_exception());
        }
        // Read while kavro still exists, and outside the try, so the value is also there after a
        // run that threw.
        out.callTimeLimit = kavro.CallTimeLimit();
    }
    out.boxes = platform::testing::ShownBoxes();
    return out;
}

// Makes the n-th call of this one procedure fail, and no other. A repeat of a failed batch counts
// as a call of its own: with rule 2 alone the repeat is call 3 and goes through, while rules 2 and
// 3 together fail the batch and its repeat.
standin::FaultRule FailUploadCall(int n, std::string text = "Upload store unavailable") {
    standin::FaultRule rule;
    rule.procedure = "KRT UPLOAD";
    rule.procedureCall = n;  // 1 is "KEY", 2 the first batch (or the final one), ...
    rule.fault.kind = standin::FaultKind::Error;
    rule.fault.text = std::move(text);
    return rule;
}

// The checksum of the whole text, taken in one step from a start value of 0. The deletion test
// uses it to work out the name of the scrambled file, which is the plain invoice's checksum with
// ".DAT" after it.
std::string CrcOf(const std::string& bytes) { return ChecksumText(Crc32Update(0, bytes.data(), bytes.size())); }

// The texts of the boxes shown, in order.
std::string Said(const std::vector<platform::BoxRequest>& boxes) {
    std::string out;
    for (const auto& b : boxes) out += (out.empty() ? "" : " | ") + b.text;
    return out;
}

// Pins the exact order of calls. A full batch holds 1001 lines and has a context call before it;
// the final batch has none and is sent even when no lines are left. After a failed batch the same
// batch is repeated without a new context call, and the next line then travels alone at index 1000
// before full batches resume.
TEST(UploadRun, CallTableHoldsForEachSizeAndAfterAFailedBatch) {
    // The same last call ends every case: the marker at index 0, with the places 1 to 1002 empty.
    const char* closing = "0:****** 1-1002:empty";
    struct Case {
        const char* name;
        int lines;
        // Numbers for FailUploadCall. With 2 and 4, call 2 is the first batch, 3 its repeat, 4 the
        // single line L1001 and 5 the repeat of that.
        std::vector<int> failingUploadCalls;
        // Each entry reads as list places, a colon, then the invoice lines held there, both
        // counted from 0. For 2500 lines, "0-497:L2002-2499" is the final batch: two full batches
        // took 2002 lines, and 498 remain.
        Calls calls;
        // The progress lines only; the loop adds the one that all cases share. A repeated batch
        // shows no line of its own: when the first batch fails once, the first count is 1002, the
        // 1001 repeated lines and the single one after them.
        Texts statuses;
    } cases[] = {
        {"no lines", 0, {}, {"context", "0:KEY", "none", closing}, {"Transferred 0 of 0 entries"}},
        {"1000 lines: no full batch", 1000, {},
         {"context", "0:KEY", "0-999:L0-999", closing}, {"Transferred 1000 of 1000 entries"}},
        {"1001 lines: one full batch, then all empty", 1001, {},
         {"context", "0:KEY", "context", "0-1000:L0-1000", "0-1002:empty", closing},
         {"Transferred 1001 of 1001 line items", "Transferred 1001 of 1001 entries"}},
        {"1002 lines", 1002, {},
         {"context", "0:KEY", "context", "0-1000:L0-1000", "0:L1001 1-1002:empty", closing},
         {"Transferred 1001 of 1002 line items", "Transferred 1002 of 1002 entries"}},
        {"2500 lines", 2500, {},
         {"context", "0:KEY", "context", "0-1000:L0-1000", "context", "0-1000:L1001-2001 1001-1002:empty",
          "0-497:L2002-2499 498-1002:empty", closing},
         {"Transferred 1001 of 2500 line items", "Transferred 2002 of 2500 line items",
          "Transferred 2500 of 2500 entries"}},
        {"the first batch fails once", 2500, {2},
         {"context", "0:KEY", "context", "0-1000:L0-1000", "0-1000:L0-1000", "context", "1000:L1001", "context",
          "0-1000:L1002-2002 1001-1002:empty", "0-496:L2003-2499 497-1002:empty", closing},
         {"Transferred 1002 of 2500 line items", "Transferred 2003 of 2500 line items",
          "Transferred 2500 of 2500 entries"}},
        {"a pre-filled batch fails once", 2500, {3},
         {"context", "0:KEY", "context", "0-1000:L0-1000", "context", "0-1000:L1001-2001 1001-1002:empty",
          "0-1000:L1001-2001 1001-1002:empty", "context", "1000:L2002", "0-496:L2003-2499 497-1002:empty", closing},
         {"Transferred 1001 of 2500 line items", "Transferred 2003 of 2500 line items",
          "Transferred 2500 of 2500 entries"}},
        {"the batch after a repeated one fails once as well", 2500, {2, 4},
         {"context", "0:KEY", "context", "0-1000:L0-1000", "0-1000:L0-1000", "context", "1000:L1001", "1000:L1001",
          "context", "1000:L1002", "context", "0-1000:L1003-2003 1001-1002:empty",
          "0-495:L2004-2499 496-1002:empty", closing},
         {"Transferred 1003 of 2500 line items", "Transferred 2004 of 2500 line items",
          "Transferred 2500 of 2500 entries"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<standin::FaultRule> faults;
        for (int n : c.failingUploadCalls) faults.push_back(FailUploadCall(n));
        // A new site for each case, so that the numbering of calls, the received calls and the
        // recorded lines all start from nothing.
        UploadSite site(faults);
        site.PutInvoice(c.lines);
        const Outcome out = Upload(site);

        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.end, UploadEnd::Uploaded);
        EXPECT_EQ(site.ReceivedCalls(), c.calls);
        Texts statuses = c.statuses;
        // Shown after the final batch and before the closing call is answered: it is also the last
        // status in the failure case where that closing call fails.
        statuses.push_back("INITIAL PROCESSING UNDERWAY");
        EXPECT_EQ(out.window.statuses, statuses);
        // A failed batch shows nothing; the user sees only the closing box.
        EXPECT_EQ(Said(out.boxes), "INVOICE DATA HAS BEEN TRANSFERRED TO TOLVANE");
        EXPECT_EQ(out.boxes.at(0).kind, platform::BoxKind::Information);
        EXPECT_EQ(out.callTimeLimit, 600);
        // Messages: once per line, once after each status line, and at the start,
        // after the last pre-fill and before the end.
        EXPECT_EQ(out.window.pumps, c.lines + static_cast<int>(statuses.size()) + 3);
        EXPECT_TRUE(out.window.ended);
        EXPECT_FALSE(out.window.buttonsShown);
        EXPECT_FALSE(out.window.statusShown);
        EXPECT_FALSE(out.window.animating);

        const auto uploads = site.Uploads();
        // An ASSERT and not an EXPECT, since uploads[0] is read next and must exist.
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].user, "PHARMACIST,ONE");
        EXPECT_TRUE(uploads[0].closedAt.has_value());
        EXPECT_EQ(site.RecordedLines(), site.plainLines());
        EXPECT_FALSE(site.SecurityFileThere());
        EXPECT_FALSE(site.InvoiceFilesThere());
    }
}

// The rows go from the earliest failure to the latest. In every row the security file is gone, the
// buttons stay hidden and the program isn't ended. The invoice files remain until the closing call
// has been sent, so only the last row loses them.
TEST(UploadRun, EveryFailureLeavesWhatItShould) {
    const std::string sorry = "Sorry, there was an error with the sign-on. Nothing uploaded";
    // The same text arrives by two routes: a failed first call shows it in the run's own box, with
    // a prefix, and ends as refused, while a later failed call throws it.
    const std::string serverError =
        "Error encountered.\nFunction was: Upload store unavailable\nError was: M Error - Use ^QTRAP";
    struct Case {
        const char* name;
        int lines;
        std::vector<standin::FaultRule> faults;
        std::string access;
        // Takes the site because a choice may need something that exists only at run time.
        std::function<ServerChoice(UploadSite&)> choose;  // empty: this server
        std::string error;                                // the general error box's text, "" for none
        std::string boxes;                                // the run's own boxes
        Texts report;                                     // what the report shows at the end
        std::string status;                               // the last status line
        bool invoiceFilesKept;
        int recordedLines;  // -1: the server opened no upload
        bool closed;
    } cases[] = {
        {"a port that is not a whole number", 10, {}, "PHARM1",
         [](UploadSite&) { return Chosen("127.0.0.1", "92O0"); },
         "The port \"92O0\" of the server \"127.0.0.1\" is not a whole number. Nothing was sent.", "", {}, "", true,
         -1, false},
        {"the server choice cancelled on a first run", 10, {}, "PHARM1",
         [](UploadSite&) { return ServerChoice([](std::string&, std::string&) { return 2; }); },
         "No server was chosen: its port is empty. Nothing was sent.", "", {}, "", true, -1, false},
        {"the connection fails", 10, {}, "PHARM1",
         [](UploadSite&) { return Chosen("127.0.0.1", std::to_string(testing_support::DeadPort())); },
         "Error encountered.\nFunction was: connect\nError was: WSAECONNREFUSED", "", {}, "", true, -1, false},
        {"the sign-on is refused", 10, {}, "LOCK1", {},
         "Error encountered.\nFunction was: \nError was: Sign-on was not completed.", "", {}, "", true, -1, false},
        {"the first call fails", 10, {FailUploadCall(1)}, "PHARM1", {}, "", "KAVRO ERROR: " + serverError,
         {sorry}, "", true, 0, false},
        {"the first call answers 0", 10, {}, "CLERK1", {}, "", "", {sorry}, "", true, -1, false},
        {"the repeated batch call fails too", 1500, {FailUploadCall(2), FailUploadCall(3)}, "PHARM1", {},
         serverError, "", {}, "", true, 1001, false},
        {"the final batch fails", 1500, {FailUploadCall(3)}, "PHARM1", {}, serverError, "", {},
         "Transferred 1001 of 1500 line items", true, 1500, false},
        // The stand-in handles a call before it fails its reply, so the record shows
        // the marker; the client has only the error.
        {"the closing call fails", 10, {FailUploadCall(3)}, "PHARM1", {}, serverError, "", {},
         "INITIAL PROCESSING UNDERWAY", false, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadSite site(c.faults);
        site.PutInvoice(c.lines);
        // The verify code is built from the access code, so a row names only the user. An empty
        // choose becomes an empty ServerChoice, which Upload replaces with the site's own server.
        const Outcome out = Upload(site, c.access, c.access + "PASS!", c.choose ? c.choose(site) : ServerChoice());

        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.end.has_value(), c.error.empty());
        EXPECT_EQ(Said(out.boxes), c.boxes);
        if (!c.report.empty()) {
            EXPECT_EQ(out.end, UploadEnd::Refused);
        }
        EXPECT_EQ(out.window.report, c.report);
        EXPECT_EQ(out.window.reportShown, !c.report.empty());
        EXPECT_FALSE(out.window.buttonsShown);
        EXPECT_FALSE(out.window.ended);
        // Guards back(), which must not be called on an empty list; rows that fail before any
        // progress expect "".
        EXPECT_EQ(out.window.statuses.empty() ? "" : out.window.statuses.back(), c.status);
        EXPECT_FALSE(site.SecurityFileThere());
        EXPECT_EQ(site.InvoiceFilesThere(), c.invoiceFilesKept);

        const auto uploads = site.Uploads();
        ASSERT_EQ(uploads.size(), c.recordedLines < 0 ? 0u : 1u);
        if (c.recordedLines >= 0) {
            EXPECT_EQ(site.RecordedLines().size(), static_cast<std::size_t>(c.recordedLines));
            EXPECT_EQ(uploads[0].closedAt.has_value(), c.closed);
        }
        // rfind with position 0 matches only at the very start, so this is a prefix test. It picks
        // the two rows in which the choice of server itself is unusable and no session may have
        // been opened.
        if (c.error.rfind("No server", 0) == 0 || c.error.rfind("The port", 0) == 0) {
            EXPECT_EQ(site.standin().server().SessionsServed(), 0) << "nothing sent";
        }
    }
}

// "01" passes and "1 " does not, so the answer is neither compared as plain text nor trimmed
// first. A refusal is a normal end here: no exception, and the invoice files are kept.
TEST(UploadRun, OnlyAFirstAnswerThatReadsAsTheNumberOneGoesOn) {
    const struct {
        const char* answer;
        bool goesOn;
    } cases[] = {{"1", true}, {"01", true}, {"1 ", false}, {"yes", false}, {"", false}, {"2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.answer + "\"");
        UploadSite site({}, {{"KRT UPLOAD", c.answer}});
        site.PutInvoice(3);
        const Outcome out = Upload(site);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.end, c.goesOn ? UploadEnd::Uploaded : UploadEnd::Refused);
        // Four calls are the context, "KEY", the three lines in one final batch and the closing
        // call. A refused run stops after the first two.
        EXPECT_EQ(site.ReceivedCalls().size(), c.goesOn ? 4u : 2u);
        EXPECT_EQ(site.InvoiceFilesThere(), !c.goesOn);
    }
}

// The name could reach two files: the literal one in the drive folder, or, if the dots were
// followed, the one a level above. Both are put in place so that deleting either is noticed.
TEST(UploadRun, DeletesOnlyPlainNamesInTheDriveRoot) {
    testing_support::TempRoot root;
    const auto outside = root.path() / "outside.DAT";
    root.writeDriveFile("..\\outside.DAT", "x");  // a name with a backslash is a plain file here
    std::filesystem::copy_file(root.drive() / "..\\outside.DAT", outside);
    CheckedFiles checked;
    checked.scrambledFileName = "C:\\..\\outside.DAT";
    checked.scrambled = platform::DriveFileIdentity{};  // as if the check had looked

    DriveRunFiles().DeleteInvoiceFiles(checked);

    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(root.drive() / "..\\outside.DAT"));
}

// The invoice files as the start-up check read them, then a second delivery or a
// krtcrc run before the files go: only what the check read is deleted, and a new
// invoice stays whole with its own pair. krtcrc's own work, in-process.
TEST(UploadRun, DeletesOnlyTheFilesTheCheckRead) {
    const std::string invoiceA = "HDR^A\r\nITM^1^ASPIRIN\r\n", invoiceB = "HDR^B\r\nITM^1^IBUPROFEN\r\n";
    struct Case {
        const char* name;
        // Runs after the check has read the files and before any deletion, which is the gap this
        // test is about.
        std::function<void(testing_support::TempRoot&)> meanwhile;
        bool securityGoes;  // at the start
        // Must be written in sorted order, as the names found are sorted before comparing:
        // "INVCRC.dat" comes before "INVOICE.DAT".
        Texts left;         // after the end: the drive's names, with INVOICE.DAT's content
    };
    // Each run on its own tick of the clock, so that a second pair differs from the first.
    std::uint32_t tick = 0;
    // Moves the clock on before generating, so the first run sees 1,000,000 and the second
    // 2,000,000. Without the step, a second pair for the same invoice A could not be told from the
    // first. It returns nothing, as ASSERT_EQ requires.
    const auto krtcrc = [&tick] {
        GenerationOptions options;
        options.clock = [&tick] { return tick; };
        tick += 1'000'000;
        ASSERT_EQ(GenerateSecurityFiles(options).status, GenerationStatus::Done);
    };
    const std::string a = CrcOf(invoiceA), b = CrcOf(invoiceB);
    // The rows separate content from identity. Invoice A delivered again without a krtcrc run has
    // the bytes that were checked, so it goes; with a new pair beside it, the same bytes stay. A
    // security file rewritten with identical text also stays, because it is no longer the file
    // that was read.
    const Case cases[] = {
        {"nothing happens", [](auto&) {}, true, {}},
        {"invoice B delivered, krtcrc not yet run", [&](auto& r) { r.writeDriveFile("INVOICE.DAT", invoiceB); }, true,
         {"INVOICE.DAT=" + invoiceB}},
        {"invoice B delivered and krtcrc run",
         [&](auto& r) {
             r.writeDriveFile("INVOICE.DAT", invoiceB);
             krtcrc();
         },
         false, {b + ".DAT", "INVCRC.dat", "INVOICE.DAT=" + invoiceB}},
        {"invoice A delivered again and krtcrc run",
         [&](auto& r) {
             r.writeDriveFile("INVOICE.DAT", invoiceA);
             krtcrc();
         },
         false, {a + ".DAT", "INVCRC.dat", "INVOICE.DAT=" + invoiceA}},
        {"invoice A delivered again, krtcrc not yet run", [&](auto& r) { r.writeDriveFile("INVOICE.DAT", invoiceA); },
         true, {}},
        // Another file under the name, written as krtcrc writes, with the same line.
        {"the security file replaced by a copy", [](auto& r) {
             platform::WriteDriveFile("C:\\INVCRC.dat", testing_support::TempRoot::readFile(r.drive() / "INVCRC.dat"));
         }, false, {"INVCRC.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        root.writeDriveFile("INVOICE.DAT", invoiceA);
        krtcrc();
        StartupCheckState state;
        // Fills state.Checked, the record that both deletions below work from. It has to run after
        // the first krtcrc and before meanwhile, or it would read the changed files.
        ASSERT_TRUE(RunStartupCheck(state, [](const std::string&) {}));
        c.meanwhile(root);
        // Taken after the change and before the deletion, so a row that expects the file to go
        // fails if there was none to delete.
        const bool securityBefore = std::filesystem::exists(root.drive() / "INVCRC.dat");
        {
            // The lock is released at the end of this block, so the second Hold below takes the
            // drive afresh, with the two deletions as separate steps.
            const auto held = DriveRunFiles().Hold();
            ASSERT_TRUE(held);
            DriveRunFiles().DeleteSecurityFile(state.Checked);
        }
        EXPECT_EQ(!std::filesystem::exists(root.drive() / "INVCRC.dat"), c.securityGoes && securityBefore);
        {
            const auto held = DriveRunFiles().Hold();
            DriveRunFiles().DeleteInvoiceFiles(state.Checked);
        }
        Texts left;
        for (const auto& entry : std::filesystem::directory_iterator(root.drive())) {
            const std::string name = entry.path().filename().string();
            left.push_back(name == "INVOICE.DAT" ? name + "=" + testing_support::TempRoot::readFile(entry.path()) : name);
        }
        // A directory is listed in no particular order, so the names are sorted to make the
        // comparison stable.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

// A line whose value, its number, "^" and the scrambled line, is longer than the
// 999 characters a list value may hold: refused before anything is deleted or
// sent. One character less travels, and the server records it whole.
TEST(UploadRun, ALineTooLongForAListValueIsRefusedBeforeAnythingIsDeletedOrSent) {
    struct Case {
        int index;          // counted from 0
        std::size_t length; // of the invoice line; its scrambled line is two longer
        // The limit depends on the digits of the line number, which counts from 1. Index 0 gives
        // "1^", so 2 + 995 + 2 = 999 just fits and 996 does not. Index 10 gives "11^" and allows
        // 994; index 1000 gives "1001^" and allows 992.
        bool refused;
    } cases[] = {{0, 995, false}, {0, 996, true}, {10, 994, false}, {10, 995, true}, {1000, 992, false},
                 {1000, 993, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + ": " + std::to_string(c.length));
        // Two more than the index, so that an ordinary line always follows the long one.
        std::vector<std::string> lines(static_cast<std::size_t>(c.index) + 2, "ITM^1^ASPIRIN");
        lines[static_cast<std::size_t>(c.index)] = "ITM^" + std::string(c.length - 4, 'Q');
        UploadSite site;
        site.PutInvoice(lines);
        const Outcome out = Upload(site);
        if (c.refused) {
            EXPECT_EQ(out.error, "Line " + std::to_string(c.index + 1) + " of the invoice holds " +
                                     std::to_string(c.length) + " characters, and that line may hold at most " +
                                     std::to_string(c.length - 1) +
                                     " to be sent. Nothing was sent and no file was deleted. Please have the vendor "
                                     "send the invoice with shorter lines.");
            EXPECT_EQ(site.standin().server().SessionsServed(), 0);
            EXPECT_TRUE(site.SecurityFileThere());
            EXPECT_TRUE(site.InvoiceFilesThere());
            // Here the buttons stay, unlike in the failure table above, because this refusal comes
            // before the run touches the window or the files.
            EXPECT_TRUE(out.window.buttonsShown) << "the window stays as it stood";
        } else {
            EXPECT_EQ(out.error, "");
            EXPECT_EQ(site.RecordedLines(), site.plainLines());
        }
    }
}

// krtcrc keeps drive C past the wait when OK is pressed: nothing is deleted or sent.
TEST(UploadRun, DriveCInUseAtTheStartStopsTheRunBeforeAnything) {
    // A null lock means the drive could not be had. The two deletions report a test failure
    // themselves, so a run that ignored the null would be caught at the call.
    class Busy : public UploadRunFiles {
    public:
        std::unique_ptr<platform::DriveLock> Hold() override { return nullptr; }
        void DeleteSecurityFile(const CheckedFiles&) override { ADD_FAILURE() << "deleted without the drive"; }
        void DeleteInvoiceFiles(const CheckedFiles&) override { ADD_FAILURE() << "deleted without the drive"; }
    } busy;
    UploadSite site;
    site.PutInvoice(3);
    // The empty choice points to the site's live server, so a run that went on regardless would
    // show up in the session count.
    const Outcome out = Upload(site, "PHARM1", "PHARM1PASS!", {}, busy);
    EXPECT_EQ(out.error, DriveInUseText(platform::kDriveLockWait));
    EXPECT_EQ(site.standin().server().SessionsServed(), 0);
    EXPECT_TRUE(site.SecurityFileThere());
    EXPECT_TRUE(site.InvoiceFilesThere());
}

}  // namespace
