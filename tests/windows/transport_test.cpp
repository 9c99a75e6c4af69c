// The session transport built for Windows, under Wine, against the Linux
// stand-in on loopback: what reaches the server, the replies, the goodbye, the
// time limits and the failures, with the same codes and texts as on Linux.
#include "RemoteStandin.h"

#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace rpc;

namespace {

using testing_support::RemoteStandin;

// Runs f and hands back a copy of the EKavroError it threw, so a test can check its code and texts
// afterwards; nullopt means that nothing was thrown. Exceptions of other types pass through and
// fail the test.
std::optional<EKavroError> Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKavroError& e) {
        return e;
    }
    return std::nullopt;
}

// The first call waits until the test releases its reply, however slowly a
// loaded machine runs the client.
const std::string kFirstCallDelayed = "[faults]\ncall 1 = delay 600000\n";

// Holds one session in socket_ for Open and Call to share. TearDown closes it, so a test that
// closes it itself must set socket_ back to 0, or it would be closed twice.
class Transport : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::Reset(); }
    void TearDown() override {
        if (socket_ > 0) CloseSession(socket_);
        platform::testing::Reset();
    }
    TSocket Open(RemoteStandin& s, int timeLimit = 30) {
        // When OpenSession throws, socket_ keeps its old value and TearDown has no new session to
        // close.
        socket_ = OpenSession(false, "127.0.0.1", s.port(), timeLimit);
        return socket_;
    }
    // Sends a request without parameters on the fixture's session. A given first receives the text
    // the server puts ahead of its reply, as in the "Server going down at noon" case.
    std::string Call(const char* procedure, int timeLimit = 30, std::string* first = nullptr) {
        return SendRequest(socket_, procedure, "0", timeLimit, nullptr, first);
    }
    TSocket socket_ = 0;
};

TEST_F(Transport, HandshakeRequestAndGoodbyeReachTheServerAsSent) {
    RemoteStandin s;
    Open(s);
    TParams params;
    params.Item(0).SetKind(pkLiteral);
    params.Item(0).SetValue("ABC");
    EXPECT_EQ(SendRequest(socket_, "NQM IM HERE", "1.106", 30, &params), "1");
    const std::string request = "{NQM}" + BuildRequest("NQM IM HERE", "1.106", &params);
    CloseSession(socket_);
    socket_ = 0;
    // The goodbye travels on its own time; without this wait the messages could be read before it
    // has arrived.
    ASSERT_TRUE(s.AwaitLog("#BYE#"));

    auto got = s.ReceivedMessages();
    ASSERT_EQ(got.size(), 3u);
    const std::string text = "TCPconnect^127.0.0.1^";
    EXPECT_EQ(got[0].substr(0, 5), "{NQM}");
    // The byte 05 is the length of "1.124". The two literals are kept apart because a hex escape
    // takes in every hex digit after it: "\x051" would be one character.
    EXPECT_EQ(got[0].substr(10, 7), std::string("|\x05") + "1.124");
    EXPECT_EQ(got[0].substr(22, text.size()), text);
    // Each five-digit number counts all that follows it: the one at 5 counts from character 10,
    // the one at 17 from character 22. In the goodbye below, 00005 is the length of "#BYE#" and
    // 00010 that of "00005#BYE#".
    EXPECT_EQ(std::stoi(got[0].substr(5, 5)), static_cast<int>(got[0].size()) - 10);
    EXPECT_EQ(std::stoi(got[0].substr(17, 5)), static_cast<int>(got[0].size()) - 22);
    EXPECT_EQ(got[1], request);
    EXPECT_EQ(got[2], "{NQM}0001000005#BYE#");
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
}

TEST_F(Transport, RepliesAndServerErrorsComeBackAsOnLinux) {
    RemoteStandin s("[faults]\ncall 1 = segment Server going down at noon\ncall 2 = error Bad call\n"
                    "call 3 = reply a|b||c\n");
    Open(s);
    std::string first;
    EXPECT_EQ(Call("NQM IM HERE", 30, &first), "1");
    EXPECT_EQ(first, "Server going down at noon");
    auto e = Failure([&] { Call("NQM IM HERE"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 20002);
    EXPECT_EQ(e->ActionText(), "Bad call");
    EXPECT_EQ(e->ErrorText(), "M Error - Use ^QTRAP");
    // Each bar in the script arrives as a line break, and the empty piece between two bars stays
    // as an empty line.
    EXPECT_EQ(Call("NQM IM HERE"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(Call("NQM GET KAVRO INFO"), "180");  // still in step
}

TEST_F(Transport, ACallPastItsTimeLimitIsCutOffAndItsLateReplyDrained) {
    RemoteStandin s(kFirstCallDelayed);
    Open(s);
    // A limit of 0 cuts the call off at once, with 10004 (WSAEINTR). The request has gone out by
    // then, so the session still owes a reply, which must be read before another call can be
    // answered.
    auto e = Failure([&] { Call("NQM IM HERE", 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 10004);
    // A reply still owed that does not come within the next call's limit is a lost connection.
    auto second = Failure([&] { Call("NQM IM HERE", 0); });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ActionText(), "connection lost");
    EXPECT_EQ(second->ErrorCode(), 10060);
    s.ReleaseDelayedReplies();
    // Reads and drops the late "NQM IM HERE" reply first, then sends; "180" shows that the answer
    // belongs to this call.
    EXPECT_EQ(Call("NQM GET KAVRO INFO", 5), "180");
    // The handshake, the first call and the last one; the second call failed while waiting for the
    // owed reply, before it was sent.
    EXPECT_EQ(s.ReceivedMessages().size(), 3u);  // nothing sent behind the late reply's back
}

TEST_F(Transport, TwoSessionsSideBySideEachSayGoodbyeAndKeepTheirOwnLimit) {
    // Both orders are tried, since closing either session must leave the other its connection and
    // its time limit.
    for (bool firstClosedFirst : {true, false}) {
        SCOPED_TRACE(firstClosedFirst ? "first closed first" : "second closed first");
        RemoteStandin a(kFirstCallDelayed);
        RemoteStandin b(kFirstCallDelayed);
        // Kept out of socket_, so this test closes both sessions itself.
        const TSocket first = OpenSession(false, "127.0.0.1", a.port(), 30);
        const TSocket second = OpenSession(false, "127.0.0.1", b.port(), 30);
        CloseSession(firstClosedFirst ? first : second);
        EXPECT_TRUE((firstClosedFirst ? a : b).AwaitLog("#BYE#"));
        const TSocket open = firstClosedFirst ? second : first;
        RemoteStandin& server = firstClosedFirst ? b : a;
        auto e = Failure([&] { SendRequest(open, "NQM IM HERE", "0", 0, nullptr); });
        // With no failure the code counts as 0, so the check reports it instead of reading an
        // empty optional.
        EXPECT_EQ(e ? e->ErrorCode() : 0, 10004) << "the call was not cut off";
        server.ReleaseDelayedReplies();
        EXPECT_EQ(SendRequest(open, "NQM GET KAVRO INFO", "0", 5, nullptr), "180");
        CloseSession(open);
        EXPECT_TRUE(server.AwaitLog("#BYE#"));
    }
}

TEST_F(Transport, AServerThatGoesAwayIsALostConnection) {
    // The server drops the connection in place of a reply, or after a part of one; the caller sees
    // the same error for both.
    for (const char* fault : {"close", "partial"}) {
        SCOPED_TRACE(fault);
        RemoteStandin s(std::string("[faults]\ncall 1 = ") + fault + "\n");
        Open(s);
        auto e = Failure([&] { Call("QLN SIGNON SETUP"); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), "connection lost");
        EXPECT_EQ(e->ErrorText(), "0");
        CloseSession(socket_);
        socket_ = 0;
    }
}

TEST_F(Transport, TheHandshakeAndTheCallBackFailAsOnLinux) {
    {
        RemoteStandin s("[faults]\nhandshake = (connection lost)\n");
        const TSocket h = OpenSession(false, "127.0.0.1", s.port(), 30);
        // This handshake reply does not throw. OpenSession returns the unusable socket, and the
        // failure shows at the first call, as 10038 (WSAENOTSOCK) from "send".
        EXPECT_EQ(h, platform::net::kUnusableSocket);
        auto e = Failure([&] { SendRequest(h, "NQM IM HERE", "0", 30, nullptr); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), "send");
        EXPECT_EQ(e->ErrorCode(), 10038);
        CloseSession(h);  // no session: nothing is sent
        // The handshake alone; neither the failed call nor the close reached the server.
        EXPECT_EQ(s.ReceivedMessages().size(), 1u);
    }
    {
        RemoteStandin s("[faults]\nhandshake = busy\n");
        auto e = Failure([&] { Open(s); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), "NetCall");
        EXPECT_EQ(e->ErrorCode(), 20002);
    }
    {
        RemoteStandin s("[faults]\ncall_back = never\n");
        // The server never calls back, so the wait in "accept" ends after the limit of 1 with
        // 10060 (WSAETIMEDOUT).
        auto e = Failure([&] { Open(s, 1); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), "accept");
        EXPECT_EQ(e->ErrorCode(), 10060);
        socket_ = 0;
    }
    {
        RemoteStandin s("[faults]\ncall_back = impostor\n");
        Open(s);
        EXPECT_EQ(Call("NQM IM HERE"), "1");
        EXPECT_TRUE(s.AwaitLog("called back first from 127.0.0.2"));
    }
}

TEST_F(Transport, RefusedConnectReads10061) {
    // Finds a port where nothing listens: binding to port 0 lets the system pick a free one, which
    // is read and then given up again before the connect.
    const auto probe = platform::net::CreateStreamSocket();
    ASSERT_TRUE(platform::net::Bind(probe, {platform::net::kLoopback, 0}));
    const int port = platform::net::LocalEndpoint(probe)->port;
    platform::net::CloseSocket(probe);
    auto e = Failure([&] { OpenSession(false, "127.0.0.1", port, 30); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 10061);
    EXPECT_EQ(std::string(e->what()), "Error encountered.\nFunction was: connect\nError was: WSAECONNREFUSED");
}

}  // namespace
