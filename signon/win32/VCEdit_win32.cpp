/*
 * Runs the verify code dialog for form_, which handles the events and steers the window through
 * the view methods. Locked codes, the focus and the default button may be set before a window
 * exists: they wait in locked_, focus_ and default_ until Created applies them. Two window
 * subclasses tell the form about changed text and about leaving the new code. Shown decides
 * whether a method works on the controls or on the stored values.
 */
#include "signon/win32/VCEdit_win32.h"

#include "platform/forms/Codes.h"
#include "platform/forms/win32/HelpWindow_win32.h"
#include "platform/guarded.h"
#include "platform/win32_text.h"
#include "signon/PendixHelp.h"
#include "signon/win32/CodeField_win32.h"

#include <commctrl.h>

#include <memory>
#include <stdexcept>

namespace signon {

namespace {

// Windows identifies a subclass by its procedure and id together, so setting and removing it must
// name the same pair.
constexpr UINT_PTR kVCEditWindowId = 0x5170;
constexpr UINT_PTR kNewCodeLeftId = 0x5171;
constexpr const char* kCodeParts[] = {"edtOldVC", "edtNewVC", "edtConfirmVC"};

forms::win32::DialogLook VCEditLook() {
    forms::win32::DialogLook look;
    look.caption = TfrmVCEdit::kCaption;
    look.size = TfrmVCEdit::kOuterSize;
    look.place = TfrmVCEdit::kPlace;
    look.fontFamily = TfrmVCEdit::kFontFamily;
    look.fontPixels = TfrmVCEdit::kFontPixels;
    return look;
}

bool IsCodePart(const std::string& part) {
    for (const char* code : kCodeParts)
        if (part == code) return true;
    return false;
}

// Leaving the new code for another control of the window; another window taking
// the focus for a moment (a message box) does not count.
LRESULT CALLBACK NewCodeProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_KILLFOCUS) {
        HWND dialog = GetParent(edit);
        HWND next = reinterpret_cast<HWND>(wParam);
        // For WM_KILLFOCUS wParam is the window gaining the focus, and it is null when no window
        // gains it.
        if (next && IsChild(dialog, next)) {
            auto* form = reinterpret_cast<TfrmVCEdit*>(data);
            platform::RunGuarded([form] { form->edtNewVCExit(); });
        }
    }
    // The subclass is taken off at the last message a window gets, which is still passed on below.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, NewCodeProc, kNewCodeLeftId);
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

TfrmVCEditWin32::TfrmVCEditWin32()
    : PartDialog(TfrmVCEdit::DesignParts(), VCEditLook()), form_(static_cast<TfrmVCEditView&>(*this)) {
    // No window exists yet, so focus, default button or locked codes set from here are only
    // stored, for Created to apply.
    form_.FormCreate();
}

TfrmVCEditWin32::~TfrmVCEditWin32() {
    // The stored codes are plain text and stay in locked_ for the life of this object, even after
    // the window has closed.
    for (auto& [part, code] : locked_) forms::WipeCode(code);
}

void TfrmVCEditWin32::Created() {
    SetWindowSubclass(Window(), WindowProc, kVCEditWindowId, reinterpret_cast<DWORD_PTR>(this));
    // Codes keep the letter case they were typed in.
    for (const char* part : kCodeParts) win32::MakeCodeField(PartWindow(part), false, false);
    // The subclass holds a bare pointer to form_, so the form must live as long as the edit
    // control.
    SetWindowSubclass(PartWindow("edtNewVC"), NewCodeProc, kNewCodeLeftId, reinterpret_cast<DWORD_PTR>(&form_));
    ShowLocked();
    ShowDefaultButton();
    if (!focus_.empty()) PartDialog::FocusPart(focus_);
}

LRESULT CALLBACK TfrmVCEditWin32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    auto* self = reinterpret_cast<TfrmVCEditWin32*>(data);
    // An edit control reports to its parent: the high word of wParam is the notification and
    // lParam the control's handle.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        HWND control = reinterpret_cast<HWND>(lParam);
        for (const char* part : kCodeParts) {
            if (self->PartWindow(part) != control) continue;
            // One handler serves all three fields, whichever of them changed, and the message
            // stops here.
            platform::RunGuarded([self] { self->form_.edtOldVCChange(); });
            return 0;
        }
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, WindowProc, kVCEditWindowId);
    return DefSubclassProc(window, message, wParam, lParam);
}

void TfrmVCEditWin32::Clicked(const std::string& part) {
    if (part == "btnOK") form_.btnOKClick();
    else if (part == "btnCancel") Close(false);
    else if (part == "btnHelp") form_.btnHelpClick();
}

bool TfrmVCEditWin32::HelpPressed() {
    // F1 is the program's help; the Help button keeps the server's rules.
    forms::win32::ShowHelpTopic(TfrmVCEdit::kHelpTopic, PendixHelpFile());
    return true;
}

std::optional<COLORREF> TfrmVCEditWin32::TextBackground(const std::string& part) {
    // An entry in locked_ is itself the mark of a locked field, so no separate flag has to be kept
    // in step.
    if (locked_.count(part)) return GetSysColor(COLOR_BTNFACE);
    return std::nullopt;
}

// Without a window only a locked code can be read; other parts give an empty string.
std::string TfrmVCEditWin32::ReadCode(const std::string& part) const {
    if (Shown()) return win32::ReadCode(PartWindow(part));
    const auto locked = locked_.find(part);
    return locked == locked_.end() ? std::string() : locked->second;
}

bool TfrmVCEditWin32::CodeEmpty(const std::string& part) const {
    if (Shown()) return GetWindowTextLengthW(PartWindow(part)) == 0;
    const auto locked = locked_.find(part);
    return locked == locked_.end() || locked->second.empty();
}

void TfrmVCEditWin32::ForgetCode(const std::string& part) {
    if (Shown()) win32::ForgetCode(PartWindow(part));
}

// Reading the flag also clears it, so one edit is reported once: a second call with no typing
// between returns false.
bool TfrmVCEditWin32::TakeChanged(const std::string& part) {
    if (!Shown()) return false;
    HWND edit = PartWindow(part);
    const bool changed = SendMessageW(edit, EM_GETMODIFY, 0, 0) != 0;
    SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    return changed;
}

void TfrmVCEditWin32::LockCode(const std::string& part, const std::string& code) {
    // Rejected here because ShowLocked later treats each key as the name of an edit control.
    if (!IsCodePart(part)) throw std::logic_error("not a code field: " + part);
    locked_[part] = code;
    if (Shown()) ShowLocked();
}

void TfrmVCEditWin32::ShowLocked() {
    for (const auto& [part, code] : locked_) {
        HWND edit = PartWindow(part);
        std::wstring wide = platform::win32::Wide(code);
        SetWindowTextW(edit, wide.c_str());
        for (wchar_t& c : wide) c = L'\0';
        // Text put in by the program is not the user's edit, so TakeChanged must not report it.
        SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
        EnableWindow(edit, FALSE);
        ForgetTextBackground(part);
    }
}

void TfrmVCEditWin32::FocusPart(const std::string& part) {
    focus_ = part;
    if (Shown()) PartDialog::FocusPart(part);
}

void TfrmVCEditWin32::SetDefaultButton(const std::string& part) {
    default_ = part;
    if (Shown()) ShowDefaultButton();
}

void TfrmVCEditWin32::ShowDefaultButton() {
    // With none, Enter presses no button of its own (a focused button still takes it).
    HWND ok = PartWindow("btnOK");
    if (default_.empty()) {
        SendMessageW(Window(), DM_SETDEFID, 0, 0);
        // The dialog manager draws a focused push button as the default, so btnOK loses that look
        // only when the focus is elsewhere.
        if (GetFocus() != ok) SendMessageW(ok, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        return;
    }
    HWND chosen = PartWindow(default_);
    // DM_SETDEFID settles which button Enter presses, and the style below how it is drawn; both
    // are needed to agree.
    SendMessageW(Window(), DM_SETDEFID, WPARAM(GetDlgCtrlID(chosen)), 0);
    SendMessageW(chosen, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

bool TfrmVCEditWin32::ShowModal() {
    // Lowered at each showing, or Close would ignore a window that is shown a second time.
    closing_ = false;
    return PartDialog::ShowModal(GetActiveWindow()) == IDOK;
}

void TfrmVCEditWin32::Close(bool ok) {
    if (closing_ || !Shown()) return;
    // Raised before FormClose, so that a Close made from inside it returns at once and FormClose
    // is not run twice.
    closing_ = true;
    form_.FormClose();
    End(ok ? IDOK : IDCANCEL);
}

std::unique_ptr<TfrmVCEditWindow> NewVCEditWindow() { return std::make_unique<TfrmVCEditWin32>(); }

}  // namespace signon
