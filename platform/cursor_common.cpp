/*
 * Remembers one cursor for the program and passes changes to the backend, which starts as the
 * platform's own on first use.
 */
#include "platform/cursor.h"

#include "platform/native_seams.h"

#include <utility>

namespace platform {
namespace {
ScreenCursor current = ScreenCursor::Default;
std::function<void(ScreenCursor)>& backend() {
    static std::function<void(ScreenCursor)> b = native::CursorBackend();
    return b;
}
}  // namespace

void SetScreenCursor(ScreenCursor cursor) {
    // Setting the cursor already remembered does not call the backend, so nested hourglass scopes
    // cause no repeated calls.
    if (cursor == current) return;
    current = cursor;
    if (backend()) backend()(cursor);
}

ScreenCursor GetScreenCursor() { return current; }

// Empty puts back the platform's own (none on Linux).
void SetCursorBackend(std::function<void(ScreenCursor)> b) { backend() = b ? std::move(b) : native::CursorBackend(); }

}  // namespace platform
