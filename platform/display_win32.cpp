// On Windows a person sees the program's windows when its window station is the
// interactive one and a window can be made on its desktop: a service, or a job
// started without a desktop (or Wine without a display), has none.
#include "platform/display.h"

#include <windows.h>

namespace platform {

DisplayKind CurrentDisplay() {
    USEROBJECTFLAGS flags{};
    HWINSTA station = GetProcessWindowStation();
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return DisplayKind::None;
    if (!(flags.dwFlags & WSF_VISIBLE)) return DisplayKind::None;
    HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe) return DisplayKind::None;
    DestroyWindow(probe);
    return DisplayKind::Seen;
}

std::string WhyNoDisplay() {
    return CurrentDisplay() == DisplayKind::Seen ? std::string() : "this program runs without a visible desktop";
}

}  // namespace platform
