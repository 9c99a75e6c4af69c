/*
 * Installs two callbacks: a factory that wraps each tick function in its own QTimer, and a pump
 * that processes pending Qt events.
 */
#include "platform/qt/QtCoreSeams.h"

#include "platform/messages.h"
#include "platform/timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <utility>

namespace platform::qt {

namespace {

class QtTicks final : public TimerTicks {
public:
    explicit QtTicks(std::function<void()> tick) {
        // The connection needs no context object: it ends when timer_ is destroyed together with
        // this QtTicks.
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
    }
    void Start(int milliseconds) override { timer_.start(milliseconds); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

void InstallCoreSeams() {
    SetTimerTicksFactory([](std::function<void()> tick) -> std::unique_ptr<TimerTicks> {
        return std::make_unique<QtTicks>(std::move(tick));
    });
    SetMessagePump([] {
        // Before the application object exists, or once it is gone, pumping does nothing.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    });
}

void RemoveCoreSeams() {
    SetTimerTicksFactory({});
    SetMessagePump({});
}

}  // namespace platform::qt
