/*
 * Tells from environment variables alone whether windows can be seen, without connecting to a
 * display; WhyNoDisplay words the result of CurrentDisplay.
 */
#include "platform/display.h"

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// An unset variable and an empty one both come back empty, so callers need no null check.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// The platform's name without its options ("offscreen:fontengine=...").
std::string_view QtPlatform() {
    std::string_view p = Env("QT_QPA_PLATFORM");
    return p.substr(0, p.find(':'));
}

}  // namespace

DisplayKind CurrentDisplay() {
    const std::string_view p = QtPlatform();
    // A named Qt platform decides before DISPLAY is looked at: "offscreen:fontengine=x" is cut to
    // "offscreen" and gives Unseen even on a desktop.
    if (!p.empty()) return (p == "offscreen" || p == "minimal") ? DisplayKind::Unseen : DisplayKind::Seen;
    return (!Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty()) ? DisplayKind::Seen : DisplayKind::None;
}

std::string WhyNoDisplay() {
    switch (CurrentDisplay()) {
    case DisplayKind::None: return "DISPLAY is not set";
    case DisplayKind::Unseen: return "QT_QPA_PLATFORM is " + std::string(QtPlatform());
    case DisplayKind::Seen: break;
    }
    return {};
}

}  // namespace platform
