/*
 * Lets the user pick a division from a list in a modal window. The form works on the caller's
 * DivisionState, fills the list through SetEntries and reads the pick through SelectedEntry. Both
 * need the list box, so FormCreate waits until Created.
 */
#include "signon/win32/seldiv_win32.h"

#include "platform/forms/win32/HelpWindow_win32.h"
#include "platform/win32_text.h"

namespace signon {

namespace {

forms::win32::DialogLook DivisionLook() {
    forms::win32::DialogLook look;
    look.caption = TSelDivForm::kCaption;
    look.size = TSelDivForm::kOuterSize;
    look.place = TSelDivForm::kPlace;
    look.fontFamily = "MS Sans Serif";
    look.fontPixels = TSelDivForm::kFontPixels;
    look.fontBold = true;
    return look;
}

}  // namespace

TSelDivFormWin32::TSelDivFormWin32(DivisionState& state)
    : PartDialog(TSelDivForm::DesignParts(), DivisionLook()), form_(static_cast<TSelDivFormView&>(*this), state) {}

void TSelDivFormWin32::Created() {
    for (const char* part : {"DivLabel1", "DivListBox"})
        SetPartFont(part, forms::win32::MakePixelFont("System", TSelDivForm::kListFontPixels, true));
    // Set after the font, because a list box can take its row height from a newly set font.
    SendMessageW(PartWindow("DivListBox"), LB_SETITEMHEIGHT, 0, TSelDivForm::kItemHeight);
    form_.FormCreate();
}

void TSelDivFormWin32::Clicked(const std::string& part) {
    if (part == "btnOK") form_.btnOKClick();
    else if (part == "btnCancel") form_.btnCancelClick();
    else if (part == "btnHelp") form_.btnHelpClick();
}

bool TSelDivFormWin32::HelpPressed() {
    forms::win32::ShowHelpTopic(TSelDivForm::kHelpTopic);
    return true;
}

void TSelDivFormWin32::DoubleClicked(const std::string& part) {
    if (part == "DivListBox") form_.btnOKClick();
}

std::optional<int> TSelDivFormWin32::FirstPick(const std::string&, bool toEnd, int count) {
    return TSelDivForm::FirstPick(toEnd, count);
}

// Replaces the whole list and leaves no row selected, so SelectedEntry gives -1 until the user
// picks. Its index matches entries as long as the list box does not sort.
void TSelDivFormWin32::SetEntries(const std::vector<std::string>& entries) {
    HWND list = PartWindow("DivListBox");
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& entry : entries)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::win32::Wide(entry).c_str()));
    SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
}

int TSelDivFormWin32::SelectedEntry() const {
    const LRESULT chosen = SendMessageW(PartWindow("DivListBox"), LB_GETCURSEL, 0, 0);
    return chosen == LB_ERR ? -1 : int(chosen);
}

// The result of the inner ShowModal is dropped; the caller learns of the choice through state
// alone, which must outlive the call.
void Win32DivisionWindow::ShowModal(DivisionState& state) {
    TSelDivFormWin32 window(state);
    window.ShowModal(GetActiveWindow());
}

}  // namespace signon
