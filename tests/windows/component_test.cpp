// The client component built for Windows, under Wine, against the Linux
// stand-in: sessions shared and closed by the last to leave, the sign-on from a
// codes file, and the keep-alive timer firing as the window thread handles its
// messages.
#include "RemoteStandin.h"
#include "SignOnCall.h"

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>

using namespace rpc;

namespace {

using testing_support::RemoteStandin;

std::string Users(int timeout = 180) {
    return "[server]\ntimeout = " + std::to_string(timeout) +
           "\n[user PHARMACIST,ONE]\naccess = PHARM1\nverify = PHARM1PASS!\nmay_upload = yes\n";
}

class Component : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        UseCodes("PHARM1", "PHARM1PASS!");
    }
    void TearDown() override {
        // The interface is withdrawn here because signon_ is destroyed only after TearDown, and
        // the client must not keep a pointer to it. The count is an EXPECT, so a session left open
        // fails the test and Reset still runs.
        SetSignonInterface(nullptr);
        EXPECT_EQ(ConnectionCount(), 0);
        platform::testing::Reset();
    }
    static std::unique_ptr<TRPCKavro> ComponentFor(RemoteStandin& s, const char* server = "localhost") {
        auto c = std::make_unique<TRPCKavro>();
        c->SetServer(server);
        c->SetListenerPort(s.port());
        return c;
    }
    // The sign-on step answered with these codes, as kavro-call answers it.
    void UseCodes(const std::string& access, const std::string& verify) {
        // emplace destroys the old sign-on and builds the new one in the same storage, so the
        // pointer is withdrawn first and given again afterwards. Each call also yields a fresh
        // object with its one try unused.
        SetSignonInterface(nullptr);
        signon_.emplace(SignonCodes{access, verify}, std::nullopt, messages_);
        SetSignonInterface(&*signon_);
    }
    // Declared before signon_, which is built with it, and so destroyed after it.
    std::ostringstream messages_;

private:
    std::optional<CodeFileSignon> signon_;
};

TEST_F(Component, TwoComponentsShareOneSessionAndTheLastToLeaveClosesIt) {
    for (bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst ? "first leaves first" : "second leaves first");
        UseCodes("PHARM1", "PHARM1PASS!");  // the codes file's one try is each session's
        RemoteStandin s(Users());
        auto first = ComponentFor(s);
        // The spelling differs in case from the first component's "localhost", and the two must
        // still be matched to one session.
        auto second = ComponentFor(s, "LocalHost");
        first->SetConnected(true);
        second->SetConnected(true);
        EXPECT_NE(first->Socket(), 0);
        EXPECT_EQ(second->Socket(), first->Socket());
        EXPECT_EQ(s.SessionsServed(), 1);
        // The count is of connected components, not of sessions: two here, over the single session
        // served.
        EXPECT_EQ(ConnectionCount(), 2);

        TRPCKavro& leaver = firstLeavesFirst ? *first : *second;
        TRPCKavro& stayer = firstLeavesFirst ? *second : *first;
        leaver.SetConnected(false);
        EXPECT_EQ(leaver.Socket(), 0);
        // A call answered after the other has left shows that the session is still open. Only
        // after this round trip is the log checked for a goodbye sent too early.
        stayer.SetRemoteProcedure("NQM IM HERE");
        EXPECT_EQ(stayer.RunProcedureToText(), "1");
        EXPECT_EQ(s.CountLog("#BYE#"), 0);
        stayer.SetConnected(false);
        EXPECT_TRUE(s.AwaitLog("#BYE#"));
        EXPECT_EQ(ConnectionCount(), 0);
    }
}

TEST_F(Component, ASignOnNotCompletedClosesTheSessionAndListsNothing) {
    RemoteStandin s(Users());
    UseCodes("PHARM1", "WRONGPASS!");
    auto c = ComponentFor(s);
    try {
        c->SetConnected(true);
        // Records the failure without leaving the test, so the checks on the component's state
        // below run either way.
        ADD_FAILURE() << "the connect went on";
    } catch (const EKavroError& e) {
        EXPECT_EQ(std::string(e.what()), "Error encountered.\nFunction was: \nError was: Sign-on was not completed.");
    }
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(c->Socket(), 0);
    EXPECT_FALSE(c->KeepAliveTimer().Enabled());
    EXPECT_TRUE(s.AwaitLog("#BYE#"));
    EXPECT_NE(messages_.str().find("Sign-on not accepted"), std::string::npos);
}

TEST_F(Component, TheServersTimeOutPacesTheKeepAlive) {
    struct Case {
        int timeout;
        int interval;
    } cases[] = {{180, 81000}, {15, 6750}, {14, 12345}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.timeout);
        UseCodes("PHARM1", "PHARM1PASS!");
        RemoteStandin s(Users(k.timeout));
        auto c = ComponentFor(s);
        c->KeepAliveTimer().SetInterval(12345);  // so that "unchanged" shows
        c->SetConnected(true);
        EXPECT_TRUE(c->KeepAliveTimer().Enabled());
        EXPECT_EQ(c->KeepAliveTimer().Interval(), k.interval);
        c->SetConnected(false);
    }
}

TEST_F(Component, TheKeepAliveCallsWhenTheWindowThreadHandlesItsMessages) {
    RemoteStandin s(Users());
    auto c = ComponentFor(s);
    c->SetConnected(true);
    c->SetRemoteProcedure("QLN SIGNON SETUP");
    // Calls already logged by now are taken as the base, so only those made after the interval is
    // shortened count towards the two awaited.
    const int before = s.CountLog("\"NQM IM HERE\"");
    c->KeepAliveTimer().SetInterval(20);
    // The loop ends once two calls are seen; the limit only turns a timer that never fires into a
    // failure instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int now = before;
    while (now < before + 2 && std::chrono::steady_clock::now() < limit) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        // Timer messages are handled here, on the thread that connected. The wait before it lasts
        // at most 20 ms, so the limit is looked at again even when no message comes.
        platform::ProcessMessages();
        now = s.CountLog("\"NQM IM HERE\"");
    }
    EXPECT_GE(now, before + 2);
    EXPECT_EQ(c->RemoteProcedure(), "QLN SIGNON SETUP");  // the caller's call state is left alone
    c->SetConnected(false);
}

}  // namespace
