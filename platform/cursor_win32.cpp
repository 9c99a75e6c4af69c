#include "platform/native_seams.h"

#include <windows.h>

namespace platform::native {

// The system's arrow (IDC_ARROW) and hourglass (IDC_WAIT), on the thread's windows.
std::function<void(ScreenCursor)> CursorBackend() {
    return [](ScreenCursor cursor) {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor == ScreenCursor::HourGlass ? 32514 : 32512)));
    };
}

}  // namespace platform::native
