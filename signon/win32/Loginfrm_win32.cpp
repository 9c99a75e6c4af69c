/*
 * Shows the sign-on form as a resizable Win32 dialog and turns the window's events into calls on
 * the form. The constructor lays the form out and runs FormCreate while no window exists; what the
 * form sets in that time is kept in members, and Created carries it over to the controls. While
 * Shown() holds, the view's setters act on the controls as well. FormShow follows from a message
 * posted at the end of Created, and Close runs FormClose while the fields can still be read and
 * emptied, then ends the dialog.
 */
#include "signon/win32/Loginfrm_win32.h"

#include "platform/forms/win32/HelpWindow_win32.h"
#include "platform/guarded.h"
#include "platform/win32_text.h"
#include "signon/win32/CodeField_win32.h"
#include "signon/win32/frmSignonMessage_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

namespace signon {

using forms::FindPart;
using forms::win32::TextWidth;
using platform::win32::Wide;

namespace {

// Windows identifies a subclass by its procedure and id together, so removing one takes the same
// pair that installed it.
constexpr UINT_PTR kSignonWindowId = 0x5160;
constexpr UINT_PTR kMenuToParentId = 0x5161;
// Posted when the window is made: the form's FormShow runs once it shows.
constexpr UINT kShownMessage = WM_APP + 0x51;
// Stands in for the real frame in FrameExtent until there is a window to measure. It has to match
// the frame the dialog gets, or sizes worked out before showing differ from those after.
constexpr DWORD kFrameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_THICKFRAME;
// The status values shrink to fit their boxes, down to this.
constexpr int kSmallestStatusPixels = 10;

forms::win32::DialogLook SignonLook() {
    forms::win32::DialogLook look;
    look.caption = TfrmSignon::kCaption;
    look.size = TfrmSignon::kLaidOut;
    look.resizable = true;
    look.fontFamily = TfrmSignon::kFontFamily;
    look.fontPixels = TfrmSignon::kFontPixels;
    return look;
}

COLORREF ToColorRef(const forms::Colour& colour) { return RGB(colour.red, colour.green, colour.blue); }

bool IsStatusValue(const std::string& part) {
    for (const auto& b : TfrmSignon::kStatusBoxes)
        if (part == b.value) return true;
    return false;
}

bool IsStatusCaption(const std::string& part) {
    for (const auto& b : TfrmSignon::kStatusBoxes)
        if (part == b.caption) return true;
    return false;
}

// The picture left of the code fields: a sealed capsule under a shield, drawn
// at 117 x 78 and stretched to the part.
void DrawSignonPicture(HDC dc, const RECT& area) {
    const double sx = double(area.right - area.left) / 117.0, sy = double(area.bottom - area.top) / 78.0;
    // Scales a point of the 117 x 78 drawing into the part; adding 0.5 rounds to the nearest
    // pixel. In an area of 234 x 156 at the origin, (58.5, 4) becomes (117, 8).
    auto at = [&](double x, double y) { return POINT{area.left + LONG(x * sx + 0.5), area.top + LONG(y * sy + 0.5)}; };
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));

    // Four curves of three points each, two controls and an end. The ends are (96, 12), (58.5,
    // 74), (21, 12) and (58.5, 4), the last being the starting point, so the outline closes on
    // itself.
    const POINT curves[] = {at(74, 12), at(88, 12), at(96, 12), at(96, 44), at(82, 64), at(58.5, 74),
                            at(35, 64), at(21, 44), at(21, 12), at(29, 12), at(43, 12), at(58.5, 4)};
    HPEN edge = CreatePen(PS_SOLID, 2, RGB(20, 50, 110));
    HBRUSH blue = CreateSolidBrush(RGB(40, 90, 170));
    HGDIOBJ pen = SelectObject(dc, edge), brush = SelectObject(dc, blue);
    const POINT start = at(58.5, 4);
    // Between BeginPath and EndPath the curves are recorded, not drawn; StrokeAndFillPath then
    // uses the pen and brush selected above.
    BeginPath(dc);
    MoveToEx(dc, start.x, start.y, nullptr);
    PolyBezierTo(dc, curves, DWORD(std::size(curves)));
    CloseFigure(dc);
    EndPath(dc);
    StrokeAndFillPath(dc);

    const POINT capsuleTop = at(36, 30), capsuleEnd = at(81, 48);
    // At natural size the capsule is 18 high (30 to 48), so a corner ellipse of 18 makes its ends
    // half circles. The smaller of the two scales is used when the part is stretched unevenly.
    const int round = int(18 * std::min(sx, sy));
    HBRUSH white = CreateSolidBrush(RGB(250, 250, 250));
    HBRUSH red = CreateSolidBrush(RGB(214, 60, 60));
    SelectObject(dc, white);
    RoundRect(dc, capsuleTop.x, capsuleTop.y, capsuleEnd.x, capsuleEnd.y, round, round);
    // The left half red, inside the same outline.
    HRGN left = CreateRectRgn(capsuleTop.x, capsuleTop.y, (capsuleTop.x + capsuleEnd.x) / 2, capsuleEnd.y);
    // The device context keeps its own copy of the region, so `left` still has to be deleted here.
    // Passing nullptr further down lifts the clipping again for the outline.
    SelectClipRgn(dc, left);
    SelectObject(dc, red);
    RoundRect(dc, capsuleTop.x, capsuleTop.y, capsuleEnd.x, capsuleEnd.y, round, round);
    SelectClipRgn(dc, nullptr);
    DeleteObject(left);
    // With a hollow brush the last pass strokes the whole outline over both halves without filling
    // them.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, capsuleTop.x, capsuleTop.y, capsuleEnd.x, capsuleEnd.y, round, round);

    // The original pen and brush go back in first, because a pen or brush still selected into a
    // device context must not be deleted.
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    for (HGDIOBJ made : {HGDIOBJ(edge), HGDIOBJ(blue), HGDIOBJ(white), HGDIOBJ(red)}) DeleteObject(made);
}

}  // namespace

TfrmSignonWin32::TfrmSignonWin32(SignonPreferences& preferences)
    : PartDialog(TfrmSignon::DesignParts(), SignonLook()),
      introColour_(ToColorRef(TfrmSignon::kCream)),
      outer_(TfrmSignon::kLaidOut),
      windowFont_(forms::win32::MakePixelFont(TfrmSignon::kFontFamily, TfrmSignon::kFontPixels, false)),
      form_(static_cast<TfrmSignonView&>(*this), preferences) {
    // Both calls can come back into this object through the view, so they run in the body, where
    // all members are built. With no window yet, sizes are answered from outer_ and settings are
    // kept.
    form_.LayOut();
    form_.FormCreate();
}

TfrmSignonWin32::~TfrmSignonWin32() = default;

// ---- The window ---------------------------------------------------------------------

void TfrmSignonWin32::Created() {
    HWND window = Window();
    SetWindowSubclass(window, WindowProc, kSignonWindowId, reinterpret_cast<DWORD_PTR>(this));
    // Both codes are turned to upper case, and a context menu asked for in either field goes to
    // the dialog, which opens its system menu.
    for (const char* field : {"accessCode", "verifyCode"}) win32::MakeCodeField(PartWindow(field), true, true);
    SetWindowSubclass(PartWindow("introText"), MenuToParentProc, kMenuToParentId, 0);
    SetPartText("Image1", FindPart(Parts(), "Image1").accessibleName);

    for (const auto& b : TfrmSignon::kStatusBoxes) {
        SetPartFont(b.caption, forms::win32::MakePixelFont(TfrmSignon::kStatusFontFamily,
                                                            TfrmSignon::kStatusFontPixels, false));
        HWND value = PartWindow(b.value);
        // An ampersand in a value shows as itself, and a text still too wide at the smallest font
        // ends in an ellipsis.
        SetWindowLongPtrW(value, GWL_STYLE, GetWindowLongPtrW(value, GWL_STYLE) | SS_ENDELLIPSIS | SS_NOPREFIX);
        // Run for every value box, including those the form has not set, which show as empty.
        ShowStatus(b.value);
    }
    if (introFont_) SetIntroFont(*introFont_);
    ShowIntroLines();
    // With FALSE, GetSystemMenu gives this window's own copy of the menu, so other windows do not
    // get the items.
    for (const auto& [caption, command] : menuItems_)
        AppendMenuW(GetSystemMenu(window, FALSE), MF_STRING, UINT_PTR(command), Wide(caption).c_str());

    // A kept place counts only when the form does not ask to be centred; without one the window is
    // centred in any case.
    const forms::Point at = form_.CentredWhenShown() || !place_ ? CentredPlace(outer_) : *place_;
    SetWindowPos(window, nullptr, at.x, at.y, outer_.width, outer_.height, SWP_NOZORDER | SWP_NOACTIVATE);
    // focus_ is the part the form last asked for, or the access code field if it has asked for
    // none.
    PartDialog::FocusPart(focus_);
    // Shown now rather than when the dialog's loop first waits, so that what
    // FormShow reports (a failed introduction) comes over the window.
    ShowWindow(window, SW_SHOWNORMAL);
    // Posted, not sent, so that Created returns before the form's FormShow runs.
    PostMessageW(window, kShownMessage, 0, 0);
}

LRESULT CALLBACK TfrmSignonWin32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    auto* self = reinterpret_cast<TfrmSignonWin32*>(data);
    switch (message) {
    case kShownMessage:
        platform::RunGuarded([self] { self->form_.FormShow(); });
        return 0;
    case WM_SYSCOMMAND:
        // The form's own items; every other command is the window's.
        for (const auto& [caption, command] : self->menuItems_) {
            // A command that matches no item falls through to the default handling, which keeps
            // moving, sizing and closing at work.
            if (wParam != WPARAM(command)) continue;
            // The command is captured with an initialiser because lambdas cannot capture
            // structured bindings before C++20.
            platform::RunGuarded([self, command = command] { self->form_.WMSysCommand(command); });
            return 0;
        }
        break;
    // Requests from the code fields and the introduction arrive here too, forwarded by their own
    // subclass procedures.
    case WM_CONTEXTMENU:
        self->OpenSystemMenu();
        return 0;
    case WM_NCDESTROY: RemoveWindowSubclass(window, WindowProc, kSignonWindowId); break;
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK TfrmSignonWin32::MenuToParentProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                                   UINT_PTR, DWORD_PTR) {
    // The introduction's own menu would hide the window's.
    if (message == WM_CONTEXTMENU) return SendMessageW(GetParent(control), message, WPARAM(control), lParam);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, MenuToParentProc, kMenuToParentId);
    return DefSubclassProc(control, message, wParam, lParam);
}

void TfrmSignonWin32::OpenSystemMenu() {
    // The same menu as Alt+Space and the caption's icon open.
    SendMessageW(Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
}

void TfrmSignonWin32::Clicked(const std::string& part) {
    if (part == "btnOk") form_.btnOkClick();
    else if (part == "btnCancel") form_.btnCancelClick();
}

bool TfrmSignonWin32::HelpPressed() {
    forms::win32::ShowHelpTopic(TfrmSignon::kHelpTopic, helpFile_);
    return true;
}

// The new size is not passed on; the form can ask for it through InsideSize.
void TfrmSignonWin32::Resized(forms::Size) { form_.LayOut(); }

void TfrmSignonWin32::PaintPicture(const std::string& part, HDC dc, const RECT& area) {
    if (part == "Image1") DrawSignonPicture(dc, area);
}

std::optional<COLORREF> TfrmSignonWin32::TextBackground(const std::string& part) {
    if (part == "introText") return introColour_;
    return std::nullopt;
}

UINT TfrmSignonWin32::PanelEdge(const std::string& part) {
    // The introduction's frame is raised around a sunken text; the status strip
    // is raised with its boxes sunken into it; the other panels show none.
    if (part == "Panel1" || part == "Bevel1") return BDR_RAISEDINNER;
    // Matches names that begin with "Bevel". Bevel1 does too, so it has to be caught by the test
    // above, or the strip would be drawn sunken like its boxes.
    if (part.rfind("Bevel", 0) == 0) return BDR_SUNKENOUTER;
    return 0;
}

// ---- The form's view ------------------------------------------------------------------

void TfrmSignonWin32::SetStatusText(const std::string& part, const std::string& text, const std::string& spoken) {
    // Kept even while the window is up, since ShowStatus reads the text from here, again whenever
    // the box is placed anew.
    status_[part] = {text, spoken};
    if (Shown()) ShowStatus(part);
}

void TfrmSignonWin32::ShowStatus(const std::string& part) {
    const auto status = status_.find(part);
    const std::string text = status == status_.end() ? std::string() : status->second.text;
    const int room = FindPart(Parts(), part).place.width;
    int pixels = TfrmSignon::kStatusFontPixels;
    forms::win32::FontHandle font =
        forms::win32::MakePixelFont(TfrmSignon::kStatusFontFamily, pixels, true);
    // Tries one pixel less at a time until the text fits or the smallest size is reached. If a
    // text measures 70 at 13 pixels, 64 at 12 and 58 at 11, a box 60 wide gets 11.
    while (pixels > kSmallestStatusPixels && TextWidth(font.get(), text) > room)
        font = forms::win32::MakePixelFont(TfrmSignon::kStatusFontFamily, --pixels, true);
    // The control gets the very font the text was measured with; its ownership moves along, so
    // `font` is empty afterwards.
    SetPartFont(part, std::move(font));
    SetPartText(part, text);
}

void TfrmSignonWin32::SetIntroLines(const std::vector<std::string>& lines) {
    introLines_ = lines;
    if (Shown()) ShowIntroLines();
}

void TfrmSignonWin32::ShowIntroLines() {
    std::string text;
    for (const std::string& line : introLines_) {
        // Compares addresses, not texts, so the break goes before each line but the first even
        // when lines repeat. "A", an empty line and "B" keep the blank line between them.
        if (&line != &introLines_.front()) text += "\r\n";
        text += line;
    }
    SetPartText("introText", text);
}

void TfrmSignonWin32::SetIntroColour(const forms::Colour& colour) {
    // Nothing needs to be carried over in Created for this one: TextBackground reads introColour_
    // when it is asked.
    introColour_ = ToColorRef(colour);
    if (Shown()) ForgetTextBackground("introText");
}

void TfrmSignonWin32::SetIntroFont(const SignonFont& font) {
    introFont_ = font;
    if (Shown()) SetPartFont("introText", forms::Font{font.name, font.PointSize(), false});
}

std::string TfrmSignonWin32::ReadCode(const std::string& part) const {
    // The namespace is needed, as a plain ReadCode would mean this member. Without a window there
    // is no field to read, so the code is empty.
    return Shown() ? win32::ReadCode(PartWindow(part)) : std::string();
}

void TfrmSignonWin32::ForgetCode(const std::string& part) {
    if (Shown()) win32::ForgetCode(PartWindow(part));
}

void TfrmSignonWin32::FocusPart(const std::string& part) {
    focus_ = part;
    // Named through the base class; a plain FocusPart would call this override again without end.
    if (Shown()) PartDialog::FocusPart(part);
}

void TfrmSignonWin32::PlacePart(const std::string& part, const forms::Rect& place) {
    PartDialog::PlacePart(part, place);
    // The text's place is counted from the panel's corner. If kIntroBorder were 2, the edge would
    // be 3 and a panel of 200 x 80 would hold a text of 194 x 74. The lower limit of 0 keeps a
    // tiny panel from giving negative sizes.
    if (part == "Panel1") {
        // The text fills what the frame's bevel and border leave.
        const int edge = TfrmSignon::kIntroBorder + 1;
        PartDialog::PlacePart("introText", {edge, edge, std::max(0, place.width - 2 * edge),
                                            std::max(0, place.height - 2 * edge)});
    }
    // A box of another width may need another font size, so the value is fitted again.
    if (IsStatusValue(part) && Shown()) ShowStatus(part);
}

int TfrmSignonWin32::CaptionWidth(const std::string& part) const {
    const std::string& caption = FindPart(Parts(), part).caption;
    // Status captions and values have fonts of their own and are measured in those; other parts
    // use windowFont_, which exists before the window does.
    if (!IsStatusCaption(part) && !IsStatusValue(part)) return TextWidth(windowFont_.get(), caption);
    const forms::win32::FontHandle font = forms::win32::MakePixelFont(
        TfrmSignon::kStatusFontFamily, TfrmSignon::kStatusFontPixels, IsStatusValue(part));
    return TextWidth(font.get(), caption);
}

forms::Size TfrmSignonWin32::FrameExtent() const {
    if (Shown()) {
        RECT outer{}, inside{};
        GetWindowRect(Window(), &outer);
        GetClientRect(Window(), &inside);
        // A client rectangle starts at 0, 0, so its right and bottom are its width and height. An
        // outer width of 400 around an inside of 384 gives 16.
        return {int(outer.right - outer.left - inside.right), int(outer.bottom - outer.top - inside.bottom)};
    }
    // An empty rectangle grows to the frame alone: a left of -8 and a right of 8 give a width of
    // 16.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kFrameStyle, FALSE, 0);
    return {int(frame.right - frame.left), int(frame.bottom - frame.top)};
}

forms::Size TfrmSignonWin32::InsideSize() const {
    if (Shown()) return Inside();
    const forms::Size frame = FrameExtent();
    // An outer size smaller than its frame gives 0, not a negative inside.
    return {std::max(0, outer_.width - frame.width), std::max(0, outer_.height - frame.height)};
}

forms::Size TfrmSignonWin32::OuterSize() const {
    if (!Shown()) return outer_;
    RECT outer{};
    GetWindowRect(Window(), &outer);
    return {int(outer.right - outer.left), int(outer.bottom - outer.top)};
}

void TfrmSignonWin32::SetOuterSize(const forms::Size& outer) {
    outer_ = outer;
    // With a window, the change of size comes back through Resized, which lays the form out.
    // Before that no such event occurs, so LayOut is called directly.
    if (Shown())
        SetWindowPos(Window(), nullptr, 0, 0, outer.width, outer.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
        form_.LayOut();
}

forms::Point TfrmSignonWin32::CentredPlace(forms::Size outer) const {
    return forms::CentredIn(forms::win32::Win32Screens().PrimaryWorkArea(), outer);
}

forms::Point TfrmSignonWin32::OuterPlace() const {
    if (!Shown()) return place_ ? *place_ : CentredPlace(outer_);
    RECT outer{};
    GetWindowRect(Window(), &outer);
    return {int(outer.left), int(outer.top)};
}

void TfrmSignonWin32::MoveTo(const forms::Point& topLeft) {
    // Kept while no window exists, so that Created can put the window there.
    place_ = topLeft;
    if (Shown()) PlaceWindow(topLeft);
}

void TfrmSignonWin32::CentreOnScreen() {
    place_.reset();
    // Centres by the window's present size, as outer_ does not follow a resize done by the user.
    if (Shown()) PlaceWindow(CentredPlace(OuterSize()));
}

bool TfrmSignonWin32::CaptionOnSomeScreen(const forms::Point& topLeft, const forms::Size& outer) const {
    // Enough of the caption to be seen and dragged: 100 pixels of its width
    // (or all of a narrower one) and half its height, on one screen.
    const int captionHeight = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // Carries the caption's rectangle and the width needed into the monitor callback, which has no
    // captures, and brings the answer back. A window 80 wide needs all 80 pixels seen, one 400
    // wide needs 100.
    struct Look {
        RECT caption;
        int wide;
        bool seen = false;
    } look{{topLeft.x, topLeft.y, topLeft.x + outer.width, topLeft.y + captionHeight}, std::min(100, outer.width)};
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            auto* look = reinterpret_cast<Look*>(data);
            MONITORINFO info{};
            // GetMonitorInfoW requires the size to be filled in before the call.
            info.cbSize = sizeof info;
            RECT seen{};
            // Each monitor is judged by itself and by its work area: 60 pixels on each of two
            // screens do not add up to 100, and a caption behind the taskbar does not count. Of a
            // caption 30 high at least 15 must show, since 2 * 15 reaches 30.
            if (GetMonitorInfoW(monitor, &info) && IntersectRect(&seen, &look->caption, &info.rcWork) &&
                seen.right - seen.left >= look->wide &&
                2 * (seen.bottom - seen.top) >= look->caption.bottom - look->caption.top)
                look->seen = true;
            // Returning FALSE ends the enumeration as soon as one screen is enough.
            return !look->seen;
        },
        reinterpret_cast<LPARAM>(&look));
    return look.seen;
}

void TfrmSignonWin32::AddMenuItem(const std::string& caption, int command) {
    // The list is needed while the window is up as well: WindowProc recognises the form's commands
    // by it.
    menuItems_.emplace_back(caption, command);
    if (Shown()) AppendMenuW(GetSystemMenu(Window(), FALSE), MF_STRING, UINT_PTR(command), Wide(caption).c_str());
}

void TfrmSignonWin32::SetHelpFile(const std::string& file) { helpFile_ = file; }

void TfrmSignonWin32::PutBackHelpFile() { helpFile_.clear(); }

void TfrmSignonWin32::ShowSignonMessage(const std::vector<std::string>& lines) {
    TfrmSignonMsgWin32 message;
    message.Add(lines);
    // Owned by the sign-on window, so it stays above it, and the call returns when the message has
    // been closed.
    message.ShowModal(Window());
}

void TfrmSignonWin32::ShowModal() {
    // Left set by the previous Close; without this reset, a window shown a second time would
    // ignore Close.
    closing_ = false;
    PartDialog::ShowModal(nullptr);
}

void TfrmSignonWin32::Close() {
    if (closing_ || !Shown()) return;
    // Set before FormClose runs, so a Close called from within it returns at once instead of
    // running FormClose again.
    closing_ = true;
    platform::RunGuarded([this] { form_.FormClose(); });
    // Ends the dialog after FormClose because ReadCode gives an empty code and ForgetCode does
    // nothing once the window is gone.
    End(IDCANCEL);
}

// Uses the constructor's default argument, so the window works on StoredSignonPreferences().
std::unique_ptr<TfrmSignonWindow> NewSignonWindow() { return std::make_unique<TfrmSignonWin32>(); }

}  // namespace signon
