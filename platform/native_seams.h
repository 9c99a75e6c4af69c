// What the platform itself gives the seams of cursor.h and messages.h when no
// other back end is installed: nothing on Linux, the window system's own on
// Windows. Inside the platform layer only.
#pragma once

#include "platform/cursor.h"

#include <functional>

namespace platform::native {

// Shows the cursor on the screen; empty where the platform has nothing to show it with.
std::function<void(ScreenCursor)> CursorBackend();

// Handles the window messages that wait for this thread, once, and returns.
void HandleWaitingMessages();

}  // namespace platform::native
