/*
 * Builds windows from lists of parts with plain Win32 controls, and supplies the message loop,
 * fonts, measures and local times they need. PartDialog is a modal dialog on an in-memory
 * template; TopWindow has its own window class, menu and shortcut keys. Both turn a part into a
 * control through LookOf and MakeChild, map names to handles and ids to names, and turn messages
 * back into handler calls. Handles exist only once ShowModal or Create is under way. The title and
 * the accelerator list are shared without locks, so they belong to the one window thread.
 */
#include "platform/forms/win32/Win32Forms.h"

#include "platform/win32_text.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>

using platform::win32::Narrow;
using platform::win32::Wide;

namespace forms::win32 {
namespace {

// Held in a function static, so it is built on first use whatever the order of other static
// objects. It is empty until SetApplicationTitle is called.
std::string& TitleHeld() {
    static std::string title;
    return title;
}

// The height goes to GDI as it is: a negative one asks for a character height, a positive one for
// a cell height that includes the internal leading. The caller gets a handle that owns the font,
// or an exception.
FontHandle NewFont(const std::string& family, int height, bool bold) {
    LOGFONTW look{};
    look.lfHeight = height;
    look.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    look.lfCharSet = ANSI_CHARSET;
    look.lfQuality = DEFAULT_QUALITY;
    look.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // lfFaceName has room for LF_FACESIZE characters including the end mark. Cutting the name one
    // short leaves the last zero of the cleared structure in place.
    const std::wstring face = Wide(family).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), look.lfFaceName);
    HFONT font = CreateFontIndirectW(&look);
    if (!font) throw std::system_error(platform::win32::LastError(), "cannot make the font " + family);
    return FontHandle(font);
}

// Runs a handler; what it throws goes to the general error box, and the window
// goes on.
template <typename Call>
void Guarded(Call&& call) {
    // Handlers are called from window procedures, and an exception must not unwind through the
    // system's frames that called those. What a handler throws has to derive from std::exception
    // to be caught here.
    try {
        call();
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

// A control's text, by the system's own call.
std::string ControlText(HWND control) {
    // The reported length leaves out the end mark, hence the one more. It may also be larger than
    // the real text, so the string is then cut to the count that was copied.
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return Narrow(text);
}

// Lines broken as Windows' text controls break them.
std::string WindowsLines(const std::string& text) {
    // Expects bare "\n" breaks: "a\nb" becomes "a\r\nb", while a text that already has "\r\n"
    // would end up with "\r\r\n".
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

// A read-only text takes no Tab, Enter or Escape: they stay the window's. Nor
// is its text all marked when the focus comes to it, as an entry's would be:
// it is read from the top.
LRESULT CALLBACK ReadOnlyTextProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Bits are taken out of the control's own answer instead of returning a fixed one, so that the
    // rest, such as its claim to the arrow keys, still stands.
    if (message == WM_GETDLGCODE)
        return DefSubclassProc(memo, message, wParam, lParam) &
               ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB | DLGC_HASSETSEL);
    return DefSubclassProc(memo, message, wParam, lParam);
}

// The kinds whose control carries no caption of its own for a screen reader. Both MakeParts
// methods use this to decide whether a hidden naming label has to be made first.
bool TakesText(PartKind kind) {
    return kind == PartKind::ListBox || kind == PartKind::Memo || kind == PartKind::CodeEdit ||
           kind == PartKind::DropDown;
}

// The Win32 control that shows a part: its class, styles and first text, as
// both kinds of window make it.
struct ControlLook {
    const wchar_t* type = L"STATIC";
    DWORD style = WS_CHILD;
    DWORD extended = 0;
    std::string text;
};

ControlLook LookOf(const Part& part) {
    ControlLook look;
    if (part.visible) look.style |= WS_VISIBLE;
    // WS_GROUP goes with the tab stop so that each such part begins its own group, and the arrow
    // keys do not wander from one part into the next.
    if (part.tabOrder >= 0) look.style |= WS_TABSTOP | WS_GROUP;
    look.text = part.caption;
    switch (part.kind) {
    case PartKind::Label:
        look.style |= part.align == Align::Centre ? SS_CENTER : SS_LEFT;
        // Only a label that hands on the focus takes "&" as its key.
        if (part.focusTarget.empty() && part.visible) look.style |= SS_NOPREFIX;
        break;
    // Owner drawing makes the control send WM_DRAWITEM to its window, where PartDialog answers
    // with PaintPicture.
    case PartKind::Picture: look.style |= SS_OWNERDRAW; break;
    case PartKind::Panel:
        look.style |= (part.align == Align::Centre ? SS_CENTER : SS_LEFT) | SS_CENTERIMAGE | SS_NOPREFIX;
        break;
    case PartKind::GroupBox:
        look.type = L"BUTTON";
        look.style |= BS_GROUPBOX;
        break;
    case PartKind::Memo:
        look.type = L"EDIT";
        look.style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        // A memo in the tab order is a framed box that can be scrolled. One outside it is plain
        // text on the window, without border or scroll bar.
        if (part.tabOrder >= 0) {
            look.style |= WS_VSCROLL;
            look.extended |= WS_EX_CLIENTEDGE;
        }
        // Memo lines break as Windows breaks them.
        look.text = WindowsLines(look.text);
        break;
    case PartKind::Button:
        look.type = L"BUTTON";
        look.style |= part.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        break;
    case PartKind::ListBox:
        look.type = L"LISTBOX";
        look.style |= LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
        look.extended |= WS_EX_CLIENTEDGE;
        // A list does not show its window text. The caption serves the hidden naming label
        // instead, which MakeParts takes from the part itself.
        look.text.clear();
        break;
    case PartKind::CodeEdit:
        look.type = L"EDIT";
        look.style |= ES_PASSWORD | ES_AUTOHSCROLL;
        look.extended |= WS_EX_CLIENTEDGE;
        break;
    case PartKind::DropDown:
        look.type = L"COMBOBOX";
        look.style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        look.text.clear();
        break;
    // Menus, menu items, choice groups and animations do not come through here under their own
    // kind; their makers handle them separately.
    default: throw std::logic_error("no Win32 control for the part " + part.name);
    }
    return look;
}

// The place is in the window's client coordinates, and the id travels in the menu argument, as
// Win32 wants it for child windows. The control only borrows the font, so the caller must keep it
// alive as long as the control uses it.
HWND MakeChild(HWND window, const Part& part, const ControlLook& look, const Rect& place, int id, HFONT font) {
    HWND control = CreateWindowExW(look.extended, look.type, Wide(look.text).c_str(), look.style, place.left,
                                   place.top, place.width, place.height, window,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (!control) throw std::system_error(platform::win32::LastError(), "cannot make the part " + part.name);
    SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
    return control;
}

// The control of the part named so, and the part of a control's id.
HWND ControlOf(const std::map<std::string, HWND, std::less<>>& controls, std::string_view part) {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    // Until the parts are made the map is empty, so a lookup throws then too.
    const auto found = controls.find(part);
    if (found == controls.end()) throw std::out_of_range("no part named " + std::string(part));
    return found->second;
}

// Null for an id that was not recorded, such as a hidden naming label's, or IDOK in a window
// without a default button. The pointer leads into the given part list.
const Part* PartOfId(const PartList& parts, const std::map<int, std::string>& ids, int id) {
    const auto found = ids.find(id);
    return found == ids.end() ? nullptr : &FindPart(parts, found->second);
}

// The table is borrowed: the window that registered it must drop the entry before it destroys the
// table.
struct WindowAccelerators {
    HWND window;
    HACCEL table;
};

std::vector<WindowAccelerators>& AcceleratorTables() {
    static std::vector<WindowAccelerators> tables;
    return tables;
}

// A window's shortcut keys first, then the dialog manager's keys of the active
// window; true when one of them took the message.
bool TakenBeforeDispatch(MSG& message) {
    for (const auto& [window, table] : AcceleratorTables()) {
        // A shortcut counts only while the message is for that window or one of its children, so
        // keys typed in another window do not set it off.
        if (message.hwnd != window && !IsChild(window, message.hwnd)) continue;
        // The command handler has already run inside this call and may have closed its window,
        // which changes the list being walked. Returning at once avoids going on with that loop.
        if (TranslateAcceleratorW(window, table, &message)) return true;
    }
    // This gives a TopWindow, which is no dialog to the system, the Tab, arrow, Enter and Escape
    // keys of one.
    HWND active = GetActiveWindow();
    return active && IsDialogMessageW(active, &message);
}

}  // namespace

// Any earlier entry goes first, so a window has at most one table. With two, the older would be
// tried before the newer.
void UseAccelerators(HWND window, HACCEL table) {
    DropAccelerators(window);
    AcceleratorTables().push_back({window, table});
}

// Does nothing when the window has no entry, which matters because closing a TopWindow comes
// through here twice: from Destroy and from WM_DESTROY.
void DropAccelerators(HWND window) {
    auto& tables = AcceleratorTables();
    tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const auto& each) { return each.window == window; }),
                 tables.end());
}

void SetApplicationTitle(const std::string& title) { TitleHeld() = title; }
const std::string& ApplicationTitle() { return TitleHeld(); }

// The active window owns the box and is blocked while it is open. With no active window the owner
// is null, which the system accepts.
void ShowError(const std::string& message) {
    MessageBoxW(GetActiveWindow(), Wide(message).c_str(), Wide(ApplicationTitle()).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void Win32Application::ProcessMessages() {
    MSG message;
    // Takes what is waiting and returns without blocking, so a long job can keep the windows alive
    // by calling it now and then. The handlers it dispatches run inside that job, which may
    // therefore be entered again.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the loop that runs the program, which ends on it.
            PostQuitMessage(int(message.wParam));
            // Leaving at once matters: going on would take the reposted quit message off the queue
            // again and loop on it.
            return;
        }
        if (TakenBeforeDispatch(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Run returns 0 once it meets the quit message this leaves.
void Win32Application::Terminate() { PostQuitMessage(0); }

int Win32Application::Run() {
    MSG message;
    for (;;) {
        // The result has three meanings despite its type: 0 for the quit message, negative for a
        // failure, and positive for any other message. It must be compared as a number, since a
        // failure would pass as true.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return int(message.wParam);
        if (got < 0) throw std::system_error(platform::win32::LastError(), "the message loop failed");
        if (TakenBeforeDispatch(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The width comes from the text and the height from the font, so an empty text measures zero wide
// but still one line high.
Size GdiTextMeasure::Measure(const std::string& text, const Font& font) const {
    const FontHandle made = MakeFont(font);
    HDC screen = GetDC(nullptr);
    if (!screen) throw std::system_error(platform::win32::LastError(), "cannot measure a text");
    HGDIOBJ before = SelectObject(screen, made.get());
    const std::wstring wide = Wide(text);
    // A label's extent: the text's width, and the font's line height.
    SIZE extent{};
    GetTextExtentPoint32W(screen, wide.c_str(), int(wide.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    // The font has to leave the device context before `made` deletes it at the end of the method,
    // since GDI does not delete an object that is still selected.
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    return {int(extent.cx), int(metrics.tmHeight)};
}

// The system gives corners and the caller gets a size: with a bar 60 pixels wide at the left of a
// 1920 by 1080 screen, corners 60 and 1920 become left 60 and width 1860. If the query fails, the
// whole screen stands in.
Rect Win32Screens::PrimaryWorkArea() const {
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return {int(area.left), int(area.top), int(area.right - area.left), int(area.bottom - area.top)};
}

LocalTime Win32Calendar::ToLocal(std::chrono::system_clock::time_point moment) const {
    // File times count 100 ns from 1601; the clock counts from 1970.
    constexpr long long kFrom1601 = 116444736000000000LL;
    // The moment is cut to whole 100 ns ticks and moved to the file time's origin. The clock's
    // zero thus becomes exactly kFrom1601, which reads as midnight on 1 January 1970 in universal
    // time.
    const long long ticks =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(moment.time_since_epoch())
            .count() + kFrom1601;
    // A file time holds the 64-bit count in two halves, the low 32 bits first.
    FILETIME universal{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    // A null zone means the machine's current one, with daylight saving judged for the given date
    // instead of today's. Seconds are read too but left out of the result.
    if (!FileTimeToSystemTime(&universal, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        throw std::system_error(platform::win32::LastError(), "cannot turn a time into local time");
    }
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

std::string Win32Calendar::MonthName(int month) const {
    if (month < 1 || month > 12) throw std::out_of_range("no month " + std::to_string(month));
    wchar_t name[80];
    // The month constants follow one another, so month 3 asks for LOCALE_SMONTHNAME1 + 2. The
    // range check above keeps the sum from naming some other locale setting.
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + (month - 1), name, 80);
    if (n <= 0) throw std::system_error(platform::win32::LastError(), "cannot read the month's name");
    // The count includes the end mark, which must not become part of the name.
    return Narrow(std::wstring_view(name, n - 1));
}

// The font held so far is deleted and the other handle is left empty, so that each font has one
// owner and is deleted once. The test for self-assignment keeps a handle from deleting the very
// font it goes on holding.
FontHandle& FontHandle::operator=(FontHandle&& other) noexcept {
    if (this != &other) {
        if (font_) DeleteObject(font_);
        font_ = other.font_;
        other.font_ = nullptr;
    }
    return *this;
}

FontHandle::~FontHandle() {
    if (font_) DeleteObject(font_);
}

// Falls back to 96, the usual Windows density, when there is no screen context or it reports no
// positive value.
int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// A point is 1/72 inch, so 9 points at 96 pixels per inch are 9 * 96 / 72 = 12 pixels. The minus
// sign asks for that as the character height, which is what point sizes mean.
FontHandle MakeFont(const Font& font) {
    return NewFont(font.family, -MulDiv(font.pointSize, ScreenPixelsPerInch(), 72), font.bold);
}

// Here the height's sign is the caller's: positive pixels are a cell height, so the same number
// gives smaller letters than MakeFont's negative one.
FontHandle MakePixelFont(const std::string& family, int pixels, bool bold) { return NewFont(family, pixels, bold); }

// The zero pixel size matters: ShowModal and Create use the point size only when fontPixels is not
// above zero.
void UseDialogFont(DialogLook& look) {
    const Font font = DialogFont();
    look.fontFamily = font.family;
    look.fontPoints = font.pointSize;
    look.fontPixels = 0;
}

std::filesystem::path RunningProgramFile() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, file.data(), DWORD(file.size()));
        // A path that does not fit returns the full buffer size, so a smaller count means the
        // whole path is there. Otherwise the buffer doubles, 260 to 520 to 1040, and the call is
        // repeated. A failed call returns 0 and gives an empty path.
        if (n < file.size()) {
            file.resize(n);
            return file;
        }
        file.resize(file.size() * 2);  // a long path: a larger buffer
    }
}

// Unlike GdiTextMeasure, this borrows an existing font and leaves it with its owner. It must be
// selected out again before the context is released.
int TextWidth(HFONT font, const std::string& text) {
    HDC dc = GetDC(nullptr);
    if (!dc) throw std::system_error(platform::win32::LastError(), "cannot measure a text");
    HGDIOBJ was = SelectObject(dc, font);
    const std::wstring wide = Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
    SelectObject(dc, was);
    ReleaseDC(nullptr, dc);
    return int(size.cx);
}

// The dialog ----------------------------------------------------------------

PartDialog::PartDialog(PartList parts, DialogLook look) : parts_(std::move(parts)), look_(std::move(look)) {}

// The background brushes live until here because the controls go on painting with them while the
// window is open. The fonts are freed by their own handles.
PartDialog::~PartDialog() {
    for (auto& [name, brush] : textBrushes_) DeleteObject(brush);
}

INT_PTR PartDialog::ShowModal(HWND owner) {
    // The common control classes need registering once per process, so this runs at the first
    // dialog only.
    static const bool commonControls = [] {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)commonControls;

    // An in-memory template with no controls: they are made at WM_INITDIALOG, in
    // pixels, with the form's fonts.
    // The window paints around its controls, never over them; it draws the
    // panels' bevels itself.
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
    if (look_.resizable) style |= WS_THICKFRAME;
    // The words are zeroed and outnumber what the header and its three empty trailing words take
    // up, so those need no writing.
    std::vector<WORD> memory(64, 0);
    auto* head = reinterpret_cast<DLGTEMPLATE*>(memory.data());
    head->style = style;
    head->dwExtendedStyle = look_.resizable ? 0 : WS_EX_DLGMODALFRAME;
    head->cdit = 0;
    // Menu, class and title words follow the header, all empty: the caption is
    // set in pixels' time with the code page's texts.
    windowFont_ = look_.fontPixels > 0 ? MakePixelFont(look_.fontFamily, look_.fontPixels, look_.fontBold)
                                       : MakeFont({look_.fontFamily, look_.fontPoints, look_.fontBold});
    // The object travels as the init parameter, and DialogProc picks it up at WM_INITDIALOG. The
    // call runs its own message loop and returns after End, so the shortcut tables that Run
    // consults are not looked at meanwhile.
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), head, owner, DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    // The system reports failure as -1, so End must not be given that value as a result.
    if (result == -1) throw std::system_error(platform::win32::LastError(), "cannot show the window " + look_.caption);
    return result;
}

// EndDialog only marks the dialog as finished. The handler that called End runs on to its end,
// with the controls still there, before ShowModal returns.
void PartDialog::End(INT_PTR result) {
    if (window_) EndDialog(window_, result);
}

HWND PartDialog::PartWindow(std::string_view part) const { return ControlOf(controls_, part); }

INT_PTR CALLBACK PartDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PartDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<PartDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
    } else {
        self = reinterpret_cast<PartDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Some messages reach the dialog before WM_INITDIALOG, when no object has been stored yet.
    // FALSE leaves them to the default handling.
    if (!self) return FALSE;
    return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK PartDialog::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
    // Steps in only while no row is picked. Once there is a selection, the list box moves it by
    // itself.
    if (message == WM_KEYDOWN && SendMessageW(list, LB_GETCURSEL, 0, 0) == LB_ERR) {
        switch (wParam) {
        case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT: {
            auto* self = reinterpret_cast<PartDialog*>(data);
            const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (const auto& [name, control] : self->controls_) {
                if (control != list) continue;
                // FirstPick settles where the first key press lands, and is told whether the key
                // was End. No answer leaves the key to the list box, a negative one swallows it,
                // and any other is the row to pick.
                const auto pick = self->FirstPick(name, wParam == VK_END, count);
                if (!pick) break;
                if (*pick >= 0) {
                    // Setting the selection from code sends no notice, so the selection change is
                    // sent by hand. Picked then runs as it would for a mouse click.
                    SendMessageW(list, LB_SETCURSEL, WPARAM(*pick), 0);
                    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                                 LPARAM(list));
                }
                return 0;
            }
            break;
        }
        default: break;
        }
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

LRESULT CALLBACK PartDialog::MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data) {
    return ReadOnlyTextProc(memo, message, wParam, lParam, id, data);
}

INT_PTR PartDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The template's title is empty, so the caption is first set here.
        SetWindowTextW(window_, Wide(look_.caption).c_str());
        // The controls must be there before Resized and Created run, as both may reach for parts
        // by name.
        MakeParts();
        RECT outer{0, 0, look_.size.width, look_.size.height};
        // The rectangle grows outward from zero, so its left and top turn negative: with a 3 pixel
        // border, an inside width of 400 gives -3 to 403, an outer width of 406. That is why the
        // size below is a difference.
        if (look_.sizeIsInside) {
            AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                               DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
        }
        const Size size{int(outer.right - outer.left), int(outer.bottom - outer.top)};
        const Point at = look_.place ? *look_.place : CentredIn(Win32Screens().PrimaryWorkArea(), size);
        // From here on WM_SIZE reaches Resized. Earlier size messages come while the controls are
        // not made yet and are passed over.
        ready_ = true;
        SetWindowPos(window_, nullptr, at.x, at.y, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
        // Called directly as well, because WM_SIZE does not come if the size happens not to
        // change. Created therefore finds the parts already laid out.
        Guarded([&] { Resized(Inside()); });
        Guarded([&] { Created(); });
        // The first part in tab order has the focus, unless the window gave it.
        return focusSet_ ? FALSE : TRUE;
    }
    case WM_SIZE:
        // A minimized window reports a size of zero, which would crush the layout.
        if (ready_ && wParam != SIZE_MINIMIZED) {
            Guarded([&] { Resized({LOWORD(lParam), HIWORD(lParam)}); });
            // Parts moved into what the window had already painted show there.
            RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // The cancel button itself has the id IDCANCEL too, so its own click takes the same way as
        // Escape and the close box, and Clicked is called once.
        if (id == IDCANCEL && code == BN_CLICKED) {
            // Escape and the close box press the cancel button; without one they close.
            if (const Part* cancel = CancelPart()) Guarded([&] { Clicked(cancel->name); });
            else End(IDCANCEL);
            return TRUE;
        }
        // Radio buttons are kept in their own map by group and index, not in ids_, so PartById
        // would not find them.
        if (const auto choice = choiceIds_.find(id); choice != choiceIds_.end()) {
            if (code == BN_CLICKED) ChoiceClicked(choice->second.first, choice->second.second);
            return TRUE;
        }
        const Part* part = PartById(id);
        // Enter in a dialog without a default button arrives as IDOK with no part behind it, and
        // nothing happens.
        if (!part) return FALSE;
        if (part->kind == PartKind::Button && code == BN_CLICKED) Guarded([&] { Clicked(part->name); });
        else if (part->kind == PartKind::ListBox && code == LBN_DBLCLK) Guarded([&] { DoubleClicked(part->name); });
        else if ((part->kind == PartKind::DropDown && code == CBN_SELCHANGE) ||
                 (part->kind == PartKind::ListBox && code == LBN_SELCHANGE))
            Guarded([&] { Picked(part->name); });
        return TRUE;
    }
    case WM_HELP: {
        // Stays false if HelpPressed throws, so the request then counts as not taken.
        bool taken = false;
        Guarded([&] { taken = HelpPressed(); });
        return taken ? TRUE : FALSE;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const Part* part = PartById(int(item->CtlID));
        if (!part) return FALSE;
        Guarded([&] { PaintPicture(part->name, item->hDC, item->rcItem); });
        return TRUE;
    }
    // Draws the bevels of visible panels, with or without a caption. ControlPlace keeps a
    // captioned panel's control inside the bevel, and WS_CLIPCHILDREN keeps this drawing off the
    // controls. An edge of 0 means no bevel.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        for (const Part& part : parts_) {
            if (part.kind != PartKind::Panel || !part.visible) continue;
            const UINT edge = PanelEdge(part.name);
            if (edge == 0) continue;
            const Rect at = OnWindow(part);
            RECT box{at.left, at.top, at.left + at.width, at.top + at.height};
            DrawEdge(dc, &box, edge, BF_RECT);
        }
        EndPaint(window_, &paint);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        for (const auto& [name, handle] : controls_) {
            if (handle != control) continue;
            const auto colour = TextBackground(name);
            if (!colour) break;
            auto brush = textBrushes_.find(name);
            // The control paints with the brush after this returns, so the brush is kept per part
            // instead of being made for each call. It holds the colour of its first use until
            // ForgetTextBackground drops it.
            if (brush == textBrushes_.end()) brush = textBrushes_.emplace(name, CreateSolidBrush(*colour)).first;
            SetBkColor(reinterpret_cast<HDC>(wParam), *colour);
            // The colour messages are among the few whose result a dialog procedure returns
            // directly, so the brush handle is the return value itself.
            return reinterpret_cast<INT_PTR>(brush->second);
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

void PartDialog::MakeParts() {
    std::vector<const Part*> order;
    // Finds the first label that hands its focus to the target. An access key moves the focus to
    // the next control that can take it, so label and target must be made one right after the
    // other.
    auto labelFor = [&](const Part& target) -> const Part* {
        for (const Part& part : parts_)
            if (part.kind == PartKind::Label && part.focusTarget == target.name) return &part;
        return nullptr;
    };
    // Plain parts first, in the list's order; then each part that takes the focus,
    // in tab order, right after its label; group frames last, under everything.
    // The window draws the panels; only a caption is a control.
    for (const Part& part : parts_) {
        if ((part.kind == PartKind::Panel && part.caption.empty()) || part.kind == PartKind::GroupBox ||
            part.kind == PartKind::ChoiceGroup)
            continue;
        if (part.tabOrder >= 0 || (part.kind == PartKind::Label && !part.focusTarget.empty())) continue;
        order.push_back(&part);
    }
    std::vector<const Part*> focusable;
    for (const Part& part : parts_)
        if ((part.tabOrder >= 0 && part.kind != PartKind::Panel) || part.kind == PartKind::ChoiceGroup)
            focusable.push_back(&part);
    // A stable sort, so parts with the same tab order keep their order from the list.
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const Part* a, const Part* b) { return a->tabOrder < b->tabOrder; });
    // Starting at 100 keeps clear of the system's small ids such as IDOK and IDCANCEL, which are
    // given out separately below.
    int id = 100;
    for (const Part* part : order) {
        controls_[part->name] = MakeControl(*part, id);
        ids_[id++] = part->name;
    }
    for (const Part* part : focusable) {
        if (part->kind == PartKind::ChoiceGroup) {
            // The id is passed by reference and comes back moved past the group's radio buttons.
            // The group's frame is made later with the other frames.
            MakeChoiceGroup(*part, id);
            continue;
        }
        if (const Part* label = labelFor(*part)) {
            controls_[label->name] = MakeControl(*label, id);
            ids_[id++] = label->name;
        } else if (TakesText(part->kind)) {
            // A reader names a text part after the label before it: one that is
            // never shown, where the window shows none.
            Part hidden = MakePart(part->name + "Name", PartKind::Label,
                                   part->accessibleName.empty() ? part->caption : part->accessibleName, part->place,
                                   part->parent);
            hidden.visible = false;
            MakeControl(hidden, id++);
        }
        // The dialog manager sends IDOK for Enter and IDCANCEL for Escape, so the default and the
        // cancel part must bear those ids. A window should have one of each: a second would take
        // over the first one's entry in ids_.
        const int own = part->isDefault ? IDOK : part->isCancel ? IDCANCEL : id++;
        controls_[part->name] = MakeControl(*part, own);
        ids_[own] = part->name;
    }
    // A frame within a frame lies over it, so that each paints its own inside.
    std::vector<std::pair<int, const Part*>> frames;
    for (const Part& part : parts_) {
        if (part.kind != PartKind::GroupBox && part.kind != PartKind::ChoiceGroup) continue;
        // Counts the enclosing parts: a frame directly on the window has depth 0, one inside it
        // depth 1. Deeper frames are made first, and since a new child window goes below its
        // siblings, the inner frame ends up above the outer.
        int depth = 0;
        for (const Part* up = &part; !up->parent.empty(); up = &FindPart(parts_, up->parent)) ++depth;
        frames.emplace_back(depth, &part);
    }
    std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, part] : frames) {
        // A choice group's caption is a frame like any group box's; it takes no
        // focus, and it ends the arrow keys' group of the part before it.
        Part frame = *part;
        frame.kind = PartKind::GroupBox;
        frame.tabOrder = -1;
        HWND control = MakeControl(frame, id);
        // WS_CLIPSIBLINGS keeps the frame's fill, done in FrameProc, from painting over the parts
        // that lie above it.
        SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | WS_GROUP | WS_CLIPSIBLINGS);
        SetWindowSubclass(control, FrameProc, 1, 0);
        controls_[part->name] = control;
        ids_[id++] = part->name;
    }
}

LRESULT CALLBACK PartDialog::FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // The window paints around its controls, and a frame draws only its line and
    // caption: the frame fills its inside, leaving the parts over it alone.
    if (message == WM_ERASEBKGND) {
        RECT inside{};
        GetClientRect(frame, &inside);
        FillRect(reinterpret_cast<HDC>(wParam), &inside, GetSysColorBrush(COLOR_3DFACE));
        return TRUE;
    }
    return DefSubclassProc(frame, message, wParam, lParam);
}

// A dialog whose list holds a choice group must override this, as MakeParts asks for the items
// while the window is being set up.
PartDialog::ChoiceLayout PartDialog::ChoiceItems(const std::string& part) {
    throw std::logic_error("the window names no choices for " + part);
}

void PartDialog::MakeChoiceGroup(const Part& part, int& id) {
    const ChoiceLayout layout = ChoiceItems(part.name);
    const int count = int(layout.items.size());
    const int columns = std::max(1, layout.columns);
    // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows. At least one row is kept, so an
    // empty list does not lead to a division by zero below.
    const int rows = std::max(1, (count + columns - 1) / columns);
    // The choices share the room below the caption in rows of equal height.
    int captionHeight = 13;
    // The caption's height is that of the window font. The value set above stays if no context or
    // metrics can be had.
    if (HDC dc = GetDC(window_)) {
        HGDIOBJ before = SelectObject(dc, windowFont_.get());
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics)) captionHeight = int(metrics.tmHeight);
        SelectObject(dc, before);
        ReleaseDC(window_, dc);
    }
    const Rect frame = OnWindow(part);
    const int room = std::max(0, frame.height - captionHeight - 5);
    const int rowHeight = room / rows;
    // Pixels that do not divide evenly are halved above and below. With a height of 80, a 13 pixel
    // caption and 3 rows, the room is 62, a row is 20, and the 2 left over start the first row at
    // 13 + 1 + 1 = 15.
    const int top = frame.top + captionHeight + 1 + (room % rows) / 2;
    const int columnWidth = std::max(0, (frame.width - 10) / columns);
    std::vector<HWND>& buttons = choices_[part.name];
    for (int i = 0; i < count; ++i) {
        DWORD style = WS_CHILD | BS_AUTORADIOBUTTON;
        if (part.visible) style |= WS_VISIBLE;
        // Only the first button opens the group. The automatic radio buttons use its extent to
        // clear one another, and the arrow keys stay within it. Tab stops at the first button
        // until SetChoice moves the stop.
        if (i == 0) style |= WS_GROUP | (part.tabOrder >= 0 ? WS_TABSTOP : 0);
        const int row = i / columns, column = i % columns;
        HWND button = CreateWindowExW(0, L"BUTTON", Wide(layout.items[std::size_t(i)]).c_str(), style,
                                      frame.left + 8 + column * columnWidth, top + row * rowHeight, columnWidth,
                                      rowHeight, window_, reinterpret_cast<HMENU>(INT_PTR(id)),
                                      GetModuleHandleW(nullptr), nullptr);
        if (!button) throw std::system_error(platform::win32::LastError(), "cannot make the part " + part.name);
        SendMessageW(button, WM_SETFONT, WPARAM(windowFont_.get()), FALSE);
        buttons.push_back(button);
        choiceIds_[id++] = {part.name, i};
    }
}

// An index outside the group, such as -1, clears each button and puts the tab stop on the first.
// Chose is not called, so a choice set from code does not come back as the user's.
void PartDialog::SetChoice(std::string_view part, int index) {
    const auto found = choices_.find(part);
    if (found == choices_.end()) throw std::out_of_range("no choice group named " + std::string(part));
    const std::vector<HWND>& buttons = found->second;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        SendMessageW(buttons[i], BM_SETCHECK, int(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
    // Tab comes into the group at the chosen choice.
    const int stop = index >= 0 && index < int(buttons.size()) ? index : 0;
    // A group outside the tab order gets no tab stop at any of its buttons, whatever is chosen.
    const bool takesTab = FindPart(parts_, part).tabOrder >= 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const LONG_PTR style = GetWindowLongPtrW(buttons[i], GWL_STYLE);
        const bool stops = takesTab && int(i) == stop;
        SetWindowLongPtrW(buttons[i], GWL_STYLE, stops ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
    }
}

// Reads the buttons themselves, so the answer is what the window shows at the moment; -1 means
// that nothing is chosen.
int PartDialog::ChoiceIndex(std::string_view part) const {
    const auto found = choices_.find(part);
    if (found == choices_.end()) throw std::out_of_range("no choice group named " + std::string(part));
    for (std::size_t i = 0; i < found->second.size(); ++i)
        if (SendMessageW(found->second[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return int(i);
    return -1;
}

// A focused radio button is reported under its group's name. The result is empty when the focus is
// nowhere or in a window that is not one of the parts.
std::string PartDialog::FocusedPart() const {
    HWND focus = GetFocus();
    if (!focus) return {};
    for (const auto& [name, control] : controls_)
        if (control == focus) return name;
    for (const auto& [name, buttons] : choices_)
        if (std::find(buttons.begin(), buttons.end(), focus) != buttons.end()) return name;
    return {};
}

void PartDialog::ChoiceClicked(const std::string& part, int index) {
    Guarded([&] {
        // The choice and the tab stop are brought up to date first, so Chose finds ChoiceIndex
        // already giving the new index.
        SetChoice(part, index);
        Chose(part, index);
    });
}

HWND PartDialog::MakeControl(const Part& part, int id) {
    HWND control = MakeChild(window_, part, LookOf(part), ControlPlace(part), id, windowFont_.get());
    // Sets the mask character outright, so it does not depend on which one the control would
    // choose by itself.
    if (part.kind == PartKind::CodeEdit) SendMessageW(control, EM_SETPASSWORDCHAR, WPARAM(L'*'), 0);
    // The list box carries this object's address for ListProc, so the object must stay where it is
    // while the dialog is open.
    if (part.kind == PartKind::ListBox) SetWindowSubclass(control, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    if (part.kind == PartKind::Memo) SetWindowSubclass(control, MemoProc, 1, 0);
    return control;
}

// A part's place counts from its parent's corner. A part at 5, 8 in a group at 10, 20 on the
// window comes out at 15, 28, and deeper nesting adds up the same way.
Rect PartDialog::OnWindow(const Part& part) const {
    Rect place = part.place;
    for (const Part* inside = &part; !inside->parent.empty();) {
        inside = &FindPart(parts_, inside->parent);
        place.left += inside->place.left;
        place.top += inside->place.top;
    }
    return place;
}

Rect PartDialog::ControlPlace(const Part& part) const {
    Rect place = OnWindow(part);
    if (part.kind != PartKind::Panel) return place;
    // The caption ends where the leftmost part inside the panel begins. For a panel at left 10,
    // 200 wide, with a part at 120, the control starts at 12 and is 120 - 4 = 116 wide, so it does
    // not cover that part.
    int right = part.place.width;
    for (const Part& inside : parts_)
        if (inside.parent == part.name) right = std::min(right, inside.place.left);
    // The bevel is two pixels deep.
    constexpr int bevel = 2;
    return {place.left + bevel, place.top + bevel, std::max(0, right - 2 * bevel),
            std::max(0, place.height - 2 * bevel)};
}

const Part* PartDialog::PartById(int id) const { return PartOfId(parts_, ids_, id); }

const Part* PartDialog::CancelPart() const {
    for (const Part& part : parts_)
        if (part.isCancel) return &part;
    return nullptr;
}

// The text reaches the control as it is, so a memo's line breaks must already be "\r\n".
// TopWindow's version converts them.
void PartDialog::SetPartText(std::string_view part, const std::string& text) {
    FindPart(parts_, part).caption = text;
    SetWindowTextW(PartWindow(part), Wide(text).c_str());
}

std::string PartDialog::PartText(std::string_view part) const { return ControlText(PartWindow(part)); }

// The new place is relative to the part's parent, like the one it replaces. It is stored first,
// because ControlPlace works from the stored places.
void PartDialog::PlacePart(std::string_view part, const Rect& place) {
    Part& moved = FindPart(parts_, part);
    moved.place = place;
    // A panel's bevel is painted by the window and not by a control, so moving the panel means
    // painting the window anew.
    if (moved.kind == PartKind::Panel && window_) InvalidateRect(window_, nullptr, TRUE);
    // The parts inside it move with it.
    for (const Part& each : parts_) {
        const auto control = controls_.find(each.name);
        if (control == controls_.end()) continue;
        // Walks up the chain of parents, so parts nested several levels deep are found as well.
        // Each one's stored place stays, and only its position on the window is worked out again.
        bool within = each.name == moved.name;
        for (const Part* up = &each; !within && !up->parent.empty();) {
            up = &FindPart(parts_, up->parent);
            within = up->name == moved.name;
        }
        if (!within) continue;
        const Rect at = ControlPlace(each);
        MoveWindow(control->second, at.left, at.top, at.width, at.height, TRUE);
    }
}

void PartDialog::SetPartFont(std::string_view part, const Font& font) { SetPartFont(part, MakeFont(font)); }

void PartDialog::SetPartFont(std::string_view part, FontHandle font) {
    // The control gets the new font before the map lets go of the old one: storing the new handle
    // deletes the font it replaces, which must be out of use by then. The map then keeps the new
    // font alive.
    SendMessageW(PartWindow(part), WM_SETFONT, WPARAM(font.get()), TRUE);
    partFonts_.insert_or_assign(std::string(part), std::move(font));
}

void PartDialog::FocusPart(std::string_view part) {
    // Goes through the dialog manager instead of SetFocus, so the default button's look follows
    // the focus.
    SendMessageW(window_, WM_NEXTDLGCTL, WPARAM(PartWindow(part)), TRUE);
    // Tells WM_INITDIALOG to return FALSE; otherwise the system would move the focus to the first
    // part in tab order after Created.
    focusSet_ = true;
}

// To be called when the colour that TextBackground gives for a part changes. The repaint makes the
// control ask again, and a brush of the new colour is made then.
void PartDialog::ForgetTextBackground(std::string_view part) {
    if (const auto brush = textBrushes_.find(part); brush != textBrushes_.end()) {
        DeleteObject(brush->second);
        textBrushes_.erase(brush);
    }
    if (const auto control = controls_.find(part); control != controls_.end())
        InvalidateRect(control->second, nullptr, TRUE);
}

void PartDialog::PlaceWindow(Point topLeft) {
    SetWindowPos(window_, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

void PartDialog::SetCaption(const std::string& caption) {
    look_.caption = caption;
    SetWindowTextW(window_, Wide(caption).c_str());
}

// A client rectangle starts at 0, 0, so its right and bottom are already the width and height.
Size PartDialog::Inside() const {
    RECT inside{};
    GetClientRect(window_, &inside);
    return {int(inside.right), int(inside.bottom)};
}

}  // namespace forms::win32

// The top-level window ------------------------------------------------------

namespace forms::win32 {
namespace {

constexpr const wchar_t* kTopWindowClass = L"TolvaneTopWindow";
constexpr const wchar_t* kAnimationClass = L"TolvaneCopyAnimation";
// Menu items and controls share the one id map, and controls count up from 100. The gap leaves
// room for 900 control ids before the two would meet.
constexpr int kFirstMenuId = 1000;

// "F1", "F10": the accelerator's virtual key; none for what a menu item does
// not name.
std::optional<WORD> ShortcutKey(const std::string& shortcut) {
    if (shortcut.size() >= 2 && shortcut[0] == 'F') {
        // "F10" gives 10 and so VK_F1 + 9. "F25" or "Ctrl+C" gives no key: the menu still shows
        // the words, but no accelerator is made.
        const int n = std::atoi(shortcut.c_str() + 1);
        if (n >= 1 && n <= 24) return WORD(VK_F1 + n - 1);
    }
    return std::nullopt;
}

void RegisterClasses() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&classes);
        return true;
    }();
    (void)registered;
}

}  // namespace

TopWindow::TopWindow(PartList parts, DialogLook look) : parts_(std::move(parts)), look_(std::move(look)) {}

TopWindow::~TopWindow() {
    // The window goes before the brush, since the memo may paint with it until then.
    Destroy();
    if (memoBrush_) DeleteObject(memoBrush_);
}

void TopWindow::Create() {
    RegisterClasses();
    // The class is registered once for the process, and later windows reuse it. A failed
    // registration leaves zero, which is remembered too.
    static const ATOM windowClass = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = WindowProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        type.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // the application's
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = kTopWindowClass;
        return RegisterClassExW(&type);
    }();
    if (!windowClass) throw std::system_error(platform::win32::LastError(), "cannot register the main window");
    windowFont_ = look_.fontPixels > 0 ? MakePixelFont(look_.fontFamily, look_.fontPixels, look_.fontBold)
                                       : MakeFont({look_.fontFamily, look_.fontPoints, look_.fontBold});
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    if (look_.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    const Point at = look_.place ? *look_.place : Point{int(CW_USEDEFAULT), int(CW_USEDEFAULT)};
    // The object goes along as the creation parameter. WindowProc stores it at WM_NCCREATE and
    // sets window_ there, so messages sent during this call already reach Handle.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kTopWindowClass, Wide(look_.caption).c_str(), style, at.x, at.y,
                              look_.size.width, look_.size.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) throw std::system_error(platform::win32::LastError(), "cannot make the window " + look_.caption);
    // The menu comes before the size is worked out, because its bar takes height that the
    // calculation has to add.
    MakeMenu();
    if (look_.sizeIsInside) {
        RECT outer{0, 0, look_.size.width, look_.size.height};
        AdjustWindowRectEx(&outer, style, menu_ != nullptr, WS_EX_CONTROLPARENT);
        SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    MakeParts();
    Guarded([&] { Created(); });
}

void TopWindow::Show(int showMode) {
    ShowWindow(window_, showMode);
    UpdateWindow(window_);
}

void TopWindow::Destroy() {
    // A second call does nothing, because WM_NCDESTROY has cleared window_ by then.
    if (!window_) return;
    DropAccelerators(window_);
    DestroyWindow(window_);
}

LRESULT CALLBACK TopWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TopWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<TopWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    } else {
        self = reinterpret_cast<TopWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    // A few messages come before WM_NCCREATE, when no object is stored yet, and get the default
    // handling.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

// A focused push button without the default look takes Enter for itself. In any other case Enter
// goes to the part with the id IDOK.
int TopWindow::DefaultId() const {
    HWND focus = GetFocus();
    if (focus && IsChild(window_, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
        return GetDlgCtrlID(focus);
    return IDOK;
}

LRESULT TopWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The dialog manager asks this before it handles Enter. A real dialog answers by itself, but
    // this window has a class of its own and must reply.
    case DM_GETDEFID: return MAKELRESULT(DefaultId(), DC_HASDEFID);
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        const Part* part = PartById(id);
        if (!part) return 0;
        // A button that does not show takes no key.
        if (part->kind == PartKind::Button) {
            if (code == BN_CLICKED && IsWindowVisible(PartWindow(part->name)) && IsWindowEnabled(PartWindow(part->name)))
                Guarded([&] { Clicked(part->name); });
            return 0;
        }
        // The code is not checked here: it is 0 from the menu and 1 from a shortcut key, and both
        // mean the same item.
        if (part->kind == PartKind::MenuItem) Guarded([&] { Clicked(part->name); });
        return 0;
    }
    case WM_MENUCHAR: {
        // A menu of the bar without an access key opens by its first letter (Alt+F).
        if (HMENU(lParam) != menu_) break;
        // Given a value whose upper half is zero, CharUpperW treats it as a single character
        // instead of a string pointer and returns the capital the same way.
        const auto upper = [](wchar_t c) { return wchar_t(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(UINT_PTR(c))))); };
        const wchar_t key = upper(wchar_t(LOWORD(wParam)));
        const int count = GetMenuItemCount(menu_);
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu_, UINT(i), text, 64, MF_BYPOSITION);
            // The answer names the menu by its position in the bar. With "File" first, Alt+F
            // compares "F" with "F" at i = 0 and opens that menu.
            if (text[0] && upper(text[0]) == key) return MAKELRESULT(i, MNC_EXECUTE);
        }
        break;
    }
    // A read-only edit control asks for its colours with this message just as labels do, hence the
    // check for the kind. Labels go on to the default.
    case WM_CTLCOLORSTATIC: {
        // The report reads as a text box, white, though nobody types into it.
        HWND control = reinterpret_cast<HWND>(lParam);
        const Part* part = PartById(GetDlgCtrlID(control));
        if (!part || part->kind != PartKind::Memo) break;
        if (!memoBrush_) memoBrush_ = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(memoBrush_);
    }
    // A window that is no dialog must remember its focused control by itself. Returning 0 also
    // skips the default handling, which would give the focus to the window and leave the keys
    // without a control.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(window_, focus)) lastFocus_ = focus;
        } else {
            // The remembered control may have been hidden in the meantime. The first part in tab
            // order then takes the focus.
            HWND back = lastFocus_ && IsWindowVisible(lastFocus_) ? lastFocus_ : nullptr;
            if (!back) back = GetNextDlgTabItem(window_, nullptr, FALSE);
            if (back) SetFocus(back);
        }
        return 0;
    case WM_CLOSE: {
        // Stays false if CloseAsked throws, so after the error box the window remains open.
        bool goes = false;
        Guarded([&] { goes = CloseAsked(); });
        if (goes) Destroy();
        return 0;
    }
    case WM_DESTROY:
        // Also covers a window that is destroyed without going through Destroy. The entry must be
        // gone before WM_NCDESTROY frees the table it points to.
        DropAccelerators(window_);
        Guarded([&] { Destroyed(); });
        return 0;
    case WM_NCDESTROY:
        if (accelerators_) DestroyAcceleratorTable(accelerators_);
        accelerators_ = nullptr;
        window_ = nullptr;
        // The handles are dead from here on. With the map empty, PartWindow throws instead of
        // handing one out.
        controls_.clear();
        break;
    default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// A menu must stand before its items in the part list: each item looks up its parent among the
// menus made so far, and an unknown one throws. The bar itself is made with the first menu, so a
// window without menus has none.
void TopWindow::MakeMenu() {
    std::map<std::string, HMENU> menus;
    std::vector<ACCEL> keys;
    int id = kFirstMenuId;
    for (const Part& part : parts_) {
        if (part.kind == PartKind::Menu) {
            if (!menu_) menu_ = CreateMenu();
            HMENU popup = CreatePopupMenu();
            AppendMenuW(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), Wide(part.caption).c_str());
            menus[part.name] = popup;
        } else if (part.kind == PartKind::MenuItem) {
            std::string text = part.caption;
            // Text after a tab is set in the menu's right-hand column. It is only shown; the key
            // itself works through the accelerator table.
            if (!part.shortcut.empty()) text += "\t" + part.shortcut;
            AppendMenuW(menus.at(part.parent), MF_STRING, UINT_PTR(id), Wide(text).c_str());
            if (const auto key = ShortcutKey(part.shortcut)) keys.push_back({FVIRTKEY, *key, WORD(id)});
            ids_[id++] = part.name;
        }
    }
    // Once attached, the menu belongs to the window and is destroyed with it.
    if (menu_) SetMenu(window_, menu_);
    if (!keys.empty()) {
        accelerators_ = CreateAcceleratorTableW(keys.data(), int(keys.size()));
        if (accelerators_) UseAccelerators(window_, accelerators_);
    }
}

void TopWindow::MakeParts() {
    // Parts that take no focus first, then those that do, in tab order: the
    // dialog manager's Tab follows the order the controls were made in.
    std::vector<const Part*> order;
    for (const Part& part : parts_)
        if (part.kind != PartKind::Menu && part.kind != PartKind::MenuItem && part.tabOrder < 0) order.push_back(&part);
    std::vector<const Part*> focusable;
    for (const Part& part : parts_)
        if (part.kind != PartKind::Menu && part.kind != PartKind::MenuItem && part.tabOrder >= 0)
            focusable.push_back(&part);
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const Part* a, const Part* b) { return a->tabOrder < b->tabOrder; });
    order.insert(order.end(), focusable.begin(), focusable.end());
    int id = 100;
    for (const Part* part : order) {
        if (TakesText(part->kind)) {
            // A reader names a text part after the label before it: one never shown.
            Part hidden = MakePart(part->name + "Name", PartKind::Label,
                                   part->accessibleName.empty() ? part->caption : part->accessibleName, part->place);
            hidden.visible = false;
            MakeControl(hidden, id++);
        }
        // As in the dialog, Enter and Escape arrive as these two ids, and DefaultId also answers
        // with IDOK.
        const int own = part->isDefault ? IDOK : part->isCancel ? IDCANCEL : id++;
        controls_[part->name] = MakeControl(*part, own);
        ids_[own] = part->name;
    }
}

HWND TopWindow::MakeControl(const Part& part, int id) {
    // Places are taken as window coordinates here: unlike PartDialog, this window does not add up
    // parents' corners.
    const Rect& at = part.place;
    if (part.kind == PartKind::Animation) {
        HWND animation = copy_animation::Make(window_, at, id, copy_animation::kFrameCount - 1, part.visible);
        if (!animation) throw std::system_error(platform::win32::LastError(), "cannot make the part " + part.name);
        return animation;
    }
    if (part.kind != PartKind::Label && part.kind != PartKind::Memo && part.kind != PartKind::Button &&
        part.kind != PartKind::ListBox)
        throw std::logic_error("no Win32 control in a top-level window for the part " + part.name);
    ControlLook look = LookOf(part);
    // The window's labels are shown and hidden as it goes: none takes "&" as a key.
    if (part.kind == PartKind::Label) look.style |= SS_NOPREFIX;
    // The button kind wins over the part's caption for these two.
    if (part.buttonKind == ButtonKind::Ok) look.text = "OK";
    else if (part.buttonKind == ButtonKind::Cancel) look.text = "Cancel";
    HWND control = MakeChild(window_, part, look, at, id, windowFont_.get());
    if (part.kind == PartKind::Memo) SetWindowSubclass(control, ReadOnlyTextProc, 1, 0);
    return control;
}

const Part* TopWindow::PartById(int id) const { return PartOfId(parts_, ids_, id); }

HWND TopWindow::PartWindow(std::string_view part) const { return ControlOf(controls_, part); }

void TopWindow::SetPartText(std::string_view part, const std::string& text) {
    // Line breaks are converted for each kind of part, so callers pass bare "\n" breaks.
    SetWindowTextW(PartWindow(part), Wide(WindowsLines(text)).c_str());
}

std::string TopWindow::PartText(std::string_view part) const { return ControlText(PartWindow(part)); }

void TopWindow::ShowPart(std::string_view part, bool shown) {
    HWND control = PartWindow(part);
    // The focus leaves a part that goes, so keys still reach the window.
    if (!shown && GetFocus() == control) {
        // With no other part to go to, the search comes back to the same control or to nothing.
        // The focus then rests on the window itself.
        HWND next = GetNextDlgTabItem(window_, control, FALSE);
        SetFocus(next && next != control ? next : window_);
    }
    // SW_SHOWNA shows the part without activating it, so the focus stays where it is.
    ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
}

void TopWindow::SetCaption(const std::string& caption) {
    look_.caption = caption;
    SetWindowTextW(window_, Wide(caption).c_str());
}

// The copy animation -------------------------------------------------------

namespace copy_animation {
namespace {

constexpr UINT kFrameMilliseconds = 60;
constexpr UINT_PTR kTimer = 1;

// One per animation window: made at WM_NCCREATE, deleted at WM_NCDESTROY and reached through the
// window's user data. SetStopFrame keeps stopFrame within 0 to kFrameCount - 1.
struct State {
    int stopFrame = kFrameCount - 1;
    int frame = 0;
    bool playing = false;
};

State* StateOf(HWND animation) { return reinterpret_cast<State*>(GetWindowLongPtrW(animation, GWLP_USERDATA)); }

// The body is drawn over the tab's lower part. At 56 by 40 the tab is 25 wide and 12 high, and the
// body starts 7 below the top, so 5 pixels of the tab are covered.
void DrawFolder(HDC dc, int left, int top, int width, int height) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(120, 90, 10));
    HBRUSH tab = CreateSolidBrush(RGB(230, 190, 70));
    HBRUSH body = CreateSolidBrush(RGB(250, 210, 90));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, tab);
    RoundRect(dc, left, top, left + width * 45 / 100, top + height * 30 / 100, 4, 4);
    SelectObject(dc, body);
    RoundRect(dc, left, top + height * 18 / 100, left + width, top + height, 4, 4);
    // The context's own pen and brush go back first, because GDI objects must not be deleted while
    // they are selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(body);
    DeleteObject(tab);
    DeleteObject(pen);
}

// The point is the sheet's centre, and the sheet measures 16 by 20 around it. Whole-number
// division sets the four lines at y - 5, y - 2, y + 2 and y + 5.
void DrawSheet(HDC dc, int x, int y) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(60, 60, 60));
    HPEN lines = CreatePen(PS_SOLID, 1, RGB(90, 110, 200));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, x - 8, y - 10, x + 8, y + 10);
    SelectObject(dc, lines);
    for (int line = 0; line < 4; ++line) {
        const int at = y - 5 + line * 7 / 2;
        MoveToEx(dc, x - 5, at, nullptr);
        LineTo(dc, x + 5, at);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(lines);
    DeleteObject(pen);
}

void Paint(HWND animation, HDC target) {
    RECT area{};
    GetClientRect(animation, &area);
    const int w = area.right, h = area.bottom;
    // Drawn off the screen first, so a frame never flickers.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP picture = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldPicture = SelectObject(dc, picture);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    // The folders shrink with a small control and stop growing in a large one. At 272 by 60 the
    // width is the smaller of 56 and 59, the height the smaller of 40 and 42, and baseY is 60 - 40
    // - 4 = 16.
    const int folderW = std::min(56, w * 22 / 100);
    const int folderH = std::min(40, h * 70 / 100);
    const int baseY = h - folderH - 4;
    DrawFolder(dc, 8, baseY, folderW, folderH);
    DrawFolder(dc, w - 8 - folderW, baseY, folderW, folderH);
    const State& state = *StateOf(animation);
    // A stopped animation at frame 0 shows the two folders without a sheet.
    if (state.playing || state.frame > 0) {
        // The sheet travels on an arc from the left folder to the right one.
        const double t = double(state.frame) / double(kFrameCount - 1);
        const double fromX = 8 + folderW / 2.0, toX = w - 8 - folderW / 2.0;
        // Half a sine wave: no lift at either end and the most halfway. With width 272 and baseY
        // 16, the sheet moves from x 36 to 236, and its centre rises from y 18 to 8 at t = 0.5,
        // where x is 136.
        const double lift = std::sin(t * 3.14159265358979) * (baseY - 4);
        DrawSheet(dc, int(fromX + t * (toX - fromX)), int(baseY + 2 - lift * 0.8));
    }
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldPicture);
    DeleteObject(picture);
    DeleteDC(dc);
}

LRESULT CALLBACK AnimationProc(HWND animation, UINT message, WPARAM wParam, LPARAM lParam) {
    State* state = StateOf(animation);
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(animation, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new State));
        break;
    case WM_NCDESTROY:
        delete state;
        SetWindowLongPtrW(animation, GWLP_USERDATA, 0);
        break;
    case WM_TIMER:
        if (state && wParam == kTimer) {
            // Steps through 0 to stopFrame and starts over: a stop frame of 3 gives 0, 1, 2, 3, 0.
            state->frame = state->frame >= state->stopFrame ? 0 : state->frame + 1;
            InvalidateRect(animation, nullptr, FALSE);
        }
        return 0;
    // Reports the background as erased although nothing was done. Paint covers the whole area, and
    // erasing it first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(animation, &paint);
        if (state) Paint(animation, dc);
        EndPaint(animation, &paint);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(animation, message, wParam, lParam);
}

}  // namespace

// Returns null if the class or the window cannot be made, and leaves it to the caller to raise the
// error, as TopWindow::MakeControl does.
HWND Make(HWND parent, const Rect& place, int id, int stopFrame, bool visible) {
    static const ATOM animationClass = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = AnimationProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        type.lpszClassName = kAnimationClass;
        return RegisterClassExW(&type);
    }();
    if (!animationClass) return nullptr;
    HWND animation = CreateWindowExW(0, kAnimationClass, L"", WS_CHILD | (visible ? WS_VISIBLE : 0), place.left,
                                     place.top, place.width, place.height, parent,
                                     reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    // The state exists once the window has been created, so the stop frame can be set only now.
    if (animation) SetStopFrame(animation, stopFrame);
    return animation;
}

// Starting and stopping both go back to frame 0, so each run begins at the left folder. Calling it
// with true during a run restarts it, as setting the same timer again replaces the old one.
void Play(HWND animation, bool playing) {
    State* state = StateOf(animation);
    if (!state) return;
    state->playing = playing;
    state->frame = 0;
    if (playing) SetTimer(animation, kTimer, kFrameMilliseconds, nullptr);
    else KillTimer(animation, kTimer);
    InvalidateRect(animation, nullptr, FALSE);
}

void SetStopFrame(HWND animation, int frame) {
    // Values out of range are brought to the nearest valid frame. If the current frame already
    // lies beyond the new stop, the next tick goes back to 0.
    if (State* state = StateOf(animation)) state->stopFrame = std::clamp(frame, 0, kFrameCount - 1);
}

bool Playing(HWND animation) {
    const State* state = StateOf(animation);
    return state && state->playing;
}

int Frame(HWND animation) {
    const State* state = StateOf(animation);
    return state ? state->frame : 0;
}

}  // namespace copy_animation

}  // namespace forms::win32
