// The sign-on window on Win32: a resizable dialog built from its form's parts,
// which the form (signon/Loginfrm) fills, reads, empties, places and focuses.
// The form speaks to it before the window is made (its size, place, status and
// introduction), so what it sets is kept and shown when the window is made.
// Its system menu carries the form's "&Properties..." item; Shift+F10, the
// context-menu key and the right button open that same menu.
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "signon/Loginfrm.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace signon {

class TfrmSignonWin32 final : public forms::win32::PartDialog, public TfrmSignonWindow, private TfrmSignonView {
public:
    explicit TfrmSignonWin32(SignonPreferences& preferences = StoredSignonPreferences());
    ~TfrmSignonWin32() override;

    TfrmSignon& Form() override { return form_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data);
    static LRESULT CALLBACK MenuToParentProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR);

    // The back end's hooks.
    void Created() override;
    void Clicked(const std::string& part) override;
    bool HelpPressed() override;
    void Resized(forms::Size inside) override;
    void PaintPicture(const std::string& part, HDC dc, const RECT& area) override;
    std::optional<COLORREF> TextBackground(const std::string& part) override;
    UINT PanelEdge(const std::string& part) override;

    // The form's view.
    void SetStatusText(const std::string& part, const std::string& text, const std::string& spoken) override;
    void SetIntroLines(const std::vector<std::string>& lines) override;
    void SetIntroColour(const forms::Colour& colour) override;
    void SetIntroFont(const SignonFont& font) override;
    std::string ReadCode(const std::string& part) const override;
    void ForgetCode(const std::string& part) override;
    void FocusPart(const std::string& part) override;
    void PlacePart(const std::string& part, const forms::Rect& place) override;
    int CaptionWidth(const std::string& part) const override;
    forms::Size InsideSize() const override;
    forms::Size OuterSize() const override;
    void SetOuterSize(const forms::Size& outer) override;
    forms::Point OuterPlace() const override;
    void MoveTo(const forms::Point& topLeft) override;
    void CentreOnScreen() override;
    bool CaptionOnSomeScreen(const forms::Point& topLeft, const forms::Size& outer) const override;
    void AddMenuItem(const std::string& caption, int command) override;
    void SetHelpFile(const std::string& file) override;
    void PutBackHelpFile() override;
    void ShowSignonMessage(const std::vector<std::string>& lines) override;
    void ShowModal() override;
    void Close() override;

    bool Shown() const { return Window() && IsWindow(Window()); }
    // The frame's extent around the inside.
    forms::Size FrameExtent() const;
    forms::Point CentredPlace(forms::Size outer) const;
    void ShowStatus(const std::string& part);
    void ShowIntroLines();
    void OpenSystemMenu();

    struct Status {
        std::string text;
        std::string spoken;
    };
    // What the form set; shown while the window is up.
    std::map<std::string, Status> status_;
    std::vector<std::string> introLines_;
    COLORREF introColour_;
    std::optional<SignonFont> introFont_;
    forms::Size outer_;
    std::optional<forms::Point> place_;  // none: centred
    std::string focus_ = "accessCode";
    std::vector<std::pair<std::string, int>> menuItems_;
    std::string helpFile_;
    bool closing_ = false;

    forms::win32::FontHandle windowFont_;
    TfrmSignon form_;
};

}  // namespace signon
