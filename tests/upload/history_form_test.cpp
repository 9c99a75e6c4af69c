// The Upload History window's form and the main window's way back after a failed
// attempt ("Prepare invoice for upload"), against fake views: no toolkit.
#include "crcgen/SecurityFileGenerator.h"
#include "platform/dialogs.h"
#include "rpc/Trpck.h"
#include "support/TempRoot.h"
#include "upload/KRT_UPLOAD.h"
#include "upload/frmHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

using namespace upload;

using namespace rpc;

namespace {

using Lines = std::vector<std::string>;

// Keeps the last value the form handed to each setter, so a test reads the window's state straight
// from the fields. The picked row starts at -2, which no case passes to PickRun. A case that still
// finds -2 at the end therefore shows that the form picked no row at all, which a start value of 0
// could not tell apart from the first run being picked.
struct FakeHistoryView : THistoryFormView {
    Lines runs, details;
    int picked = -2;
    bool closed = false;
    void SetRuns(const Lines& lines) override { runs = lines; }
    void PickRun(int row) override { picked = row; }
    void SetDetails(const Lines& lines) override { details = lines; }
    void Close() override { closed = true; }
};

// The id doubles as the last digit of the minute, so id 2 gives 2026-12-21T09:02:00Z; keep ids to
// one digit or the time is malformed. An empty outcome stands for a run that never ended, which
// the list then shows as unfinished at its step, here sign-on.
history::Run MadeRun(long long id, std::string outcome) {
    history::Run run;
    run.id = id;
    run.started = "2026-12-21T09:0" + std::to_string(id) + ":00Z";
    run.workstationUser = "clerk";
    run.server = "pharmacy-m";
    run.port = "9200";
    run.lines = 12;
    run.step = "sign-on";
    run.outcome = std::move(outcome);
    return run;
}

// The reader is passed in as a function, so one loop covers runs, an empty history and a reader
// that throws. In the last case the exception's text becomes the first detail line and the list
// stays empty, so the error must not escape FormCreate.
TEST(HistoryForm, ListsTheRunsAndShowsThePickedOneWhole) {
    struct Case {
        const char* name;
        THistoryForm::RunReader read;
        Lines runs;
        std::string firstDetail;
        int picked;
    } cases[] = {
        {"two runs", [] { return std::vector<history::Run>{MadeRun(2, "uploaded"), MadeRun(1, "")}; },
         {"2  2026-12-21T09:02:00Z  clerk  pharmacy-m,9200  12 lines  uploaded",
          "1  2026-12-21T09:01:00Z  clerk  pharmacy-m,9200  12 lines  unfinished at sign-on"},
         "run: 2", 0},
        {"none yet", [] { return std::vector<history::Run>{}; }, {}, THistoryForm::kNone, -2},
        {"a damaged history",
         []() -> std::vector<history::Run> { throw history::HistoryError("the upload history x cannot be read: y"); },
         {}, "the upload history x cannot be read: y", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHistoryView view;
        THistoryForm form(view, c.read);
        form.FormCreate();
        EXPECT_EQ(view.runs, c.runs);
        // Must be an ASSERT: the next check calls front(), which is undefined on an empty vector.
        ASSERT_FALSE(view.details.empty());
        EXPECT_EQ(view.details.front(), c.firstDetail);
        EXPECT_EQ(view.picked, c.picked);
        // Only the first case has a second row to click. Row 1 holds the run with id 1, made with
        // an empty outcome, so the details must change from "run: 2" to "run: 1" and carry the
        // unfinished line.
        if (c.runs.size() == 2) {
            form.lstRunsClick(1);
            EXPECT_EQ(view.details.front(), "run: 1");
            EXPECT_NE(std::find(view.details.begin(), view.details.end(), "ended: (unfinished)"), view.details.end());
        }
        form.btnCloseClick();
        EXPECT_TRUE(view.closed);
    }
}

// Keeps the last visibility told for each part and the report as it stands. Reading shown with []
// gives false for a part the form has never mentioned, so "not shown" and "never told" count as
// the same here.
struct FakeMainView : TForm1View {
    std::map<std::string, bool> shown;
    Lines report;
    void SetCaption(const std::string&) override {}
    void ShowPart(const std::string& part, bool s) override { shown[part] = s; }
    void SetText(const std::string&, const std::string&) override {}
    void ClearReport() override { report.clear(); }
    void AddReportLine(const std::string& line) override { report.push_back(line); }
    void PlayAnimation(const std::string&, bool) override {}
    void Repaint() override {}
};

struct FakeApplication : forms::Application {
    void ProcessMessages() override {}
    void Terminate() override {}
};

// The design data alone is checked, without creating a form. The position in the array is the
// expected tab order, so lstRuns must be 0, mmoRun 1 and btnClose 2.
TEST(HistoryForm, TabGoesListRunThenCloseAndTheListsLabelLeadsToIt) {
    const forms::PartList parts = THistoryForm::DesignParts();
    const char* order[] = {"lstRuns", "mmoRun", "btnClose"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(forms::FindPart(parts, order[i]).tabOrder, i) << order[i];
    EXPECT_EQ(forms::FindPart(parts, "lblRuns").focusTarget, "lstRuns");
}

// Picks the captions of the parts whose parent is FILE1, in the order of the parts list, so a
// changed order fails as well as a changed caption.
TEST(MainFormMenu, FileMenuHasTheHistoryAndThePreparation) {
    const auto parts = TForm1::DesignParts();
    Lines file;
    for (const auto& p : parts)
        if (p.parent == "FILE1") file.push_back(p.caption);
    EXPECT_EQ(file, (Lines{"Upload &History...", "Prepare invoice for upload", "E&XIT"}));
}

// After an OK that used the security file up, krtcrc makes the pair anew; the box
// says whether the invoice is ready, and before any upload the window checks
// afresh and offers OK.
TEST(MainFormMenu, PrepareInvoiceRunsKrtcrcAndSaysWhetherTheInvoiceIsReady) {
    // The status decides the expected box: 0 with a real generation gives Information, 2 the
    // missing invoice warning, 1 a failure quoting the exit status and the error output, and -1 a
    // program that could not be started. The trailing newline of the error output is gone from the
    // text in the box.
    struct Case {
        const char* name;
        bool invoice;             // C:\INVOICE.DAT is there
        int status;               // krtcrc's; 0 runs the real generation
        std::string said;         // krtcrc's standard error
        platform::BoxKind kind;
        std::string box;
        bool okOffered;
    } cases[] = {
        {"ready", true, 0, "", platform::BoxKind::Information, "The invoice is ready for upload: 3 lines.", true},
        {"no invoice", false, 2, "", platform::BoxKind::Warning, prepare_text::kNoInvoice, false},
        {"krtcrc fails", true, 1, "krtcrc: drive C stayed in use\n", platform::BoxKind::Error,
         "krtcrc could not prepare the invoice (exit status 1).\n\nkrtcrc: drive C stayed in use", false},
        {"krtcrc missing", true, -1, "krtcrc was not found at /x/krtcrc.", platform::BoxKind::Error,
         "krtcrc could not be started, so the invoice was not prepared.\n\nkrtcrc was not found at /x/krtcrc.",
         false},
    };
    // The root, view and form are made anew for each case, and the recorded boxes are cleared, so
    // neither files nor boxes of one case can satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        platform::testing::Reset();
        if (c.invoice) root.writeDriveFile("INVOICE.DAT", "A^1\r\nB^2\r\nC^3\r\n");
        FakeMainView view;
        FakeApplication app;
        TRPCKavro kavro;
        int runs = 0;
        // Stands in for the krtcrc process. At status 0 it really generates the files, because the
        // form's new check has to find them in the root before it can offer OK; at other statuses
        // it only reports.
        const auto krtcrc = [&] {
            ++runs;
            if (c.status == 0) {
                EXPECT_EQ(GenerateSecurityFiles().status, GenerationStatus::Done);
            }
            return KrtcrcRun{c.status, c.said};
        };
        TForm1 form(view, kavro,
                    TForm1Desktop{app, [](std::string&, std::string&) { return 2; }, [] {}, [] {}, krtcrc},
                    DriveCheckFiles(), DriveRunFiles());
        form.FormCreate();
        // Settles the starting point: OK is not offered before the preparation, so finding it
        // offered afterwards can only come from PREPARE1Click.
        EXPECT_FALSE(view.shown["BitBtn1"]) << "no security file yet";
        form.PREPARE1Click();
        EXPECT_EQ(runs, 1);
        const auto& boxes = platform::testing::ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].kind, c.kind);
        EXPECT_EQ(view.shown["BitBtn1"], c.okOffered);
        if (c.okOffered) {
            EXPECT_EQ(view.report.back(), report_text::kPressOk);
        }
    }
}

// Asked for while a run is under way (from the menu, at one of the run's pumps):
// krtcrc is not run, and the box says why.
TEST(MainFormMenu, PrepareInvoiceWaitsForARunUnderWay) {
    testing_support::TempRoot root;
    platform::testing::Reset();
    root.writeDriveFile("INVOICE.DAT", "A^1\r\n");
    ASSERT_EQ(GenerateSecurityFiles().status, GenerationStatus::Done);
    // Makes the menu click happen inside the run. The exchange empties onPump before the call, so
    // the click is made once even if the form pumps messages again while handling it or later in
    // the run.
    struct MenuDuringRun : forms::Application {
        std::function<void()> onPump;
        void ProcessMessages() override {
            if (auto pump = std::exchange(onPump, nullptr)) pump();
        }
        void Terminate() override {}
    } app;
    FakeMainView view;
    TRPCKavro kavro;
    int krtcrcRuns = 0;
    TForm1 form(view, kavro,
                TForm1Desktop{app, [](std::string&, std::string&) { return 2; }, [] {}, [] {},
                              [&] {
                                  ++krtcrcRuns;
                                  return KrtcrcRun{0, ""};
                              }},
                DriveCheckFiles(), DriveRunFiles());
    form.FormCreate();
    // Set only after FormCreate, so that a pump during creation cannot use up the single click
    // before the run begins.
    app.onPump = [&] { form.PREPARE1Click(); };
    EXPECT_THROW(form.RunFromOk(), std::exception);  // the server choice cancelled
    EXPECT_EQ(krtcrcRuns, 0);
    const auto& boxes = platform::testing::ShownBoxes();
    // Exactly one box is expected, the refusal. The run's own error leaves RunFromOk as the
    // exception caught above and adds no box here.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, prepare_text::kDuringRun);
}

}  // namespace
