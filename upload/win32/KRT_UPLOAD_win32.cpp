/*
 * Puts the main window on Win32 controls, with TForm1 deciding what happens. TopWindow creates the
 * controls from the part list and the look; Clicked and CloseAsked pass events to form_, which
 * answers through the view methods. The report is held twice, in Memo1 and in report_, and both
 * are changed together. krtcrc is run as a child process whose standard error is collected through
 * a pipe.
 */
#include "upload/win32/KRT_UPLOAD_win32.h"

#include "platform/forms/win32/HelpWindow_win32.h"
#include "platform/guarded.h"
#include "platform/win32_text.h"
#include "rpc/Rpcconf1.h"
#include "upload/frmTolvaneAbout.h"

#include <filesystem>
#include <stdexcept>

namespace upload {

using platform::win32::Narrow;
using platform::win32::Wide;

namespace {

// HISTORY1 is left out in three places that belong together: this list, the empty history function
// given to TForm1Desktop, and Clicked, which has no branch for it.
forms::PartList MainParts() {
    forms::PartList parts = TForm1::DesignParts();
    // The workstation's record of uploads is not kept on Windows: no entry for it.
    std::erase_if(parts, [](const forms::Part& part) { return part.name == "HISTORY1"; });
    return parts;
}

forms::win32::DialogLook MainLook() {
    forms::win32::DialogLook look;
    look.caption = TForm1::kCaption;
    look.size = {TForm1::kOuterPlace.width, TForm1::kOuterPlace.height};
    look.place = forms::Point{TForm1::kOuterPlace.left, TForm1::kOuterPlace.top};
    look.resizable = true;
    forms::win32::UseDialogFont(look);
    return look;
}

// Closes a handle when it goes out of scope.
struct Handle {
    // Null and INVALID_HANDLE_VALUE both count as no handle, since CreateFileW reports failure
    // with the latter. A Handle must not be copied, or the same handle would be closed twice.
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

KrtcrcRun RunKrtcrcBeside() {
    const std::filesystem::path program = forms::win32::RunningProgramFile().parent_path() / L"krtcrc.exe";
    const std::string shown = Narrow(program.wstring());
    KrtcrcRun run;
    if (!std::filesystem::is_regular_file(program)) {
        run.said = "krtcrc was not found at " + shown + ".";
        return run;
    }
    // TRUE makes the handles created with this inheritable, which the child needs to use them. The
    // pipe's read end is then taken out again, as it belongs to this side alone.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle readEnd, writeEnd, nothing;
    if (!CreatePipe(&readEnd.h, &writeEnd.h, &inherited, 0) ||
        !SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0)) {
        run.said = shown + ": " + platform::win32::LastError().message();
        return run;
    }
    nothing.h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing.h;
    start.hStdOutput = nothing.h;
    start.hStdError = writeEnd.h;
    PROCESS_INFORMATION started{};
    // The full path, quoted, as the program's name: nothing is looked up.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The TRUE argument lets the child inherit the pipe and NUL handles.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &start, &started)) {
        run.said = shown + ": " + platform::win32::LastError().message();
        return run;
    }
    Handle process{started.hProcess}, thread{started.hThread};
    // ReadFile reports the end of the pipe only when the last write handle is closed. With this
    // copy left open the loop below would wait forever; the null keeps the destructor from closing
    // it again.
    CloseHandle(writeEnd.h);
    writeEnd.h = nullptr;
    // Read to its end, so krtcrc never waits on a full pipe; it waits for drive C
    // a minute at most.
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.h, buffer, sizeof buffer, &got, nullptr) && got > 0) run.said.append(buffer, got);
    // The pipe can end before the process does, and asking too early would give STILL_ACTIVE
    // instead of the exit code.
    WaitForSingleObject(process.h, INFINITE);
    DWORD status = 0;
    // -1 stands for a code that could not be read. A crash gives its exception code as a signed
    // number: 0xC0000005 becomes -1073741819.
    run.status = GetExitCodeProcess(process.h, &status) ? int(status) : -1;
    return run;
}

TForm1Win32::TForm1Win32(StartupCheckFiles& files, UploadRunFiles& runFiles) : TopWindow(MainParts(), MainLook()) {
    // The component first, as the form file holds it.
    RPCKavro1 = NewMainComponent();
    // The controls exist from here on, so the stop frame, the form and FormCreate have to follow.
    // form_ is still null during this call, a case CloseAsked allows for.
    Create();
    forms::win32::copy_animation::SetStopFrame(PartWindow("Animate1"), TForm1::kAnimationStopFrame);
    TForm1View& view = *this;
    form_ = std::make_unique<TForm1>(
        view, *RPCKavro1,
        TForm1Desktop{application_, rpc::ChooseServer, [] { ShowAbout(); }, {}, RunKrtcrcBeside,
                      [](int topic) { forms::win32::ShowHelpTopic(topic); }},
        files, runFiles);
    form_->FormCreate();
}

// Called while this class's members and overrides still exist; from the base destructor, a virtual
// call could no longer reach Destroyed here.
TForm1Win32::~TForm1Win32() { Destroy(); }

std::vector<std::string> TForm1Win32::ReportLines() const { return report_; }

// form_ must be set before a click arrives. A part name without a branch does nothing.
void TForm1Win32::Clicked(const std::string& part) {
    TForm1& form = *form_;
    platform::RunGuarded([&] {
        if (part == "BitBtn1") form.RunFromOk();
        else if (part == "BitBtn2") form.BitBtn2Click();
        else if (part == "EXIT2") form.EXIT2Click();
        else if (part == "ABOUT1") form.ABOUT1Click();
        else if (part == "HELPTOPICS1") form.HELPTOPICS1Click();
        else if (part == "PREPARE1") form.PREPARE1Click();
    });
}

// Without a form there is nobody to object, so the window may close.
bool TForm1Win32::CloseAsked() { return !form_ || form_->CloseQuery(); }

// The window is the program: with it gone, the program ends.
void TForm1Win32::Destroyed() { application_.Terminate(); }

void TForm1Win32::SetText(const std::string& part, const std::string& text) {
    if (forms::FindPart(Parts(), part).kind != forms::PartKind::Label)
        throw std::logic_error("the main window sets texts on its labels only: " + part);
    SetPartText(part, text);
}

void TForm1Win32::ClearReport() {
    // AddReportLine takes an empty report_ to mean an empty memo, so the two must be cleared
    // together.
    report_.clear();
    SetPartText("Memo1", "");
}

void TForm1Win32::AddReportLine(const std::string& line) {
    // Added at the end, as a new last line.
    HWND memo = PartWindow("Memo1");
    // The break goes before each line but the first: adding "A" and then "B" leaves "A\r\nB" in
    // the memo, with no empty line at the end.
    const std::wstring added = Wide((report_.empty() ? "" : "\r\n") + line);
    const int end = GetWindowTextLengthW(memo);
    // Equal start and end select nothing and put the caret after the last character, so the next
    // message inserts there without replacing text.
    SendMessageW(memo, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    report_.push_back(line);
}

void TForm1Win32::PlayAnimation(const std::string& part, bool playing) {
    if (forms::FindPart(Parts(), part).kind != forms::PartKind::Animation)
        throw std::logic_error("not an animation: " + part);
    forms::win32::copy_animation::Play(PartWindow(part), playing);
}

// RDW_UPDATENOW paints before the call returns, so the window and its controls show their new
// state even while a handler is still running.
void TForm1Win32::Repaint() { RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

}  // namespace upload
