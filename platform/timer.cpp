#include "platform/timer.h"

#include "platform/guarded.h"

namespace platform {

TTimer::TTimer(QObject* owner) : QObject(owner) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A copy, so the handler may replace itself while it runs.
        if (auto handler = onTimer_) RunGuarded(handler);
    });
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Update();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
    onTimer_ = std::move(handler);
    Update();
}

void TTimer::Update() {
    // Any change starts the count afresh, as on the platform.
    timer_.stop();
    if (enabled_ && interval_ > 0 && onTimer_) timer_.start(interval_);
}

}  // namespace platform
