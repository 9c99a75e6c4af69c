#include "platform/native_seams.h"

#include <windows.h>

namespace platform::native {

void HandleWaitingMessages() {
    // Only those waiting now: one posted while they are handled waits for the
    // next call, so that a window that keeps posting cannot hold the caller here.
    MSG message;
    for (int left = 64; left > 0 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); --left) {
        if (message.message == WM_QUIT) {
            // Left for the program's own loop, which ends on it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace platform::native
