// The upload utility's main window. Its creation runs the start-up check
// (FormCreate) before it is first shown, and it then waits for the user: OK starts
// the upload run (upload/UploadRun), Cancel and FILE, E&XIT end the program, HELP,
// ABOUT (F1) opens the about box. During the run the menu stays usable; FILE,
// E&XIT and the close box then let the run go on to its end in sight, the window
// saying that it closes then, and the program ends without the closing box.
//
// The form holds every text, place and rule; a back end builds the window from
// Parts() and shows what the form tells its view (upload/qt for Qt).
#pragma once

#include "platform/forms/Parts.h"
#include "platform/forms/Seams.h"
#include "upload/StartupCheck.h"
#include "upload/UploadRun.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rpc { class TRPCKavro; }

namespace upload {

// The application title: task bar entry and error boxes.
inline constexpr const char* kUploadTitle = "DRUG ACCOUNTABILITY UPLOAD";

// Takes the scramble table in force for the program's life before any window
// opens. False when it cannot be had (a settings store that cannot be read, a
// refused "ScramblePad" value): the reason has been written to standard error and
// shown in an error box, and the program is not to start, since what it sent
// would be scrambled with a table the server does not use.
bool ScrambleTableReady();

// What the main window's form asks of its window.
class TForm1View {
public:
    virtual ~TForm1View() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void ShowPart(const std::string& part, bool shown) = 0;
    virtual void SetText(const std::string& part, const std::string& text) = 0;
    // Memo1, the report.
    virtual void ClearReport() = 0;
    virtual void AddReportLine(const std::string& line) = 0;
    virtual void PlayAnimation(const std::string& part, bool playing) = 0;
    virtual void Repaint() = 0;
};

// How a run of krtcrc ended: its exit status, or -1 when it could not be
// started; what it said on standard error.
struct KrtcrcRun {
    int status = -1;
    std::string said;
};

// What the form reaches beyond its window.
struct TForm1Desktop {
    forms::Application& application;
    ServerChoice chooseServer;     // the Connect To window
    std::function<void()> showAbout;
    std::function<void()> showHistory = {};  // the Upload History window
    // krtcrc as the package installs it, beside this program; waited for.
    std::function<KrtcrcRun()> runKrtcrc = {};
    std::function<void(int topic)> showHelp = {};  // the program's help window
};

// The texts of "Prepare invoice for upload".
namespace prepare_text {
inline constexpr const char* kNoInvoice =
    "There is no invoice file C:\\INVOICE.DAT on the computer, so there is nothing to prepare. "
    "Please have the vendor re-transmit the invoice data.";
inline constexpr const char* kDuringRun = "An upload is under way. Prepare the invoice again when it has ended.";
inline constexpr const char* kStartAgent = "Close this window and start the upload utility again to upload it.";
}  // namespace prepare_text

class TForm1 : private UploadRunWindow {
public:
    static constexpr const char* kName = "Form1";
    static constexpr const char* kCaption = "DRUG ACCOUNTABILITY UPLOAD UTILITY";
    // Asked to end during the run: in the caption, which the task bar shows as
    // well, and on the window where the buttons were (lblClosing).
    static constexpr const char* kClosingCaption = "DRUG ACCOUNTABILITY UPLOAD UTILITY (closes when the transfer ends)";
    // The window's outer place and size, frame included.
    static constexpr forms::Rect kOuterPlace{209, 215, 354, 233};
    // The frame of a classic desktop window: 4-pixel border, 19-pixel caption.
    static constexpr int kBorder = 4, kCaptionHeight = 19;
    static constexpr forms::Size ClientSize() {
        return {kOuterPlace.width - 2 * kBorder, kOuterPlace.height - 2 * kBorder - kCaptionHeight};
    }
    // Animate1 shows the file-copy clip up to this frame.
    static constexpr int kAnimationStopFrame = 34;

    // `component` is RPCKavro1, which the form sets up as its form file holds it;
    // `files` is where the start-up check reads and `runFiles` what the upload run
    // deletes. All must outlive the form. Throws what setting the component up
    // throws.
    TForm1(TForm1View& view, rpc::TRPCKavro& component, const TForm1Desktop& desktop, StartupCheckFiles& files,
           UploadRunFiles& runFiles);

    static forms::PartList DesignParts();

    // State kept for the upload run.
    bool CheckFailed() const { return check_.CheckFailed; }
    const std::string& SecurityLine() const { return check_.SecurityLine; }
    const std::string& ScrambledFileName() const { return check_.ScrambledFileName; }
    const std::string& ExpectedChecksum() const { return check_.ExpectedChecksum; }
    const std::string& ActualChecksum() const { return check_.ActualChecksum; }
    const LineList& InvoiceLines() const { return check_.InvoiceLines; }

    // The report, one finding a line, as the form has told it.
    const std::vector<std::string>& ReportLines() const { return report_; }
    const std::string& Caption() const { return caption_; }
    bool RunUnderWay() const { return runUnderWay_; }

    // Handlers, as the form names them.
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
    void EXIT2Click();
    void ABOUT1Click();
    void HISTORY1Click();
    // HELP, Help Topics: this window's topic; F1 stays the about box.
    void HELPTOPICS1Click();
    static constexpr int kHelpTopic = 10;
    // Runs krtcrc again on the invoice still on drive C (after an attempt that
    // used the security file up) and says in a box whether it is ready.
    void PREPARE1Click();

    // OK pressed: the run, the window knowing meanwhile that a request to end
    // waits for it.
    void RunFromOk();
    // The close box: whether the window may close now. It ends the program;
    // during a run, once the run is done, the window staying in sight until then.
    bool CloseQuery();

private:
    void Report(const std::string& line);
    void Show(const char* part, bool shown);
    // Asked to end while the run goes on: the window stays and says it will close.
    void ShowClosingNote();

    // The window as the upload run drives it.
    void HideButtons() override;
    void HideReport() override;
    void ShowReportLine(const std::string& line) override;
    void ShowStatus(const std::string& text) override;
    void HideStatus() override;
    void StartAnimation() override;
    void StopAnimation() override;
    void HideAnimation() override;
    void Repaint() override;
    void ProcessMessages() override;
    void SetStatus(std::string text, std::chrono::steady_clock::time_point now);
    void ShowPendingStatus();
    bool EndAsked() override { return endAsked_; }
    void EndProgram() override;

    TForm1View& view_;
    rpc::TRPCKavro& RPCKavro1;  // carries every call of the upload run
    TForm1Desktop desktop_;
    StartupCheckFiles& files_;
    UploadRunFiles& runFiles_;
    StartupCheckState check_;
    std::string caption_ = kCaption;
    std::vector<std::string> report_;
    bool endAsked_ = false;
    bool runUnderWay_ = false;
    bool runStarted_ = false;  // OK pressed since the program started
    bool programEnded_ = false;
    // For ProcessMessages: whether the run changed the window since the last
    // pump, and when that pump ended.
    bool changedSincePump_ = true;
    std::chrono::steady_clock::time_point lastPump_{};
    int quietCalls_ = 0;  // quiet pumps left out since the clock was last looked at
    // The status line while the batches go (ShowStatus): when it last changed,
    // and a status that waits for the next display frame.
    bool animating_ = false;
    std::chrono::steady_clock::time_point statusShownAt_{};
    std::optional<std::string> pendingStatus_;
};

}  // namespace upload
