#include "platform/forms/win32/Win32Forms.h"

#include "platform/win32_text.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

using platform::win32::Narrow;
using platform::win32::Wide;

namespace forms::win32 {
namespace {

std::string& TitleHeld() {
    static std::string title;
    return title;
}

int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

FontHandle NewFont(const std::string& family, int height, bool bold) {
    LOGFONTW look{};
    look.lfHeight = height;
    look.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    look.lfCharSet = ANSI_CHARSET;
    look.lfQuality = DEFAULT_QUALITY;
    look.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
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
    try {
        call();
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

bool TakesText(PartKind kind) {
    return kind == PartKind::ListBox || kind == PartKind::Memo || kind == PartKind::CodeEdit ||
           kind == PartKind::DropDown;
}

}  // namespace

void SetApplicationTitle(const std::string& title) { TitleHeld() = title; }
const std::string& ApplicationTitle() { return TitleHeld(); }

void ShowError(const std::string& message) {
    MessageBoxW(GetActiveWindow(), Wide(message).c_str(), Wide(ApplicationTitle()).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void Win32Application::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the loop that runs the program, which ends on it.
            PostQuitMessage(int(message.wParam));
            return;
        }
        HWND active = GetActiveWindow();
        if (active && IsDialogMessageW(active, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Application::Terminate() { PostQuitMessage(0); }

int Win32Application::Run() {
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return int(message.wParam);
        if (got < 0) throw std::system_error(platform::win32::LastError(), "the message loop failed");
        HWND active = GetActiveWindow();
        if (active && IsDialogMessageW(active, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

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
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    return {int(extent.cx), int(metrics.tmHeight)};
}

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
    const long long ticks =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(moment.time_since_epoch())
            .count() + kFrom1601;
    FILETIME universal{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&universal, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        throw std::system_error(platform::win32::LastError(), "cannot turn a time into local time");
    }
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

std::string Win32Calendar::MonthName(int month) const {
    if (month < 1 || month > 12) throw std::out_of_range("no month " + std::to_string(month));
    wchar_t name[80];
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + (month - 1), name, 80);
    if (n <= 0) throw std::system_error(platform::win32::LastError(), "cannot read the month's name");
    return Narrow(std::wstring_view(name, n - 1));
}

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

FontHandle MakeFont(const Font& font) {
    return NewFont(font.family, -MulDiv(font.pointSize, ScreenPixelsPerInch(), 72), font.bold);
}

FontHandle MakePixelFont(const std::string& family, int pixels, bool bold) { return NewFont(family, pixels, bold); }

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

PartDialog::~PartDialog() {
    for (auto& [name, brush] : textBrushes_) DeleteObject(brush);
}

INT_PTR PartDialog::ShowModal(HWND owner) {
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
    std::vector<WORD> memory(64, 0);
    auto* head = reinterpret_cast<DLGTEMPLATE*>(memory.data());
    head->style = style;
    head->dwExtendedStyle = look_.resizable ? 0 : WS_EX_DLGMODALFRAME;
    head->cdit = 0;
    // Menu, class and title words follow the header, all empty: the caption is
    // set in pixels' time with the code page's texts.
    windowFont_ = look_.fontPixels > 0 ? MakePixelFont(look_.fontFamily, look_.fontPixels, look_.fontBold)
                                       : MakeFont({look_.fontFamily, look_.fontPoints, look_.fontBold});
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), head, owner, DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    if (result == -1) throw std::system_error(platform::win32::LastError(), "cannot show the window " + look_.caption);
    return result;
}

void PartDialog::End(INT_PTR result) {
    if (window_) EndDialog(window_, result);
}

HWND PartDialog::PartWindow(std::string_view part) const {
    const auto found = controls_.find(part);
    if (found == controls_.end()) throw std::out_of_range("no part named " + std::string(part));
    return found->second;
}

INT_PTR CALLBACK PartDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PartDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<PartDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
    } else {
        self = reinterpret_cast<PartDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!self) return FALSE;
    return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK PartDialog::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
    if (message == WM_KEYDOWN && SendMessageW(list, LB_GETCURSEL, 0, 0) == LB_ERR) {
        switch (wParam) {
        case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT: {
            auto* self = reinterpret_cast<PartDialog*>(data);
            const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (const auto& [name, control] : self->controls_) {
                if (control != list) continue;
                const auto pick = self->FirstPick(name, wParam == VK_END, count);
                if (!pick) break;
                if (*pick >= 0) {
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

LRESULT CALLBACK PartDialog::MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // A read-only text takes no Tab, Enter or Escape: they stay the window's.
    if (message == WM_GETDLGCODE) return DefSubclassProc(memo, message, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    return DefSubclassProc(memo, message, wParam, lParam);
}

INT_PTR PartDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextW(window_, Wide(look_.caption).c_str());
        MakeParts();
        RECT outer{0, 0, look_.size.width, look_.size.height};
        if (look_.sizeIsInside) {
            AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                               DWORD(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
        }
        const Size size{int(outer.right - outer.left), int(outer.bottom - outer.top)};
        const Point at = look_.place ? *look_.place : CentredIn(Win32Screens().PrimaryWorkArea(), size);
        ready_ = true;
        SetWindowPos(window_, nullptr, at.x, at.y, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
        Guarded([&] { Resized(Inside()); });
        Guarded([&] { Created(); });
        // The first part in tab order has the focus, unless the window gave it.
        return focusSet_ ? FALSE : TRUE;
    }
    case WM_SIZE:
        if (ready_ && wParam != SIZE_MINIMIZED) {
            Guarded([&] { Resized({LOWORD(lParam), HIWORD(lParam)}); });
            // Parts moved into what the window had already painted show there.
            RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDCANCEL && code == BN_CLICKED) {
            // Escape and the close box press the cancel button; without one they close.
            if (const Part* cancel = CancelPart()) Guarded([&] { Clicked(cancel->name); });
            else End(IDCANCEL);
            return TRUE;
        }
        const Part* part = PartById(id);
        if (!part) return FALSE;
        if (part->kind == PartKind::Button && code == BN_CLICKED) Guarded([&] { Clicked(part->name); });
        else if (part->kind == PartKind::ListBox && code == LBN_DBLCLK) Guarded([&] { DoubleClicked(part->name); });
        else if (part->kind == PartKind::DropDown && code == CBN_SELCHANGE) Guarded([&] { Picked(part->name); });
        return TRUE;
    }
    case WM_HELP: {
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
            if (brush == textBrushes_.end()) brush = textBrushes_.emplace(name, CreateSolidBrush(*colour)).first;
            SetBkColor(reinterpret_cast<HDC>(wParam), *colour);
            return reinterpret_cast<INT_PTR>(brush->second);
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

void PartDialog::MakeParts() {
    std::vector<const Part*> order;
    auto labelFor = [&](const Part& target) -> const Part* {
        for (const Part& part : parts_)
            if (part.kind == PartKind::Label && part.focusTarget == target.name) return &part;
        return nullptr;
    };
    // Plain parts first, in the list's order; then each part that takes the focus,
    // in tab order, right after its label; group frames last, under everything.
    // The window draws the panels; only a caption is a control.
    for (const Part& part : parts_) {
        if ((part.kind == PartKind::Panel && part.caption.empty()) || part.kind == PartKind::GroupBox) continue;
        if (part.tabOrder >= 0 || (part.kind == PartKind::Label && !part.focusTarget.empty())) continue;
        order.push_back(&part);
    }
    std::vector<const Part*> focusable;
    for (const Part& part : parts_)
        if (part.tabOrder >= 0 && part.kind != PartKind::Panel) focusable.push_back(&part);
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const Part* a, const Part* b) { return a->tabOrder < b->tabOrder; });
    int id = 100;
    for (const Part* part : order) {
        controls_[part->name] = MakeControl(*part, id);
        ids_[id++] = part->name;
    }
    for (const Part* part : focusable) {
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
        const int own = part->isDefault ? IDOK : part->isCancel ? IDCANCEL : id++;
        controls_[part->name] = MakeControl(*part, own);
        ids_[own] = part->name;
    }
    for (const Part& part : parts_) {
        if (part.kind != PartKind::GroupBox) continue;
        controls_[part.name] = MakeControl(part, id);
        ids_[id++] = part.name;
    }
}

HWND PartDialog::MakeControl(const Part& part, int id) {
    const wchar_t* type = L"STATIC";
    DWORD style = WS_CHILD;
    DWORD extended = 0;
    if (part.visible) style |= WS_VISIBLE;
    if (part.tabOrder >= 0) style |= WS_TABSTOP | WS_GROUP;
    std::string text = part.caption;
    switch (part.kind) {
    case PartKind::Label:
        style |= part.align == Align::Centre ? SS_CENTER : SS_LEFT;
        // Only a label that hands on the focus takes "&" as its key.
        if (part.focusTarget.empty() && part.visible) style |= SS_NOPREFIX;
        break;
    case PartKind::Picture: style |= SS_OWNERDRAW; break;
    case PartKind::Panel:
        style |= (part.align == Align::Centre ? SS_CENTER : SS_LEFT) | SS_CENTERIMAGE | SS_NOPREFIX;
        break;
    case PartKind::GroupBox: type = L"BUTTON"; style |= BS_GROUPBOX; break;
    case PartKind::Memo:
        type = L"EDIT";
        style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        if (part.tabOrder >= 0) {
            style |= WS_VSCROLL;
            extended |= WS_EX_CLIENTEDGE;
        }
        break;
    case PartKind::Button:
        type = L"BUTTON";
        style |= part.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        break;
    case PartKind::ListBox:
        type = L"LISTBOX";
        style |= LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
        extended |= WS_EX_CLIENTEDGE;
        text.clear();
        break;
    case PartKind::CodeEdit:
        type = L"EDIT";
        style |= ES_PASSWORD | ES_AUTOHSCROLL;
        extended |= WS_EX_CLIENTEDGE;
        break;
    case PartKind::DropDown:
        type = L"COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        text.clear();
        break;
    default: throw std::logic_error("no Win32 control for the part " + part.name);
    }
    // Memo lines break as Windows breaks them.
    if (part.kind == PartKind::Memo) {
        std::string lines;
        for (char c : text) {
            if (c == '\n') lines += '\r';
            lines += c;
        }
        text = lines;
    }
    const Rect place = ControlPlace(part);
    HWND control = CreateWindowExW(extended, type, Wide(text).c_str(), style, place.left, place.top, place.width,
                                   place.height, window_, reinterpret_cast<HMENU>(INT_PTR(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!control) throw std::system_error(platform::win32::LastError(), "cannot make the part " + part.name);
    SendMessageW(control, WM_SETFONT, WPARAM(windowFont_.get()), FALSE);
    if (part.kind == PartKind::CodeEdit) SendMessageW(control, EM_SETPASSWORDCHAR, WPARAM(L'*'), 0);
    if (part.kind == PartKind::ListBox) SetWindowSubclass(control, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    if (part.kind == PartKind::Memo) SetWindowSubclass(control, MemoProc, 1, 0);
    return control;
}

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
    int right = part.place.width;
    for (const Part& inside : parts_)
        if (inside.parent == part.name) right = std::min(right, inside.place.left);
    // The bevel is two pixels deep.
    constexpr int bevel = 2;
    return {place.left + bevel, place.top + bevel, std::max(0, right - 2 * bevel),
            std::max(0, place.height - 2 * bevel)};
}

const Part* PartDialog::PartById(int id) const {
    const auto found = ids_.find(id);
    return found == ids_.end() ? nullptr : &FindPart(parts_, found->second);
}

const Part* PartDialog::CancelPart() const {
    for (const Part& part : parts_)
        if (part.isCancel) return &part;
    return nullptr;
}

void PartDialog::SetPartText(std::string_view part, const std::string& text) {
    FindPart(parts_, part).caption = text;
    SetWindowTextW(PartWindow(part), Wide(text).c_str());
}

std::string PartDialog::PartText(std::string_view part) const {
    HWND control = PartWindow(part);
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return Narrow(text);
}

void PartDialog::PlacePart(std::string_view part, const Rect& place) {
    Part& moved = FindPart(parts_, part);
    moved.place = place;
    if (moved.kind == PartKind::Panel && window_) InvalidateRect(window_, nullptr, TRUE);
    // The parts inside it move with it.
    for (const Part& each : parts_) {
        const auto control = controls_.find(each.name);
        if (control == controls_.end()) continue;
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
    SendMessageW(PartWindow(part), WM_SETFONT, WPARAM(font.get()), TRUE);
    partFonts_.insert_or_assign(std::string(part), std::move(font));
}

void PartDialog::FocusPart(std::string_view part) {
    SendMessageW(window_, WM_NEXTDLGCTL, WPARAM(PartWindow(part)), TRUE);
    focusSet_ = true;
}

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

Size PartDialog::Inside() const {
    RECT inside{};
    GetClientRect(window_, &inside);
    return {int(inside.right), int(inside.bottom)};
}

}  // namespace forms::win32
