// A desktop of a test's own, for what a person does at a real window: Xvfb on a
// free display with openbox as the window manager, programs started on it, keys
// that go in through the X server (xdotool) and what the screen shows (xwininfo,
// ImageMagick's import). Everything waits for what it needs, within a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Asks `condition` again and again until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

class Desktop {
public:
    // Starts the X server and the window manager; Why() says what failed when
    // Ready() is false. DISPLAY names this desktop while the object lives.
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Ready() const { return why_.empty(); }
    const std::string& Why() const { return why_; }
    const std::string& Display() const { return display_; }

    // Key presses as xdotool names them ("alt+f", "F10", "Return"), one after another,
    // to whichever window has the keyboard.
    void Keys(const std::vector<std::string>& keys);
    void Type(const std::string& text);

    // The windows of process `pid` that are shown, and of any process one whose
    // caption is exactly `caption`.
    std::vector<std::string> ShownWindows(pid_t pid);
    std::optional<std::string> ShownWindow(const std::string& caption);
    std::string Caption(const std::string& window);
    // Shown windows of `pid` that the window manager does not frame: open menus.
    std::vector<std::string> OpenMenus(pid_t pid);
    // Left edge on the screen.
    int Left(const std::string& window);
    // Gives `window` the keyboard, as a click on it would, and waits until it has it.
    bool Activate(const std::string& window);
    // The pixels of a part of `window` (x, y, width, height in its own
    // coordinates), raw, for comparing; empty when they could not be read.
    std::string Pixels(const std::string& window, int x, int y, int width, int height);
    // A picture of the whole screen.
    bool Screenshot(const std::string& file);

private:
    std::string Run(const std::vector<std::string>& args, int* status = nullptr);

    std::string why_;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

// A program running on the desktop beside the test, with the test's environment
// (and DISPLAY) where `set` does not replace it; ended by the destructor if it is
// still running.
class ProgramOnDesktop {
public:
    ProgramOnDesktop(const std::string& program, const std::vector<std::string>& set = {});
    ~ProgramOnDesktop();
    ProgramOnDesktop(const ProgramOnDesktop&) = delete;
    ProgramOnDesktop& operator=(const ProgramOnDesktop&) = delete;

    pid_t pid() const { return pid_; }
    // Its exit status once it has ended by itself within `limit`.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit);
    bool Running();
    // What it wrote to standard error so far.
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::optional<int> status_;
};

}  // namespace testing_support
