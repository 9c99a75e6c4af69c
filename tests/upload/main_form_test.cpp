// The main window's form against a fake view and application: what it shows,
// reports and ends, with no window toolkit.
#include "crcgen/SecurityFileGenerator.h"
#include "platform/dialogs.h"
#include "rpc/Trpck.h"
#include "support/TempRoot.h"
#include "upload/KRT_UPLOAD.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

using namespace upload;

using namespace rpc;

namespace {

using Lines = std::vector<std::string>;
namespace rt = report_text;

// Remembers what the form last set. The caption starts as the designed one, so a test can tell
// that it was left alone without the form having to set it first.
struct FakeView : TForm1View {
    std::string caption = TForm1::kCaption;
    std::map<std::string, bool> shown;
    std::map<std::string, std::string> texts;
    Lines report;
    bool playing = false;

    void SetCaption(const std::string& c) override { caption = c; }
    void ShowPart(const std::string& part, bool s) override { shown[part] = s; }
    void SetText(const std::string& part, const std::string& text) override { texts[part] = text; }
    void ClearReport() override { report.clear(); }
    void AddReportLine(const std::string& line) override { report.push_back(line); }
    void PlayAnimation(const std::string&, bool p) override { playing = p; }
    void Repaint() override {}
    // Looks the part up with count first, since at() throws for a part the form has never shown or
    // hidden.
    bool Shown(const char* part) const { return shown.count(part) && shown.at(part); }
};

// Counts the requests to end instead of acting on them, so a test goes on after one and can tell
// one request from two.
struct FakeApplication : forms::Application {
    int terminated = 0;
    void ProcessMessages() override {}
    void Terminate() override { ++terminated; }
};

// A drive whose security file cannot be read.
struct UnreadableSecurityFile : StartupCheckFiles {
    // Answers yes for every name, which takes the check past its first question to LastLine, where
    // it throws.
    bool Exists(std::string_view) override { return true; }
    std::string LastLine(std::string_view) override { throw std::runtime_error("the file is held"); }
    std::vector<std::string> Lines(std::string_view) override { return {}; }
    std::string Checksum(std::string_view) override { return "00000000"; }
};

// Holds everything a form needs, with the form itself declared last: members are destroyed in
// reverse order, so it goes before the view, application and component it was given. The recorded
// boxes are cleared both before and after each test, because the record outlives the fixture.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::Reset(); }
    void TearDown() override { platform::testing::Reset(); }

    // A failed ASSERT in here leaves only this helper; the calling test still carries on with its
    // next line.
    void Generate() {
        root.writeDriveFile("INVOICE.DAT", "LINE ONE\r\nLINE TWO\r\n");
        const auto outcome = GenerateSecurityFiles();
        ASSERT_EQ(outcome.status, GenerationStatus::Done) << outcome.message;
    }
    // May be called again within a test: the new form replaces the old one, and the shared view
    // keeps its content unless the test clears it. A test that wants its own server choice must
    // set choose before calling this.
    TForm1& Create(StartupCheckFiles& files = DriveCheckFiles()) {
        form = std::make_unique<TForm1>(view, kavro, TForm1Desktop{app, choose, [this] { ++abouts; }}, files,
                                        DriveRunFiles());
        form->FormCreate();
        return *form;
    }

    testing_support::TempRoot root;
    FakeView view;
    FakeApplication app;
    TRPCKavro kavro;
    ServerChoice choose = [](std::string&, std::string&) { return 0; };
    int abouts = 0;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainFormTest, ReportAndButtonsFollowTheCheck) {
    Generate();
    Create();
    EXPECT_EQ(form->ReportLines(),
              (Lines{rt::kSecurityThere, rt::kInvoiceThere, rt::kPassed, rt::kBlank, rt::kPressOk}));
    EXPECT_EQ(view.report, form->ReportLines());
    EXPECT_TRUE(view.Shown("Memo1"));
    EXPECT_TRUE(view.Shown("BitBtn1"));
    EXPECT_TRUE(view.Shown("BitBtn2"));
    EXPECT_FALSE(form->CheckFailed());
    EXPECT_EQ(form->InvoiceLines().size(), 2u);

    // Takes away the security file and empties the view, so that the OK button shown by the first
    // form cannot be mistaken for the second form's work.
    std::filesystem::remove(root.drive() / "INVCRC.dat");
    view = {};
    Create();
    EXPECT_EQ(view.report, (Lines{rt::kSecurityMissing, rt::kNotPassed, rt::kRetransmit}));
    EXPECT_FALSE(view.Shown("BitBtn1"));
    EXPECT_TRUE(view.Shown("BitBtn2"));
    EXPECT_TRUE(form->CheckFailed());
}

TEST_F(MainFormTest, ReadErrorGoesToTheErrorBoxAndOffersNoButton) {
    UnreadableSecurityFile files;
    Create(files);
    // The report stops at the line written before the read failed; the error itself goes to the
    // box, not to the report.
    EXPECT_EQ(view.report, Lines{rt::kSecurityThere});
    EXPECT_FALSE(view.Shown("BitBtn1"));
    EXPECT_FALSE(view.Shown("BitBtn2"));
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes().front().text, "the file is held");
}

TEST_F(MainFormTest, CancelExitAndTheCloseBoxEndTheProgramAndAboutOpensTheBox) {
    Generate();
    Create();
    form->BitBtn2Click();
    EXPECT_EQ(app.terminated, 1);
    form->EXIT2Click();
    EXPECT_EQ(app.terminated, 2);
    // With no run under way the window may close at once; the run test below expects the opposite
    // answer while a run is going on.
    EXPECT_TRUE(form->CloseQuery());
    form->ABOUT1Click();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(view.caption, TForm1::kCaption);
    EXPECT_FALSE(view.Shown("lblClosing"));
}

// The request to end is made from inside the server choice, which the run calls midway. It must be
// held back: CloseQuery refuses, Terminate is not called, and the caption and lblClosing tell the
// person why. Once the run has stopped, the program ends once.
TEST_F(MainFormTest, AskedToEndDuringTheRunTheWindowStaysUntilTheRunEnds) {
    Generate();
    // Both start at values the checks below reject, so the test also fails if the run never
    // reaches the server choice.
    bool closed = true;
    int terminatedDuringRun = -1;
    choose = [&](std::string&, std::string&) {
        // The run has taken the buttons and the report away; the person asks to end.
        EXPECT_FALSE(view.Shown("BitBtn1"));
        EXPECT_FALSE(view.Shown("Memo1"));
        EXPECT_TRUE(form->ReportLines().empty());
        form->EXIT2Click();
        closed = form->CloseQuery();
        terminatedDuringRun = app.terminated;
        return 0;  // cancelled: the port check stops the run
    };
    Create();
    // Returns normally although the run was stopped: with an end already asked for, the error is
    // shown in a box here instead of being thrown to the caller as in the next test.
    form->RunFromOk();
    EXPECT_FALSE(closed);
    EXPECT_EQ(terminatedDuringRun, 0);
    EXPECT_EQ(view.caption, "DRUG ACCOUNTABILITY UPLOAD UTILITY (closes when the transfer ends)");
    EXPECT_EQ(form->Caption(), view.caption);
    EXPECT_TRUE(view.Shown("lblClosing"));
    // What stopped the run is still told, and then the program ends.
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(app.terminated, 1);
    EXPECT_FALSE(form->RunUnderWay());
}

// Same cancelled choice, but nobody asked to end. The error leaves RunFromOk for the caller to
// show, Terminate is not called, and the window can be closed again, so the run no longer counts
// as under way.
TEST_F(MainFormTest, ARunThatStopsUnaskedLetsItsErrorOutAndTheProgramGoesOn) {
    Generate();
    Create();
    EXPECT_ANY_THROW(form->RunFromOk());
    EXPECT_EQ(app.terminated, 0);
    EXPECT_TRUE(form->CloseQuery());
}

TEST(MainFormPartsTest, PartsAreTheDesignedOnes) {
    const auto parts = TForm1::DesignParts();
    using forms::FindPart;
    // lblClosing has the same left and top, 24 and 152, as BitBtn1, so the two must not be visible
    // together. The run hides the button before the label appears.
    const std::pair<const char*, forms::Rect> places[] = {
        {"Memo1", {0, 8, 329, 121}},    {"BitBtn1", {24, 152, 75, 25}}, {"BitBtn2", {256, 152, 75, 25}},
        {"ListBox1", {16, 8, 9, 25}},   {"Label2", {40, 24, 241, 13}},  {"Animate1", {24, 64, 272, 60}},
        {"lblClosing", {24, 152, 305, 13}},
    };
    for (const auto& [name, place] : places) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindPart(parts, name).place, place);
        // Each of these parts is designed hidden, so what a person sees depends on the form's
        // ShowPart calls.
        EXPECT_FALSE(FindPart(parts, name).visible);
    }
    EXPECT_EQ(FindPart(parts, "lblClosing").caption, "This window closes when the transfer ends.");
    EXPECT_EQ(FindPart(parts, "BitBtn1").buttonKind, forms::ButtonKind::Ok);
    EXPECT_TRUE(FindPart(parts, "BitBtn1").isDefault);
    EXPECT_EQ(FindPart(parts, "BitBtn2").buttonKind, forms::ButtonKind::Cancel);
    EXPECT_TRUE(FindPart(parts, "BitBtn2").isCancel);
    EXPECT_EQ(FindPart(parts, "FILE1").caption, "FILE");
    EXPECT_EQ(FindPart(parts, "EXIT2").caption, "E&XIT");
    EXPECT_EQ(FindPart(parts, "EXIT2").parent, "FILE1");
    EXPECT_EQ(FindPart(parts, "HELP1").caption, "HELP");
    EXPECT_EQ(FindPart(parts, "ABOUT1").caption, "ABOUT");
    EXPECT_EQ(FindPart(parts, "ABOUT1").shortcut, "F1");
    // Comes to 346 by 206. The rightmost part, BitBtn2, ends at 256 + 75 = 331 and the lowest, the
    // buttons, at 152 + 25 = 177, so the parts fit inside.
    EXPECT_EQ(TForm1::ClientSize(), (forms::Size{354 - 8, 233 - 8 - 19}));
}

}  // namespace
