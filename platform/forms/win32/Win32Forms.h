// The Win32 side of the forms: the application object and its message loop,
// the desktop seams over GDI and the system, and modal windows built as dialogs
// from a form's part list, so that the dialog manager gives Tab, Enter, Escape,
// access keys and focus.
#pragma once

#include "platform/forms/Parts.h"
#include "platform/forms/Seams.h"

#include <windows.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace forms::win32 {

// The title of the task bar entry and of the general error box.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// The general error box: the message in an error box titled with the application
// title. The program keeps running.
void ShowError(const std::string& message);

// A window's accelerator table (a menu item's "F1"), which the message loops
// below try before the dialog manager; the window's WM_COMMAND gets the item's
// id. Dropped again when the window goes.
void UseAccelerators(HWND window, HACCEL table);
void DropAccelerators(HWND window);

class Win32Application final : public Application {
public:
    void ProcessMessages() override;
    void Terminate() override;
    // Runs the message loop until Terminate; the exit code given to the loop's end.
    int Run();
};

class GdiTextMeasure final : public TextMeasure {
public:
    Size Measure(const std::string& text, const Font& font) const override;
};

class Win32Screens final : public Screens {
public:
    Rect PrimaryWorkArea() const override;
};

class Win32Calendar final : public Calendar {
public:
    LocalTime ToLocal(std::chrono::system_clock::time_point moment) const override;
    std::string MonthName(int month) const override;
};

// A font made for the screen; the window that uses it keeps it as long as it
// shows it.
class FontHandle {
public:
    FontHandle() = default;
    explicit FontHandle(HFONT font) : font_(font) {}
    FontHandle(FontHandle&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
    FontHandle& operator=(FontHandle&& other) noexcept;
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    ~FontHandle();
    HFONT get() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// The screen's pixels per inch, as fonts sized in points are made for it.
int ScreenPixelsPerInch();
// By points, as forms state them, at the screen's pixels per inch.
FontHandle MakeFont(const Font& font);
// By cell height in pixels, as some windows are drawn.
FontHandle MakePixelFont(const std::string& family, int pixels, bool bold);
// The width of one line of `text` in `font`, in pixels.
int TextWidth(HFONT font, const std::string& text);

// How a dialog's window stands.
struct DialogLook {
    std::string caption;
    Size size;            // the whole window, or its inside when `sizeIsInside`
    bool sizeIsInside = false;
    bool resizable = false;
    std::optional<Point> place;  // on the screen; none: centred
    std::string fontFamily = "MS Sans Serif";
    int fontPixels = 0;          // 0: `fontPoints`
    int fontPoints = 8;
    bool fontBold = false;
};

// The look's font: the system's 8-point dialog font, as most windows have it.
void UseDialogFont(DialogLook& look);

// The running program's file.
std::filesystem::path RunningProgramFile();

// A modal window built from a part list. Every part is a child of the dialog
// itself, in tab order, so the dialog manager moves through them; a part inside
// a panel stands at the panel's place plus its own. The window draws a panel's
// bevel; a panel with a caption shows it in a text control of its own. The default button answers
// Enter, the cancel button Escape and the close box. A choice group is radio buttons under a
// frame: Tab stops once in it, at the chosen one, and the arrow keys move and choose within it.
class PartDialog {
public:
    PartDialog(PartList parts, DialogLook look);
    virtual ~PartDialog();
    PartDialog(const PartDialog&) = delete;
    PartDialog& operator=(const PartDialog&) = delete;

    // Shows the window and runs its modal loop; the result given to End.
    // Throws std::system_error when the window cannot be made.
    INT_PTR ShowModal(HWND owner = nullptr);
    void End(INT_PTR result);

    HWND Window() const { return window_; }
    HWND PartWindow(std::string_view part) const;
    const PartList& Parts() const { return parts_; }

protected:
    // After the controls exist, before the window shows.
    virtual void Created() {}
    virtual void Clicked(const std::string& /*part*/) {}
    virtual void DoubleClicked(const std::string& /*part*/) {}
    // A list's or a drop-down list's entry was picked, by the mouse or a key.
    virtual void Picked(const std::string& /*part*/) {}
    // F1 in the window; false: the window does nothing with it.
    virtual bool HelpPressed() { return false; }
    virtual void Resized(Size /*inside*/) {}
    // Draws a picture part.
    virtual void PaintPicture(const std::string& /*part*/, HDC /*dc*/, const RECT& /*area*/) {}
    // The entry a navigation key picks in a list that has none marked; none:
    // the list's own way.
    virtual std::optional<int> FirstPick(const std::string& /*part*/, bool /*toEnd*/, int /*count*/) {
        return std::nullopt;
    }
    // The background of a read-only text part; none: the system's.
    virtual std::optional<COLORREF> TextBackground(const std::string& /*part*/) { return std::nullopt; }
    // The bevel a panel shows (DrawEdge's edge; 0: none). As designed most
    // panels have a raised inner and a lowered outer bevel.
    virtual UINT PanelEdge(const std::string& /*part*/) { return EDGE_ETCHED; }

    // A choice group's choices, in index order, and the columns they stand in.
    // The form names them; a window with choice groups answers this.
    struct ChoiceLayout {
        std::vector<std::string> items;
        int columns = 1;
    };
    virtual ChoiceLayout ChoiceItems(const std::string& part);
    // The person made a choice: by the mouse, its space bar or the arrow keys.
    virtual void Chose(const std::string& /*part*/, int /*index*/) {}

    // The parts' texts and places, as the views set them.
    void SetPartText(std::string_view part, const std::string& text);
    std::string PartText(std::string_view part) const;
    // In the part's container: its panel, or the window's inside.
    void PlacePart(std::string_view part, const Rect& place);
    void SetPartFont(std::string_view part, const Font& font);
    void SetPartFont(std::string_view part, FontHandle font);
    void FocusPart(std::string_view part);
    // The part's background changed: TextBackground is asked again.
    void ForgetTextBackground(std::string_view part);
    void PlaceWindow(Point topLeft);
    void SetCaption(const std::string& caption);
    Size Inside() const;
    // Shows a choice group's index as chosen (-1: none); Tab stops at it, or at
    // the first choice when none is chosen.
    void SetChoice(std::string_view part, int index);
    int ChoiceIndex(std::string_view part) const;
    // The part with the focus (for a choice, its group); empty when none has it.
    std::string FocusedPart() const;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);
    static LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);
    static LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void MakeParts();
    HWND MakeControl(const Part& part, int id);
    Rect OnWindow(const Part& part) const;
    // Where the part's control stands: a panel's caption inside its bevel, left
    // of the parts within it.
    Rect ControlPlace(const Part& part) const;
    const Part* PartById(int id) const;
    const Part* CancelPart() const;
    // A choice group is radio buttons under a frame of its own; the first
    // begins the dialog manager's group, so the arrow keys stay within it.
    void MakeChoiceGroup(const Part& part, int& id);
    void ChoiceClicked(const std::string& part, int index);

    PartList parts_;
    DialogLook look_;
    HWND window_ = nullptr;
    FontHandle windowFont_;
    std::map<std::string, HWND, std::less<>> controls_;
    std::map<int, std::string> ids_;
    std::map<std::string, FontHandle, std::less<>> partFonts_;
    std::map<std::string, HBRUSH, std::less<>> textBrushes_;
    std::map<std::string, std::vector<HWND>, std::less<>> choices_;
    std::map<int, std::pair<std::string, int>> choiceIds_;
    bool ready_ = false;
    bool focusSet_ = false;
};

// A top-level window built from a part list, not modal: a menu bar from its
// menus and items (an item's shortcut in an accelerator table), and every other
// part a control of its inside, in tab order, so that the dialog manager of the
// message loop gives Tab, Enter (the focused button, else the default one),
// Escape (the cancel button while it shows) and access keys. An animation part
// is a CopyAnimation. The close box asks CloseAsked.
class TopWindow {
public:
    TopWindow(PartList parts, DialogLook look);
    virtual ~TopWindow();
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    // Makes the window and its parts, hidden. Throws std::system_error when it
    // cannot be made.
    void Create();
    void Show(int showMode = SW_SHOWNORMAL);
    void Destroy();

    HWND Window() const { return window_; }
    HWND PartWindow(std::string_view part) const;
    const PartList& Parts() const { return parts_; }

protected:
    // After the controls exist, before the window shows.
    virtual void Created() {}
    // A button pressed, or a menu item chosen by the mouse, a key or its shortcut.
    virtual void Clicked(const std::string& /*part*/) {}
    // The close box, Alt+F4: true lets the window go.
    virtual bool CloseAsked() { return true; }
    // The window is gone.
    virtual void Destroyed() {}

    void SetPartText(std::string_view part, const std::string& text);
    std::string PartText(std::string_view part) const;
    void ShowPart(std::string_view part, bool shown);
    void SetCaption(const std::string& caption);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void MakeMenu();
    void MakeParts();
    HWND MakeControl(const Part& part, int id);
    const Part* PartById(int id) const;
    // The part that Enter presses: the focused button, else the default one.
    int DefaultId() const;

    PartList parts_;
    DialogLook look_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    FontHandle windowFont_;
    HBRUSH memoBrush_ = nullptr;
    std::map<std::string, HWND, std::less<>> controls_;
    std::map<int, std::string> ids_;
    HWND lastFocus_ = nullptr;  // given back when the window is active again
};

// The progress animation of a file copy, drawn by us: a sheet of paper flying
// from one folder to another. Frames run from 0 to the stop frame and start
// again at 0 while it plays, one a timer tick; stopped, it shows the first frame.
namespace copy_animation {
inline constexpr int kFrameCount = 35;
HWND Make(HWND parent, const Rect& place, int id, int stopFrame, bool visible);
void SetStopFrame(HWND animation, int frame);
void Play(HWND animation, bool playing);
bool Playing(HWND animation);
int Frame(HWND animation);
}  // namespace copy_animation

}  // namespace forms::win32
