// The verify code change on Win32: a fixed dialog built from its form's parts.
// The form speaks to it before the window is made (the current code given, the
// focus, the default button), so what it sets is kept and shown when the
// window is made.
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "signon/VCEdit.h"

#include <map>
#include <string>

namespace signon {

class TfrmVCEditWin32 final : public forms::win32::PartDialog, public TfrmVCEditWindow, private TfrmVCEditView {
public:
    TfrmVCEditWin32();
    ~TfrmVCEditWin32() override;

    TfrmVCEdit& Form() override { return form_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data);

    void Created() override;
    void Clicked(const std::string& part) override;
    bool HelpPressed() override;
    std::optional<COLORREF> TextBackground(const std::string& part) override;

    std::string ReadCode(const std::string& part) const override;
    bool CodeEmpty(const std::string& part) const override;
    void ForgetCode(const std::string& part) override;
    bool TakeChanged(const std::string& part) override;
    void LockCode(const std::string& part, const std::string& code) override;
    void FocusPart(const std::string& part) override;
    void SetDefaultButton(const std::string& part) override;
    bool ShowModal() override;
    void Close(bool ok) override;

    bool Shown() const { return Window() && IsWindow(Window()); }
    void ShowDefaultButton();
    void ShowLocked();

    // What the form set before the window was made.
    std::map<std::string, std::string> locked_;
    std::string focus_;
    std::string default_;
    bool closing_ = false;

    TfrmVCEdit form_;
};

}  // namespace signon
