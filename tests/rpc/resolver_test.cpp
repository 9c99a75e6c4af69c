// The host name resolver against a scripted look-up: no toolkit.
#include "FakeHostLookup.h"
#include "platform/cursor.h"
#include "rpc/RpcNet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rpc;

namespace {

using platform::ScreenCursor;
using Names = std::vector<std::string>;

// Each test gets a slot of its own on a scripted look-up of its own. ResolveHostAddress is given
// only the slot number, so the slot must stay tied to a look-up that is still alive.
class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override { slot = OpenResolverSlot(lookup); }
    // Runs before the members are destroyed, so the slot is closed while `lookup` still exists.
    // The screen cursor belongs to the whole process and would otherwise carry over into the next
    // test.
    void TearDown() override {
        CloseResolverSlot(slot);
        platform::SetScreenCursor(ScreenCursor::Default);
    }
    std::pair<int, std::string> Resolve(const std::string& name) {
        // No expected answer has this text, so a call that leaves its output alone fails the
        // comparison.
        std::string result = "left over";
        const int status = ResolveHostAddress(slot, name, result);
        return {status, result};
    }

    testing_support::FakeHostLookup lookup;
    int slot = 0;
};

TEST_F(ResolverTest, DottedAddressesComeBackAsTheyAreWithoutALookUp) {
    EXPECT_EQ(slot, 1);
    // What inet_addr reads, short and octal or hexadecimal forms included.
    for (const char* dotted : {"10.1.2.3", "10.1.2.200", "127.0.0.1", "10.1", "0x7f.1", "010.0.0.1"}) {
        SCOPED_TRACE(dotted);
        // The text comes back as written, not normalised: "10.1" stays "10.1" although inet_addr
        // reads it as 10.0.0.1.
        EXPECT_EQ(Resolve(dotted), std::make_pair(0, std::string(dotted)));
        EXPECT_EQ(platform::GetScreenCursor(), ScreenCursor::Default);
    }
    EXPECT_TRUE(lookup.Asked().empty());

    // The same slot still looks a host name up afterwards.
    lookup.Answer("server.example", {"10.9.8.7"});
    EXPECT_EQ(Resolve("server.example"), std::make_pair(0, std::string("10.9.8.7")));
    EXPECT_EQ(lookup.Asked(), Names{"server.example"});
}

TEST_F(ResolverTest, ALookUpGivesTheFirstIPv4AddressElseUnknown) {
    const struct {
        const char* name;
        Names answer;  // empty: not found
        bool refuseStart;
        const char* result;
    } cases[] = {
        {"first IPv4 wins", {"::1", "10.9.8.7", "10.9.8.8"}, false, "10.9.8.7"},
        {"IPv6 only", {"::1"}, false, "Unknown!"},
        {"not found", {}, false, "Unknown!"},
        // inet_addr cannot tell this address from its failure value.
        {"255.255.255.255", {"255.255.255.255"}, false, "255.255.255.255"},
        {"cannot start", {"10.0.0.1"}, true, "Unknown!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FakeHostLookup scripted;
        if (!c.answer.empty()) scripted.Answer(c.name, c.answer);
        if (c.refuseStart) scripted.RefuseStart();
        // The fixture's slot gives way to one on the row's own look-up and is opened again before
        // `scripted` goes out of scope, so that no open slot refers to a destroyed look-up.
        CloseResolverSlot(slot);
        slot = OpenResolverSlot(scripted);
        EXPECT_EQ(Resolve(c.name), std::make_pair(0, std::string(c.result)));
        // The name is asked for once in every row, also where the look-up refuses to start.
        EXPECT_EQ(scripted.Asked(), Names{c.name});
        EXPECT_EQ(platform::GetScreenCursor(), ScreenCursor::Default);
        CloseResolverSlot(slot);
        slot = OpenResolverSlot(lookup);
    }
}

TEST_F(ResolverTest, EmptyNameIsRefusedAndTheCursorIsPutBackAsItWas) {
    // Starting from the hourglass as well shows that the earlier cursor is restored, not simply
    // the default one.
    for (ScreenCursor before : {ScreenCursor::Default, ScreenCursor::HourGlass}) {
        platform::SetScreenCursor(before);
        EXPECT_EQ(Resolve(""), std::make_pair(-1, std::string("No Name to Resolve!")));
        EXPECT_EQ(platform::GetScreenCursor(), before);
        EXPECT_EQ(Resolve("10.1.2.3").first, 0);
        EXPECT_EQ(platform::GetScreenCursor(), before);
    }
    EXPECT_TRUE(lookup.Asked().empty());
}

TEST_F(ResolverTest, SecondCallWhileALookUpWaitsIsRefusedAndTheFirstCompletes) {
    lookup.Answer("slow.example", {"10.0.0.5"});
    lookup.Answer("other.example", {"10.0.0.6"});
    // Hold and Post must come before Resolve, which does not return until its look-up is over. The
    // posted function runs inside that wait, makes the second call and only then lets the first
    // answer through.
    lookup.Hold("slow.example");
    std::pair<int, std::string> inner;
    ScreenCursor whileWaiting = ScreenCursor::Default;
    // Handled by the wait of the first call.
    lookup.Post([&] {
        whileWaiting = platform::GetScreenCursor();
        inner = Resolve("other.example");
        EXPECT_TRUE(lookup.Release("slow.example"));
    });

    EXPECT_EQ(Resolve("slow.example"), std::make_pair(0, std::string("10.0.0.5")));
    EXPECT_EQ(inner, std::make_pair(-1, std::string("Call in Progress")));
    EXPECT_EQ(lookup.Asked(), Names{"slow.example"});
    EXPECT_EQ(whileWaiting, ScreenCursor::HourGlass);
    EXPECT_EQ(platform::GetScreenCursor(), ScreenCursor::Default);

    // Idle again: the next name gets its own look-up.
    EXPECT_EQ(Resolve("other.example"), std::make_pair(0, std::string("10.0.0.6")));
}

TEST_F(ResolverTest, ClosingTheSlotEndsAWaitingLookUpAndItsLateAnswerChangesNothing) {
    lookup.Answer("slow.example", {"10.0.0.5"});
    lookup.Hold("slow.example");
    lookup.Post([&] { CloseResolverSlot(slot); });
    // A look-up ended by the close still counts as a completed call: status 0 with "Unknown!", not
    // -1.
    EXPECT_EQ(Resolve("slow.example"), std::make_pair(0, std::string("Unknown!")));
    EXPECT_EQ(lookup.Cancelled(), 1);

    // A closed slot looks nothing up.
    EXPECT_EQ(Resolve("other.example"), std::make_pair(0, std::string("Unknown!")));
    EXPECT_EQ(lookup.Asked(), Names{"slow.example"});

    slot = OpenResolverSlot(lookup);
    lookup.Answer("next.example", {"10.0.0.7"});
    lookup.Hold("next.example");
    // The abandoned look-up's answer arrives while the next one waits.
    lookup.Post([&] {
        EXPECT_TRUE(lookup.Release("slow.example"));
        lookup.Post([&] { EXPECT_TRUE(lookup.Release("next.example")); });
    });
    EXPECT_EQ(Resolve("next.example"), std::make_pair(0, std::string("10.0.0.7")));
}

}  // namespace
