// The screen cursor: the default arrow or the hourglass shown while a network
// operation runs. One value for the whole program, as on the platform's screen
// object, so nested operations cannot leave it stuck: each scope puts back what it
// found, and error reporting sets the default outright.
//
// Plain code sets it here; the window layer installs the backend that shows it.
// Without one, Windows shows the system's own cursors; on Linux the cursor is
// only remembered (command-line tools, core tests).
#pragma once

#include <functional>

namespace platform {

enum class ScreenCursor { Default, HourGlass };

void SetScreenCursor(ScreenCursor cursor);
ScreenCursor GetScreenCursor();

// Called whenever the cursor changes; the window layer shows it. Pass an empty
// function to put back the platform's own.
void SetCursorBackend(std::function<void(ScreenCursor)> backend);

// Shows the hourglass for a scope and puts back the cursor it found, on every path.
class HourglassScope {
public:
    HourglassScope() : saved_(GetScreenCursor()) { SetScreenCursor(ScreenCursor::HourGlass); }
    ~HourglassScope() { SetScreenCursor(saved_); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;

private:
    ScreenCursor saved_;
};

}  // namespace platform
