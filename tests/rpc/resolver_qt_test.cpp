// The resolver's look-up on Qt: what QHostInfo's answers become, and the
// platform's own look-up on names that never leave the machine.
#include "platform/cursor.h"
#include "rpc/RpcNet.h"
#include "rpc/qt/HostLookup_qt.h"
#include "ScriptedLookup.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace rpc;

namespace {

// Until the messages posted so far have been handled: a marker posted after them
// has come through.
void HandlePosted() {
    bool through = false;
    QTimer::singleShot(0, [&] { through = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return through; }));
}

TEST(QtHostLookupTest, AnAnswerKeepsItsOrderAndFamiliesAndAFailureHasNone) {
    QHostInfo found;
    found.setAddresses({QHostAddress("::1"), QHostAddress("10.9.8.7")});
    EXPECT_EQ(FromQt(found), (HostAnswer{{false, "::1"}, {true, "10.9.8.7"}}));

    QHostInfo failed;
    failed.setAddresses({QHostAddress("10.9.8.7")});
    failed.setError(QHostInfo::HostNotFound);
    EXPECT_TRUE(FromQt(failed).empty());
}

TEST(QtHostLookupTest, AnAbandonedLookUpsAnswerIsNotHandedOn) {
    testing_support::ScriptedLookup scripted;
    scripted.Answer("slow.example", {"10.0.0.5"});
    scripted.Hold("slow.example");
    std::optional<HostAnswer> answered;
    {
        QtHostLookup lookup;
        ASSERT_TRUE(lookup.Start("slow.example", [&](const HostAnswer& a) { answered = a; }));
        lookup.Cancel();
        ASSERT_TRUE(scripted.Release("slow.example"));
        HandlePosted();
        EXPECT_FALSE(answered);

        // The next look-up is answered, also after the one before it is gone.
        scripted.Hold("next.example");
        ASSERT_TRUE(lookup.Start("next.example", [&](const HostAnswer& a) { answered = a; }));
        ASSERT_TRUE(scripted.Release("next.example"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }));
        EXPECT_TRUE(answered->empty());

        answered.reset();
        ASSERT_TRUE(lookup.Start("slow.example", [&](const HostAnswer& a) { answered = a; }));
    }
    // Its look-up destroyed, the answer finds nobody.
    ASSERT_TRUE(scripted.Release("slow.example"));
    HandlePosted();
    EXPECT_FALSE(answered);
}

// The platform's own look-up, on names that never leave the machine.
TEST(PlatformResolverTest, LocalhostResolvesAndAnInvalidNameIsUnknown) {
    QtHostLookup lookup;
    const int slot = OpenResolverSlot(lookup);
    std::string result;
    EXPECT_EQ(ResolveHostAddress(slot, "localhost", result), 0);
    EXPECT_EQ(result, "127.0.0.1");
    // The reserved top-level domain "invalid" never resolves.
    EXPECT_EQ(ResolveHostAddress(slot, "no-such-server.invalid", result), 0);
    EXPECT_EQ(result, "Unknown!");
    CloseResolverSlot(slot);
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
}

}  // namespace
