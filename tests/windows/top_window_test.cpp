// The top-level window of the Win32 forms in process: which part Enter, Escape
// and a shortcut reach, the close box asking first, and the copy animation
// running on its timer.
#include "platform/forms/win32/Win32Forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using forms::MakePart;
using forms::PartKind;

// Builds the parts of the test window: two menus whose items name their menu in the last argument,
// a memo, two buttons and the animation. What MakePart does not take is set afterwards through
// FindPart, which gives a reference into this same list.
forms::PartList TryParts() {
    forms::PartList parts{
        MakePart("FILE1", PartKind::Menu, "FILE", {}),
        MakePart("EXIT1", PartKind::MenuItem, "E&XIT", {}, "FILE1"),
        MakePart("HELP1", PartKind::Menu, "HELP", {}),
        MakePart("ABOUT1", PartKind::MenuItem, "ABOUT", {}, "HELP1"),
        MakePart("Memo1", PartKind::Memo, "", {0, 8, 200, 80}),
        MakePart("Ok", PartKind::Button, "", {10, 100, 75, 25}),
        MakePart("Cancel", PartKind::Button, "", {100, 100, 75, 25}),
        MakePart("Animate1", PartKind::Animation, "", {10, 130, 272, 60}),
    };
    forms::FindPart(parts, "ABOUT1").shortcut = "F1";
    // Held by reference, since changes to a copy would not reach the list. No part is added after
    // this, which could move the parts and leave the reference dangling.
    auto& ok = forms::FindPart(parts, "Ok");
    ok.buttonKind = forms::ButtonKind::Ok;
    ok.isDefault = true;
    ok.tabOrder = 1;
    auto& cancel = forms::FindPart(parts, "Cancel");
    cancel.buttonKind = forms::ButtonKind::Cancel;
    cancel.isCancel = true;
    cancel.tabOrder = 2;
    forms::FindPart(parts, "Memo1").tabOrder = 0;
    return parts;
}

// A window that records what its hooks are told. Create and Show are called in this constructor's
// body, when the members below are ready and virtual calls already reach the overrides here; from
// the base's constructor they would not.
class TryWindow final : public forms::win32::TopWindow {
public:
    TryWindow() : TopWindow(TryParts(), Look()) {
        Create();
        Show();
    }
    std::vector<std::string> clicked;
    // False at first, so a close is refused until a test allows it.
    bool mayClose = false;
    bool destroyed = false;
    using TopWindow::ShowPart;

private:
    static forms::win32::DialogLook Look() {
        forms::win32::DialogLook look;
        look.caption = "Top window tryout";
        look.size = {354, 233};
        look.place = forms::Point{20, 20};
        forms::win32::UseDialogFont(look);
        return look;
    }
    void Clicked(const std::string& part) override { clicked.push_back(part); }
    bool CloseAsked() override { return mayClose; }
    void Destroyed() override { destroyed = true; }
};

// Pumps the window thread's messages until `done`, for as long as only a hang
// would take.
bool PumpUntil(forms::win32::Win32Application& application, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is checked before the time, so one that already holds returns true without
    // handling a message.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Sleeps until a message arrives, but for 100 ms at most, so that the condition and the
        // time limit are looked at even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        application.ProcessMessages();
    }
    return true;
}

TEST(TopWindow, EnterPressesTheFocusedButtonElseTheDefaultAndHiddenButtonsTakeNoKey) {
    TryWindow window;
    struct Case {
        const char* focus;  // none: the report
        int expected;
    } cases[] = {{"Memo1", IDOK}, {"Ok", IDOK}, {"Cancel", IDCANCEL}};
    for (const Case& c : cases) {
        // Puts the focus on a part and asks the window, as the dialog manager does, which button
        // Enter would press. The memo is no button, so the default, Ok, answers; a focused Cancel
        // answers for itself.
        SetFocus(window.PartWindow(c.focus));
        ASSERT_EQ(GetFocus(), window.PartWindow(c.focus)) << c.focus;
        // The id is in the low word of the reply; the high word carries a flag, so the whole value
        // would not compare equal.
        EXPECT_EQ(LOWORD(SendMessageW(window.Window(), DM_GETDEFID, 0, 0)), c.expected) << c.focus;
    }
    // What the dialog manager sends for Enter and Escape.
    window.ShowPart("Ok", true);
    window.ShowPart("Cancel", true);
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Hidden again, Cancel must ignore the same command: three are sent, two clicks are recorded.
    window.ShowPart("Cancel", false);
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(window.clicked, (std::vector<std::string>{"Ok", "Cancel"}));
}

TEST(TopWindow, AShortcutChoosesItsMenuItemThroughTheMessageLoop) {
    TryWindow window;
    forms::win32::Win32Application application;
    // Posted, not sent: a sent message goes straight to the memo's window procedure and passes by
    // the message loop, where the shortcut is recognised.
    PostMessageW(window.PartWindow("Memo1"), WM_KEYDOWN, VK_F1, 0x003B0001);
    ASSERT_TRUE(PumpUntil(application, [&] { return !window.clicked.empty(); }));
    EXPECT_EQ(window.clicked, (std::vector<std::string>{"ABOUT1"}));
}

TEST(TopWindow, TheCloseBoxAsksFirst) {
    TryWindow window;
    SendMessageW(window.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window.Window()));
    EXPECT_FALSE(window.destroyed);
    window.mayClose = true;
    // Kept from before the close, because the check afterwards must ask about this very window.
    HWND was = window.Window();
    SendMessageW(was, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(was));
    EXPECT_TRUE(window.destroyed);
}

TEST(CopyAnimation, PlaysOnItsTimerUpToTheStopFrameAndStopsOnTheFirst) {
    TryWindow window;
    forms::win32::Win32Application application;
    HWND animation = window.PartWindow("Animate1");
    namespace clip = forms::win32::copy_animation;
    // With 3 as the stop frame, the frames shown are 0, 1, 2, 3 and then 0 again.
    clip::SetStopFrame(animation, 3);
    EXPECT_FALSE(clip::Playing(animation));
    clip::Play(animation, true);
    EXPECT_TRUE(clip::Playing(animation));
    // It comes round to its first frame again after the stop frame.
    bool beyond = false;
    int highest = 0;
    // Looks at the frame between rounds of messages and ends on frame 0 once 3 has been seen; the
    // 0 at the start does not count, as highest is still 0. A frame 4 would set beyond and make
    // highest 4, so the wait would run into its time limit.
    ASSERT_TRUE(PumpUntil(application, [&] {
        const int frame = clip::Frame(animation);
        beyond = beyond || frame > 3;
        if (frame > highest) highest = frame;
        return highest == 3 && frame == 0;
    }));
    EXPECT_FALSE(beyond);
    clip::Play(animation, false);
    EXPECT_FALSE(clip::Playing(animation));
    // Stopping goes back to the first frame, whichever one was showing.
    EXPECT_EQ(clip::Frame(animation), 0);
}

}  // namespace
