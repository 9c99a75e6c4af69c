// The division choice on Win32: a fixed dialog built from the form's parts.
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "signon/seldiv.h"

namespace signon {

class TSelDivFormWin32 final : public forms::win32::PartDialog, private TSelDivFormView {
public:
    explicit TSelDivFormWin32(DivisionState& state);

private:
    void Created() override;
    void Clicked(const std::string& part) override;
    void DoubleClicked(const std::string& part) override;
    std::optional<int> FirstPick(const std::string& part, bool toEnd, int count) override;
    // F1: this window's topic of the program's help.
    bool HelpPressed() override;

    void SetEntries(const std::vector<std::string>& entries) override;
    int SelectedEntry() const override;
    void Close(bool chosen) override { End(chosen ? IDOK : IDCANCEL); }

    TSelDivForm form_;
};

// The division window of the sign-on flow, on Win32.
class Win32DivisionWindow final : public DivisionWindow {
public:
    void ShowModal(DivisionState& state) override;
};

}  // namespace signon
