#include "platform/native_seams.h"

#include <windows.h>

namespace platform::native {

// The system's arrow (IDC_ARROW) and hourglass (IDC_WAIT), on the thread's
// windows. Loaded once: every call shows the hourglass and puts the arrow back.
std::function<void(ScreenCursor)> CursorBackend() {
    return [](ScreenCursor cursor) {
        static const HCURSOR arrow = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        static const HCURSOR hourglass = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));
        ::SetCursor(cursor == ScreenCursor::HourGlass ? hourglass : arrow);
    };
}

}  // namespace platform::native
