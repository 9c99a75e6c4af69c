// The platform's timer component: fires OnTimer on the window thread every
// Interval milliseconds while Enabled. As on the platform, a new timer is enabled
// with an interval of 1000; it runs only with an interval above 0 and a handler.
// An exception the handler lets out goes to the general error handling.
//
// What counts the time is a seam. A program with a Qt event loop installs the Qt
// side (platform/qt/QtCoreSeams.h); without one, a timer is due once its interval
// has passed and fires when the thread handles its messages
// (platform::ProcessMessages, platform/messages.h).
#pragma once

#include "platform/component.h"

#include <functional>
#include <memory>

namespace platform {

// One running count: Start (again) counts `milliseconds` afresh and calls the
// tick each time they have passed, on the thread that started it, until Stop.
class TimerTicks {
public:
    virtual ~TimerTicks() = default;
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// Makes the counts of timers created from now on; empty: the plain ones.
using TimerTicksFactory = std::function<std::unique_ptr<TimerTicks>(std::function<void()> tick)>;
void SetTimerTicksFactory(TimerTicksFactory factory);

// The plain counts: fires every plain timer that is due, on this thread. A timer
// freed or stopped by a handler that runs before it does not fire.
void FirePlainTimers();

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    std::string_view ClassName() const override { return "TTimer"; }
    bool InheritsFrom(std::string_view className) const override {
        return className == "TTimer" || TComponent::InheritsFrom(className);
    }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    void SetOnTimer(std::function<void()> handler);

    // Whether it is counting now (enabled, interval above 0, handler set).
    bool Running() const { return ticks_->Active(); }

private:
    void Update();
    void Tick();

    std::unique_ptr<TimerTicks> ticks_;
    std::function<void()> onTimer_;
    bool enabled_ = true;
    int interval_ = 1000;
};

}  // namespace platform
