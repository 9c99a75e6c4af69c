// The plain timer, which fires when the thread handles its messages, and the
// seam for message handling.
#include "platform/component.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using platform::TComponent;
using platform::TTimer;

// Handles this thread's messages until `done`, for a few seconds at most.
bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        platform::ProcessMessages();
        std::this_thread::yield();
    }
    return true;
}

TEST(PlainTimerTest, FiresWhenMessagesAreHandledAndOnlyWhileEnabled) {
    TComponent owner;
    auto* timer = new TTimer(&owner);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000);
    EXPECT_EQ(timer->ClassName(), "TTimer");
    EXPECT_FALSE(timer->Running());  // no handler yet

    // A disabled timer beside one that runs: once the running one has fired
    // twice, its interval has passed for both.
    TTimer still;
    int stillFired = 0;
    still.SetEnabled(false);
    still.SetInterval(1);
    still.SetOnTimer([&] { ++stillFired; });
    EXPECT_FALSE(still.Running());

    int fired = 0;
    std::thread::id firedOn;
    timer->SetInterval(1);
    timer->SetOnTimer([&] {
        ++fired;
        firedOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(timer->Running());
    ASSERT_TRUE(PumpUntil([&] { return fired >= 2; }));
    EXPECT_EQ(firedOn, std::this_thread::get_id());
    EXPECT_EQ(stillFired, 0);

    // Stopped, it fires no more however long messages are handled.
    timer->SetEnabled(false);
    EXPECT_FALSE(timer->Running());
    const int stoppedAt = fired;
    still.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return stillFired >= 2; }));
    EXPECT_EQ(fired, stoppedAt);

    for (int interval : {0, -5}) {
        still.SetInterval(interval);
        EXPECT_FALSE(still.Running()) << interval;
    }
    delete timer;  // leaves its owner and its count
    EXPECT_EQ(owner.ComponentCount(), 0);
    platform::ProcessMessages();
}

TEST(PlainTimerTest, AHandlerMayFreeTimersAndAFailingOneIsReportedWhileTheTimerGoesOn) {
    platform::testing::Reset();
    auto* first = new TTimer;
    auto* second = new TTimer;
    first->SetInterval(1);
    second->SetInterval(1);
    bool firstFired = false;
    int secondFired = 0;
    first->SetOnTimer([&] {  // started first, so it fires first in a round
        firstFired = true;
        delete second;
        delete first;
    });
    second->SetOnTimer([&] { ++secondFired; });
    // Both due before messages are handled, so both would fire in one round.
    const auto bothDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < bothDue) std::this_thread::yield();
    platform::ProcessMessages();
    EXPECT_TRUE(firstFired);
    EXPECT_EQ(secondFired, 0);

    TTimer failing;
    failing.SetInterval(1);
    int fired = 0;
    failing.SetOnTimer([&] {
        if (++fired == 1) throw std::runtime_error("tick failed");
    });
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    ASSERT_TRUE(PumpUntil([&] { return fired >= 3; }));
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text, "tick failed");
    EXPECT_EQ(secondFired, 0);
    platform::testing::Reset();
}

TEST(PlainTimerTest, ATimerFiresOnlyOnTheThreadThatStartedIt) {
    TTimer here;
    int firedHere = 0;
    here.SetInterval(1);
    here.SetOnTimer([&] { ++firedHere; });

    int firedThere = 0;
    bool thereFired = false;
    std::thread other([&] {
        TTimer there;
        there.SetInterval(1);
        there.SetOnTimer([&] { ++firedThere; });
        // This thread's messages fire its own timer, never the one started here.
        thereFired = PumpUntil([&] { return firedThere >= 2; });
    });
    other.join();
    EXPECT_TRUE(thereFired);
    EXPECT_EQ(firedHere, 0);
    ASSERT_TRUE(PumpUntil([&] { return firedHere >= 1; }));
    EXPECT_EQ(firedThere, 2);  // its timer went with its thread
}

TEST(MessagesTest, AnInstalledPumpReplacesThePlainOne) {
    int pumped = 0;
    platform::SetMessagePump([&] { ++pumped; });
    platform::ProcessMessages();
    platform::SetMessagePump({});
    platform::ProcessMessages();
    EXPECT_EQ(pumped, 1);
}

}  // namespace
