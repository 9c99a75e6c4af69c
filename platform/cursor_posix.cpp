#include "platform/native_seams.h"

namespace platform::native {

// Without a window layer the cursor is only remembered.
std::function<void(ScreenCursor)> CursorBackend() { return {}; }

}  // namespace platform::native
