// The main window on Win32: a top-level window with its menu built from the
// form's parts, which the form shows, hides and fills (upload/KRT_UPLOAD).
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "upload/KRT_UPLOAD.h"
#include "upload/win32/MainComponent_win32.h"

#include <memory>
#include <string>
#include <vector>

namespace rpc { class TRPCKavro; }

namespace upload {

// krtcrc.exe beside this program, as the package installs them together,
// waited for; never looked for through the current folder or the search path.
KrtcrcRun RunKrtcrcBeside();

class TForm1Win32 final : public forms::win32::TopWindow, private TForm1View {
public:
    // As TForm1's: `files` is where the start-up check reads and `runFiles` what
    // the upload run deletes; both must outlive the window. The window is made
    // and checked, not yet shown. Throws what the client component's creation
    // throws (a stored port that is not a number) and std::system_error when
    // the window cannot be made.
    explicit TForm1Win32(StartupCheckFiles& files = DriveCheckFiles(), UploadRunFiles& runFiles = DriveRunFiles());
    ~TForm1Win32() override;

    TForm1& Form() { return *form_; }
    rpc::TRPCKavro& Component() { return *RPCKavro1; }
    forms::win32::Win32Application& Application() { return application_; }
    // The report as the window shows it, one line a line.
    std::vector<std::string> ReportLines() const;

private:
    void Clicked(const std::string& part) override;
    bool CloseAsked() override;
    void Destroyed() override;

    void SetCaption(const std::string& caption) override { TopWindow::SetCaption(caption); }
    void ShowPart(const std::string& part, bool shown) override { TopWindow::ShowPart(part, shown); }
    void SetText(const std::string& part, const std::string& text) override;
    void ClearReport() override;
    void AddReportLine(const std::string& line) override;
    void PlayAnimation(const std::string& part, bool playing) override;
    void Repaint() override;

    forms::win32::Win32Application application_;
    MainComponent RPCKavro1;
    std::vector<std::string> report_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace upload
