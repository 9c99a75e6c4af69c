#include "upload/KRT_UPLOAD.h"

#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "upload/UploadHistory.h"

#include <exception>
#include <iostream>

namespace upload {

using forms::FindPart;
using forms::MakePart;
using forms::PartKind;

namespace {

constexpr const char* kClosingNote = "This window closes when the transfer ends.";

}  // namespace

bool ScrambleTableReady() {
    try {
        ActiveScramblePad();
        return true;
    } catch (const ScramblePadError& e) {
        std::cerr << kUploadTitle << ": " << e.what() << '\n';
        platform::ShowBoxOk(platform::BoxKind::Error, e.what());
        return false;
    }
}

TForm1::TForm1(TForm1View& view, rpc::TRPCKavro& component, const TForm1Desktop& desktop, StartupCheckFiles& files,
               UploadRunFiles& runFiles)
    : view_(view), RPCKavro1(component), desktop_(desktop), files_(files), runFiles_(runFiles) {
    // The component's values in the form file replace those it read from the
    // settings store.
    RPCKavro1.SetLoading(true);
    RPCKavro1.SetClearParameters(true);
    RPCKavro1.SetClearResults(true);
    RPCKavro1.SetListenerPort(kDefaultListenerPort);
    RPCKavro1.SetRpcVersion("0");
    RPCKavro1.SetServer(rpc::kDefaultServerHost);
    RPCKavro1.SetLoading(false);
}

forms::PartList TForm1::DesignParts() {
    // Menus first, as the menu bar holds them; then the parts of the inside, each
    // hidden until the start-up check or the run shows it.
    forms::PartList parts{
        MakePart("FILE1", PartKind::Menu, "FILE", {}),
        MakePart("HISTORY1", PartKind::MenuItem, "Upload &History...", {}, "FILE1"),
        MakePart("PREPARE1", PartKind::MenuItem, "Prepare invoice for upload", {}, "FILE1"),
        MakePart("EXIT2", PartKind::MenuItem, "E&XIT", {}, "FILE1"),
        MakePart("HELP1", PartKind::Menu, "HELP", {}),
        MakePart("ABOUT1", PartKind::MenuItem, "ABOUT", {}, "HELP1"),
        MakePart("HELPTOPICS1", PartKind::MenuItem, "&Help Topics...", {}, "HELP1"),
        MakePart("Memo1", PartKind::Memo, "", {0, 8, 329, 121}),
        MakePart("BitBtn1", PartKind::Button, "", {24, 152, 75, 25}),
        MakePart("BitBtn2", PartKind::Button, "", {256, 152, 75, 25}),
        // Holds nothing: the lines live in InvoiceLines, which the window never shows.
        MakePart("ListBox1", PartKind::ListBox, "", {16, 8, 9, 25}),
        // A label's accessible name is its text, which the upload run sets.
        MakePart("Label2", PartKind::Label, "", {40, 24, 241, 13}),
        MakePart("Animate1", PartKind::Animation, "", {24, 64, 272, 60}),
        MakePart("lblClosing", PartKind::Label, kClosingNote, {24, 152, 305, 13}),
    };
    FindPart(parts, "ABOUT1").shortcut = "F1";
    auto& memo = FindPart(parts, "Memo1");
    memo.accessibleName = "Memo1";
    memo.accessibleDescription = "Report of the start-up check";
    auto& ok = FindPart(parts, "BitBtn1");
    ok.buttonKind = forms::ButtonKind::Ok;
    ok.isDefault = true;
    auto& cancel = FindPart(parts, "BitBtn2");
    cancel.buttonKind = forms::ButtonKind::Cancel;
    cancel.isCancel = true;
    FindPart(parts, "ListBox1").accessibleName = "ListBox1";
    FindPart(parts, "Animate1").accessibleName = "Animate1";
    int tab = 0;
    for (auto& p : parts) {
        if (p.kind == PartKind::Menu || p.kind == PartKind::MenuItem) continue;
        p.visible = false;
        if (p.kind != PartKind::Label && p.kind != PartKind::Animation) p.tabOrder = tab++;
    }
    return parts;
}

void TForm1::Show(const char* part, bool shown) { view_.ShowPart(part, shown); }

void TForm1::FormCreate() {
    Show("Memo1", true);
    report_.clear();
    view_.ClearReport();
    bool passed = false;
    bool finished = false;
    // A read error goes to the general error box and stops the check where it
    // was: the report so far stays, and no button is offered.
    platform::RunGuarded([&] {
        passed = RunStartupCheck(check_, [this](const std::string& line) { Report(line); }, files_);
        finished = true;
    });
    if (!finished) return;
    if (passed) Show("BitBtn1", true);
    Show("BitBtn2", true);
}

void TForm1::Report(const std::string& line) {
    report_.push_back(line);
    view_.AddReportLine(line);
}

void TForm1::BitBtn1Click() {
    runStarted_ = true;
    const auto record = history::NewHistoryRecord(std::cerr);
    try {
        RunUpload({RPCKavro1, *this, runFiles_, desktop_.chooseServer, record.get()}, check_.InvoiceLines,
                  check_.Checked);
    } catch (...) {
        // A run stopped mid-batches leaves the window with the last status it gave.
        animating_ = false;
        ShowPendingStatus();
        throw;
    }
}

void TForm1::RunFromOk() {
    std::exception_ptr stopped;
    runUnderWay_ = true;
    try {
        BitBtn1Click();
    } catch (...) {
        stopped = std::current_exception();
    }
    runUnderWay_ = false;
    if (programEnded_) return;  // by the run, at its end
    if (!endAsked_) {
        if (stopped) std::rethrow_exception(stopped);
        return;
    }
    // Asked to end during a run that stopped short: what stopped it is still told.
    if (stopped) platform::RunGuarded([&] { std::rethrow_exception(stopped); });
    desktop_.application.Terminate();
}

void TForm1::BitBtn2Click() {
    endAsked_ = true;
    desktop_.application.Terminate();
}

void TForm1::EXIT2Click() {
    endAsked_ = true;
    if (runUnderWay_) {
        ShowClosingNote();
        return;
    }
    desktop_.application.Terminate();
}

void TForm1::ABOUT1Click() { desktop_.showAbout(); }

void TForm1::HELPTOPICS1Click() {
    if (desktop_.showHelp) desktop_.showHelp(kHelpTopic);
}

void TForm1::HISTORY1Click() {
    if (desktop_.showHistory) desktop_.showHistory();
}

namespace {

std::string LinesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

// What krtcrc said, after the form's own words.
std::string WithSaid(std::string text, const std::string& said) {
    std::string trimmed = said;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
    if (!trimmed.empty()) text += "\n\n" + trimmed;
    return text;
}

}  // namespace

void TForm1::PREPARE1Click() {
    using namespace prepare_text;
    if (runUnderWay_) {
        platform::ShowBoxOk(platform::BoxKind::Warning, kDuringRun);
        return;
    }
    if (!desktop_.runKrtcrc) return;
    const KrtcrcRun run = desktop_.runKrtcrc();
    if (run.status == 2) {
        platform::ShowBoxOk(platform::BoxKind::Warning, kNoInvoice);
        return;
    }
    if (run.status != 0) {
        platform::ShowBoxOk(platform::BoxKind::Error,
                            WithSaid(run.status < 0 ? "krtcrc could not be started, so the invoice was not prepared."
                                                    : "krtcrc could not prepare the invoice (exit status " +
                                                          std::to_string(run.status) + ").",
                                     run.said));
        return;
    }
    // Before any upload the window checks afresh and offers OK; after one, the
    // component has had its session, and the upload starts with the program.
    std::string problem;
    bool passed = false;
    std::size_t lines = 0;
    std::vector<std::string> said;
    if (!runStarted_) {
        Show("BitBtn1", false);  // offered again only when the new check passes
        FormCreate();
        passed = !check_.CheckFailed && !report_.empty() && report_.back() == report_text::kPressOk;
        lines = check_.InvoiceLines.size();
        said = report_;
    } else {
        StartupCheckState fresh;
        platform::RunGuarded([&] {
            passed = RunStartupCheck(fresh, [&](const std::string& line) { said.push_back(line); }, files_);
        });
        lines = fresh.InvoiceLines.size();
    }
    for (const auto& line : said)
        if (line != report_text::kBlank) problem += (problem.empty() ? "" : "\n") + line;
    if (!passed) {
        platform::ShowBoxOk(platform::BoxKind::Error,
                            WithSaid("krtcrc has run, but the invoice is not ready for upload:", problem));
        return;
    }
    std::string text = "The invoice is ready for upload: " + LinesText(lines) + ".";
    if (runStarted_) text += std::string("\n") + kStartAgent;
    platform::ShowBoxOk(platform::BoxKind::Information, text);
}

bool TForm1::CloseQuery() {
    endAsked_ = true;
    if (runUnderWay_) {
        ShowClosingNote();
        return false;
    }
    return true;
}

void TForm1::ShowClosingNote() {
    changedSincePump_ = true;
    caption_ = kClosingCaption;
    view_.SetCaption(caption_);
    Show("lblClosing", true);
}

void TForm1::HideButtons() {
    changedSincePump_ = true;
    Show("BitBtn1", false);
    Show("BitBtn2", false);
}

void TForm1::HideReport() {
    changedSincePump_ = true;
    report_.clear();
    view_.ClearReport();
    Show("Memo1", false);
}

void TForm1::ShowReportLine(const std::string& line) {
    changedSincePump_ = true;
    Show("Memo1", true);
    report_.clear();
    view_.ClearReport();
    Report(line);
}

namespace {
constexpr auto kStatusFrame = std::chrono::milliseconds(16);
}  // namespace

// The batches' statuses come a thousand a second, and each repaints the status
// line: while the animation plays, a status within a display frame of the last
// one shown waits for the first pump past that frame (or for the animation's
// stop, or the run's end), and a person sees the count move as smoothly as
// before. Any other status shows at once.
void TForm1::ShowStatus(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (animating_ && now - statusShownAt_ < kStatusFrame) {
        pendingStatus_ = text;
        return;
    }
    SetStatus(text, now);
}

void TForm1::SetStatus(std::string text, std::chrono::steady_clock::time_point now) {
    pendingStatus_.reset();
    statusShownAt_ = now;
    changedSincePump_ = true;
    view_.SetText("Label2", text);
    Show("Label2", true);
}

void TForm1::ShowPendingStatus() {
    if (pendingStatus_) SetStatus(std::move(*pendingStatus_), std::chrono::steady_clock::now());
}

void TForm1::HideStatus() {
    pendingStatus_.reset();
    changedSincePump_ = true;
    Show("Label2", false);
}

void TForm1::StartAnimation() {
    animating_ = true;
    changedSincePump_ = true;
    Show("Animate1", true);
    view_.PlayAnimation("Animate1", true);
}

void TForm1::StopAnimation() {
    animating_ = false;
    ShowPendingStatus();
    changedSincePump_ = true;
    view_.PlayAnimation("Animate1", false);
    Show("Animate1", false);
}

void TForm1::HideAnimation() {
    animating_ = false;
    ShowPendingStatus();
    changedSincePump_ = true;
    Show("Animate1", false);
}

void TForm1::Repaint() {
    changedSincePump_ = true;
    view_.Repaint();
}

// The run pumps after every invoice line, a million times for a large invoice,
// and a pump costs more than a line. Between lines nothing on the window
// changes, so what waits then is a person's input and the timers: a pump within
// a millisecond of the last is left out, and they wait at most that long. The
// clock itself is looked at only every few quiet lines (a line takes a few
// microseconds, far below the millisecond). A pump after the run has changed
// the window always runs, so every change shows at once (also the last status,
// before the closing call that may take minutes); a batch's status that waits
// for its frame is shown by the first pump past it.
void TForm1::ProcessMessages() {
    constexpr auto kQuietPumpInterval = std::chrono::milliseconds(1);
    constexpr int kQuietCallsPerClockRead = 16;
    if (!changedSincePump_) {
        if (++quietCalls_ < kQuietCallsPerClockRead) return;
        quietCalls_ = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPump_ < kQuietPumpInterval) return;
        if (pendingStatus_ && now - statusShownAt_ >= kStatusFrame)
            SetStatus(std::move(*pendingStatus_), now);
    }
    changedSincePump_ = false;
    quietCalls_ = 0;
    desktop_.application.ProcessMessages();
    lastPump_ = std::chrono::steady_clock::now();
}

void TForm1::EndProgram() {
    // Ending closes the window, which must no longer wait for the run.
    runUnderWay_ = false;
    programEnded_ = true;
    desktop_.application.Terminate();
}

}  // namespace upload
