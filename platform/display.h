// Whether a person can see the windows a program opens. Every program asks here,
// so a platform that draws nowhere (Qt's offscreen and minimal platforms) counts
// the same everywhere: a box shown there would wait for a click that never comes.
#pragma once

#include <string>

namespace platform {

enum class DisplayKind {
    None,     // no display at all: no DISPLAY or WAYLAND_DISPLAY, no Qt platform chosen
    Unseen,   // a Qt platform that draws nowhere (offscreen, minimal)
    Seen,     // a desktop a person looks at
};

DisplayKind CurrentDisplay();

// For a message to site staff: why no window can be seen, e.g. "DISPLAY is not set"
// or "QT_QPA_PLATFORM is offscreen". Empty when a display is seen.
std::string WhyNoDisplay();

}  // namespace platform
