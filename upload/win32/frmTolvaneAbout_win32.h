// The about box on Win32: a dialog built from the form's parts.
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "upload/frmTolvaneAbout.h"

namespace upload {

// The view base is private, so only the class itself can pass the dialog to the form as a view.
class TfrmTolvaneAboutWin32 final : public forms::win32::PartDialog, private TfrmTolvaneAboutView {
public:
    // `programFile`: the file described; empty: the running program's.
    explicit TfrmTolvaneAboutWin32(std::string programFile = {});

private:
    void Created() override;
    void Clicked(const std::string& part) override;
    void PaintPicture(const std::string& part, HDC dc, const RECT& area) override;

    // The qualified name reaches the dialog's own method; an unqualified call would come back to
    // this override without end.
    void SetCaption(const std::string& caption) override { PartDialog::SetCaption(caption); }
    void SetText(const std::string& part, const std::string& text) override { SetPartText(part, text); }
    void PlacePart(const std::string& part, const forms::Rect& place) override { PartDialog::PlacePart(part, place); }
    void SetPartFont(const std::string& part, const forms::Font& font) override { PartDialog::SetPartFont(part, font); }
    void PlaceWindow(forms::Point topLeft) override { PartDialog::PlaceWindow(topLeft); }

    // These three stand before form_, whose constructor is given them: members are built in
    // declaration order and destroyed in reverse, so they outlast the form.
    forms::win32::GdiTextMeasure measure_;
    forms::win32::Win32Screens screens_;
    forms::win32::Win32Calendar calendar_;
    TfrmTolvaneAbout form_;
};

}  // namespace upload
