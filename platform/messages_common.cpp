/*
 * Runs the installed message pump or, when none is set, the platform's own message handling
 * followed by the plain timers that are due.
 */
#include "platform/messages.h"

#include "platform/native_seams.h"
#include "platform/timer.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex pumpLock;
std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

}  // namespace

void SetMessagePump(std::function<void()> pump) {
    const std::scoped_lock hold(pumpLock);
    Pump() = std::move(pump);
}

void ProcessMessages() {
    std::function<void()> pump;
    {
        // Copied under the lock but run outside it, so a pump may itself call SetMessagePump or
        // ProcessMessages without deadlocking.
        const std::scoped_lock hold(pumpLock);
        pump = Pump();
    }
    if (pump) {
        pump();
    } else {
        native::HandleWaitingMessages();
        FirePlainTimers();
    }
}

}  // namespace platform
