/*
 * Shows the about box as a modal dialog whose parts, caption and size come from the shared form.
 * The dialog hands itself to that form as its view, together with a text measure, the screens and
 * a calendar, and Created then starts the form's own work through FormCreate. A click on OKButton
 * ends the dialog, and TolvaneLogo is painted by hand with GDI.
 */
#include "upload/win32/frmTolvaneAbout_win32.h"

#include "platform/win32_text.h"

namespace upload {

namespace {

std::string RunningProgram() {
    // The view takes its length from the call's result, so it needs no terminator, and a failed
    // call, which returns 0, gives an empty view.
    wchar_t file[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, file, MAX_PATH);
    return platform::win32::Narrow(std::wstring_view(file, n));
}

forms::win32::DialogLook AboutLook() {
    forms::win32::DialogLook look;
    look.caption = TfrmTolvaneAbout::kDesignCaption;
    look.size = TfrmTolvaneAbout::kClientSize;
    look.sizeIsInside = true;
    const forms::Font font = forms::DialogFont();
    look.fontFamily = font.family;
    look.fontPoints = font.pointSize;
    return look;
}

}  // namespace

TfrmTolvaneAboutWin32::TfrmTolvaneAboutWin32(std::string programFile)
    : PartDialog(TfrmTolvaneAbout::DesignParts(), AboutLook()),
      form_(static_cast<TfrmTolvaneAboutView&>(*this), AboutDesktop{measure_, screens_, calendar_},
            programFile.empty() ? RunningProgram() : programFile) {}

void TfrmTolvaneAboutWin32::Created() {
    // ProgramIcon holds no picture: it shows nothing, and the logo it overlaps
    // stays whole.
    ShowWindow(PartWindow("ProgramIcon"), SW_HIDE);
    form_.FormCreate();
}

void TfrmTolvaneAboutWin32::Clicked(const std::string& part) {
    if (part == "OKButton") End(IDOK);
}

void TfrmTolvaneAboutWin32::PaintPicture(const std::string& part, HDC dc, const RECT& area) {
    if (part != "TolvaneLogo") return;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    // The system's logo, drawn here: a capsule over the name.
    const int middle = (area.left + area.right) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(20, 50, 110));
    HBRUSH blue = CreateSolidBrush(RGB(40, 90, 170));
    HBRUSH white = CreateSolidBrush(RGB(250, 250, 250));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    RoundRect(dc, middle - 30, area.top + 6, middle + 30, area.top + 30, 24, 24);
    HRGN right = CreateRectRgn(middle, area.top + 6, middle + 31, area.top + 31);
    HRGN capsule = CreateRoundRectRgn(middle - 30, area.top + 6, middle + 31, area.top + 31, 24, 24);
    // Cutting the right half down to the capsule's shape keeps the white inside the rounded end.
    // For an area from 0 to 200, middle is 100, the capsule starts at 70 and the white at 100.
    CombineRgn(right, right, capsule, RGN_AND);
    FillRgn(dc, right, white);
    // The white fill has covered part of the outline, so it is drawn again with a hollow brush
    // that leaves both colours alone.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, middle - 30, area.top + 6, middle + 30, area.top + 30, 24, 24);
    DeleteObject(right);
    DeleteObject(capsule);

    const forms::win32::FontHandle name = forms::win32::MakePixelFont("Arial", 22, true);
    HGDIOBJ oldFont = SelectObject(dc, name.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 50, 110));
    SetTextCharacterExtra(dc, 2);
    RECT line{area.left, area.top + 34, area.right, area.top + 64};
    DrawTextW(dc, L"TOLVANE", -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextCharacterExtra(dc, 0);
    // The old objects go back first, because a pen or brush must not be deleted while selected
    // into a device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(white);
    DeleteObject(blue);
    DeleteObject(pen);
}

void ShowAbout() {
    TfrmTolvaneAboutWin32 about;
    about.ShowModal(GetActiveWindow());
}

}  // namespace upload
