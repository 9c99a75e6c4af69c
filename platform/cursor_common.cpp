#include "platform/cursor.h"

#include <utility>

namespace platform {
namespace {
ScreenCursor current = ScreenCursor::Default;
std::function<void(ScreenCursor)>& backend() {
    static std::function<void(ScreenCursor)> b;
    return b;
}
}  // namespace

void SetScreenCursor(ScreenCursor cursor) {
    if (cursor == current) return;
    current = cursor;
    if (backend()) backend()(cursor);
}

ScreenCursor GetScreenCursor() { return current; }

void SetCursorBackend(std::function<void(ScreenCursor)> b) { backend() = std::move(b); }

}  // namespace platform
