#include "platform/timer.h"

#include "platform/guarded.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The plain counts that run, by a number of their own so that one freed while
// others fire is simply not found. Each fires on the thread that started it.
struct Running {
    Clock::time_point due;
    Clock::duration interval;
    std::thread::id thread;
    std::function<void()> tick;
};

struct PlainRegistry {
    std::mutex lock;
    std::map<std::uint64_t, Running> running;
    std::uint64_t last = 0;
};

PlainRegistry& Registry() {
    static PlainRegistry registry;
    return registry;
}

class PlainTicks final : public TimerTicks {
public:
    explicit PlainTicks(std::function<void()> tick) : tick_(std::move(tick)) {}
    ~PlainTicks() override { Stop(); }

    void Start(int milliseconds) override {
        PlainRegistry& r = Registry();
        const std::scoped_lock hold(r.lock);
        if (id_ != 0) r.running.erase(id_);
        id_ = ++r.last;
        const auto interval = std::chrono::milliseconds(milliseconds);
        r.running.emplace(id_, Running{Clock::now() + interval, interval, std::this_thread::get_id(), tick_});
    }

    void Stop() override {
        if (id_ == 0) return;
        PlainRegistry& r = Registry();
        const std::scoped_lock hold(r.lock);
        r.running.erase(id_);
        id_ = 0;
    }

    bool Active() const override { return id_ != 0; }

private:
    std::function<void()> tick_;
    std::uint64_t id_ = 0;
};

std::mutex factoryLock;
TimerTicksFactory& Factory() {
    static TimerTicksFactory factory;
    return factory;
}

std::unique_ptr<TimerTicks> NewTicks(std::function<void()> tick) {
    TimerTicksFactory factory;
    {
        const std::scoped_lock hold(factoryLock);
        factory = Factory();
    }
    if (factory) return factory(std::move(tick));
    return std::make_unique<PlainTicks>(std::move(tick));
}

}  // namespace

void SetTimerTicksFactory(TimerTicksFactory factory) {
    const std::scoped_lock hold(factoryLock);
    Factory() = std::move(factory);
}

void FirePlainTimers() {
    PlainRegistry& r = Registry();
    const auto thread = std::this_thread::get_id();
    std::vector<std::uint64_t> due;
    {
        const std::scoped_lock hold(r.lock);
        const auto now = Clock::now();
        for (const auto& [id, running] : r.running) {
            if (running.thread == thread && running.due <= now) due.push_back(id);
        }
    }
    for (std::uint64_t id : due) {
        std::function<void()> tick;
        {
            // Looked up again: a handler that ran before may have stopped it.
            const std::scoped_lock hold(r.lock);
            const auto it = r.running.find(id);
            if (it == r.running.end()) continue;
            it->second.due = Clock::now() + it->second.interval;
            tick = it->second.tick;
        }
        tick();
    }
}

TTimer::TTimer(TComponent* owner) : TComponent(owner), ticks_(NewTicks([this] { Tick(); })) {}

TTimer::~TTimer() { ticks_->Stop(); }

void TTimer::Tick() {
    // A copy, so the handler may replace itself, or free the timer, while it runs.
    if (auto handler = onTimer_) RunGuarded(handler);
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
    ticks_->Stop();
    if (enabled_ && interval_ > 0 && onTimer_) ticks_->Start(interval_);
}

}  // namespace platform
