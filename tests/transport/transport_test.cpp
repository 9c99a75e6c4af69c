// The session transport against the stand-in server on loopback.
#include "rpc/WSockc.h"

#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "server/Wire.h"
#include "transport/FloodingPeer.h"
#include "support/StandinFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace rpc;

namespace {

using standin::FaultKind;
using testing_support::FaultOnCall;
using testing_support::RunningStandin;

std::optional<EKavroError> Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKavroError& e) {
        return e;
    }
    return std::nullopt;
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The stand-in's session threads close their ends a moment after the client has
// gone, in the same process: wait for the count to settle. A leak stays.
bool DescriptorsBackTo(int before) {
    for (int i = 0; i < 500 && OpenDescriptors() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return OpenDescriptors() == before;
}

// A port that was just free and has nobody listening.
int RefusingPort() {
    TSocket probe = platform::net::CreateStreamSocket();
    EXPECT_TRUE(platform::net::Bind(probe, {platform::net::kLoopback, 0}));
    const int port = platform::net::LocalEndpoint(probe)->port;
    platform::net::CloseSocket(probe);
    return port;
}

// An open session whose server delays its first call must still be timed: that
// call, with a limit of 0 (about a tenth of a second), is cut off with 10004; the
// next call drains the late reply and gets its own; the goodbye goes out.
void ExpectTimedAndClosable(TSocket session, RunningStandin& s) {
    auto e = Failure([&] { SendRequest(session, "NQM IM HERE", "0", 0, nullptr); });
    EXPECT_EQ(e ? e->ErrorCode() : 0, 10004) << "the call was not cut off";
    s.server().ReleaseDelayedReplies();
    EXPECT_EQ(SendRequest(session, "NQM GET KAVRO INFO", "0", 5, nullptr), "180");
    EXPECT_FALSE(s.logHas("#BYE#"));
    CloseSession(session);
    EXPECT_TRUE(s.logHas("#BYE#"));
}

// A delay that lasts until the test releases the reply (StandinServer::
// ReleaseDelayedReplies): a call is cut off, and its reply comes late, however
// slowly a loaded machine runs the client.
constexpr int kUntilReleased = 600000;

standin::Scenario FirstCallDelayed() {
    standin::Scenario sc;
    sc.faults = {FaultOnCall(1, FaultKind::Delay, kUntilReleased)};
    return sc;
}

// Every test starts from a closed transport, whatever the last one left.
class Transport : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::Reset(); }
    void TearDown() override {
        if (socket_ > 0) CloseSession(socket_);
        platform::testing::Reset();
    }
    TSocket Open(RunningStandin& s, int timeLimit = 30, bool debug = false) {
        socket_ = OpenSession(debug, "127.0.0.1", s.port(), timeLimit);
        return socket_;
    }
    std::string Call(const char* procedure, int timeLimit = 30, std::string* first = nullptr) {
        return SendRequest(socket_, procedure, "0", timeLimit, nullptr, first);
    }
    TSocket socket_ = 0;
};

TEST_F(Transport, HandshakeRequestAndGoodbyeReachTheServerAsSent) {
    RunningStandin s{standin::Scenario{}};
    Open(s);
    TParams params;
    params.Item(0).SetKind(pkLiteral);
    params.Item(0).SetValue("ABC");
    EXPECT_EQ(SendRequest(socket_, "NQM IM HERE", "1.106", 30, &params), "1");
    TParams again;
    again.Item(0).SetKind(pkLiteral);
    again.Item(0).SetValue("ABC");
    const std::string request = "{NQM}" + BuildRequest("NQM IM HERE", "1.106", &again);
    CloseSession(socket_);
    socket_ = 0;

    auto got = s.server().ReceivedMessages();
    ASSERT_EQ(got.size(), 3u);
    const std::string text = "TCPconnect^127.0.0.1^";
    EXPECT_EQ(got[0].substr(0, 5), "{NQM}");
    EXPECT_EQ(got[0].substr(10, 7), std::string("|\x05") + "1.124");
    EXPECT_EQ(got[0].substr(22, text.size()), text);
    // The length counts the version piece and the packed text.
    EXPECT_EQ(std::stoi(got[0].substr(5, 5)), static_cast<int>(got[0].size()) - 10);
    EXPECT_EQ(std::stoi(got[0].substr(17, 5)), static_cast<int>(got[0].size()) - 22);
    standin::Message hello = standin::ParseMessage(got[0]);
    EXPECT_EQ(hello.clientAddress, "127.0.0.1");
    EXPECT_GT(hello.clientPort, 0);
    EXPECT_FALSE(hello.clientHost.empty());
    EXPECT_EQ(got[1], request);
    EXPECT_EQ(got[2], "{NQM}0001000005#BYE#");
    EXPECT_TRUE(s.logHas("#BYE#"));
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
}

TEST_F(Transport, RepliesComeBackWhole) {
    std::string big(200000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = '\r';
    standin::ServerOptions options;
    options.cannedReplies = {{"EMPTY", ""}, {"NULS", std::string("a\0b\0", 4)}, {"BIG", big}};
    RunningStandin s{standin::Scenario{}, options};
    Open(s);
    EXPECT_EQ(Call("EMPTY"), "");
    EXPECT_EQ(Call("NULS"), std::string("a\0b\0", 4));
    EXPECT_EQ(Call("BIG"), big);
}

TEST_F(Transport, FirstSegmentReachesTheCaller) {
    standin::Scenario sc;
    sc.faults = {FaultOnCall(1, FaultKind::FirstSegment, 0, "Server going down at noon")};
    RunningStandin s{sc};
    Open(s);
    std::string first;
    EXPECT_EQ(Call("NQM IM HERE", 30, &first), "1");
    EXPECT_EQ(first, "Server going down at noon");
}

TEST_F(Transport, ErrorReplyRaises20002AndKeepsTheSessionInStep) {
    standin::Scenario sc;
    sc.faults = {FaultOnCall(1, FaultKind::Error, 0, "Bad call")};
    RunningStandin s{sc};
    Open(s);
    auto e = Failure([&] { Call("NQM IM HERE"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 20002);
    EXPECT_EQ(e->ActionText(), "Bad call");
    EXPECT_EQ(e->ErrorText(), "M Error - Use ^QTRAP");
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
    EXPECT_EQ(Call("NQM GET KAVRO INFO"), "180");
}

TEST_F(Transport, LateReplyIsDrainedBeforeTheNextCall) {
    standin::Scenario sc;
    sc.intro = {"the late reply"};
    sc.faults = {FaultOnCall(1, FaultKind::Delay, kUntilReleased)};
    RunningStandin s{sc};
    Open(s);
    // A limit of 0 gives the exchange about a tenth of a second.
    auto e = Failure([&] { Call("QLN INTRO MSG", 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 10004);
    EXPECT_EQ(e->ActionText(), "recv");
    EXPECT_EQ(e->ErrorText(), "WSAEINTR");
    s.server().ReleaseDelayedReplies();
    // The late reply arrives within this call's own limit and is dropped: the
    // call gets its own answer, and the next one too.
    EXPECT_EQ(Call("NQM GET KAVRO INFO", 5), "180");
    EXPECT_EQ(Call("QLN INTRO MSG"), "the late reply");
}

TEST_F(Transport, LateReplyWaitsForItsOwnSession) {
    standin::Scenario slow;
    slow.intro = {"late on a"};
    slow.faults = {FaultOnCall(1, FaultKind::Delay, kUntilReleased)};
    standin::Scenario slowLater;
    slowLater.intro = {"late on b"};
    slowLater.faults = {FaultOnCall(2, FaultKind::Delay, kUntilReleased)};
    RunningStandin a{slow};
    RunningStandin b{slowLater};
    Open(a);
    const TSocket first = socket_;
    ASSERT_TRUE(Failure([&] { Call("QLN INTRO MSG", 0); }));
    a.server().ReleaseDelayedReplies();
    // Another session opens and calls meanwhile: it must neither drain nor drop a's reply.
    const TSocket second = OpenSession(false, "127.0.0.1", b.port(), 30);
    EXPECT_EQ(SendRequest(second, "NQM GET KAVRO INFO", "0", 30, nullptr), "180");
    // Both sessions cut off: each drains its own late reply and answers its own call.
    ASSERT_TRUE(Failure([&] { SendRequest(second, "QLN INTRO MSG", "0", 0, nullptr); }));
    b.server().ReleaseDelayedReplies();
    EXPECT_EQ(SendRequest(first, "NQM IM HERE", "0", 5, nullptr), "1");
    EXPECT_EQ(SendRequest(second, "NQM GET KAVRO INFO", "0", 5, nullptr), "180");
    CloseSession(second);
}

TEST_F(Transport, TwoSessionsClosedInEitherOrderEachSayGoodbyeAndKeepTheirOwnLimit) {
    for (bool firstClosedFirst : {true, false}) {
        SCOPED_TRACE(firstClosedFirst ? "first closed first" : "second closed first");
        RunningStandin a{FirstCallDelayed()};
        RunningStandin b{FirstCallDelayed()};
        const int before = OpenDescriptors();
        const TSocket first = OpenSession(false, "127.0.0.1", a.port(), 30);
        const TSocket second = OpenSession(false, "127.0.0.1", b.port(), 30);
        CloseSession(firstClosedFirst ? first : second);
        EXPECT_TRUE((firstClosedFirst ? a : b).logHas("#BYE#"));
        if (firstClosedFirst) ExpectTimedAndClosable(second, b);
        else ExpectTimedAndClosable(first, a);
        EXPECT_TRUE(DescriptorsBackTo(before));
    }
}

TEST_F(Transport, AFailedOpenLeavesTheOpenSessionTimedAndClosable) {
    standin::Scenario busy;
    busy.handshakeReply = "busy";
    RunningStandin refusing{busy};
    const struct {
        const char* name;
        bool debugMode;
        int port;
        const char* action;
    } cases[] = {
        {"connect refused in debug mode", true, RefusingPort(), "connect"},
        {"handshake answered otherwise", false, refusing.port(), "NetCall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningStandin s{FirstCallDelayed()};
        const int before = OpenDescriptors();
        const TSocket open = OpenSession(false, "127.0.0.1", s.port(), 30);
        auto e = Failure([&] { OpenSession(c.debugMode, "127.0.0.1", c.port, 30); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), c.action);
        ExpectTimedAndClosable(open, s);
        EXPECT_TRUE(DescriptorsBackTo(before));
    }
}

TEST_F(Transport, CutOffHandshakeOrGoodbyeLeavesNothingDueForTheNextSession) {
    RunningStandin good{standin::Scenario{}};
    {
        // A server that takes the connection and never answers the handshake.
        TSocket silent = platform::net::CreateStreamSocket();
        ASSERT_TRUE(platform::net::Bind(silent, {platform::net::kLoopback, 0}));
        ASSERT_TRUE(platform::net::Listen(silent, 4));
        const int port = platform::net::LocalEndpoint(silent)->port;
        auto e = Failure([&] { OpenSession(false, "127.0.0.1", port, 0); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ErrorCode(), 10004);
        // The closed first connection's number comes back for the next one.
        Open(good, 5);
        platform::net::CloseSocket(silent);
        EXPECT_EQ(Call("NQM IM HERE", 5), "1");
        CloseSession(socket_);
        socket_ = 0;
    }
    {
        standin::Scenario sc;
        sc.faults = {FaultOnCall(1, FaultKind::Delay, kUntilReleased)};  // never released
        RunningStandin slow{sc};
        Open(slow);
        ASSERT_TRUE(Failure([&] { Call("NQM IM HERE", 0); }));
        CloseSession(socket_);  // the goodbye is cut off as well
        socket_ = 0;
        // Nothing is left due: a new session on the same number is not drained.
        Open(good, 5);
        EXPECT_EQ(Call("NQM IM HERE", 5), "1");
    }
}

TEST_F(Transport, LateReplyThatNeverComesIsALostConnection) {
    standin::Scenario sc;
    sc.faults = {FaultOnCall(1, FaultKind::Delay, kUntilReleased)};
    RunningStandin s{sc};
    Open(s);
    auto first = Failure([&] { Call("NQM IM HERE", 0); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ErrorCode(), 10004);
    auto second = Failure([&] { Call("NQM IM HERE", 0); });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ActionText(), "connection lost");
    EXPECT_EQ(second->ErrorCode(), 10060);
    s.server().ReleaseDelayedReplies();
    // Nothing was sent behind the late reply's back: had the second call gone
    // out, its reply would answer the next one.
    EXPECT_EQ(Call("NQM GET KAVRO INFO", 5), "180");
    EXPECT_EQ(s.server().ReceivedMessages().size(), 3u);
}

TEST_F(Transport, ServerClosingMidReplyIsAConnectionLost) {
    for (FaultKind kind : {FaultKind::Close, FaultKind::Partial}) {
        SCOPED_TRACE(static_cast<int>(kind));
        standin::Scenario sc;
        sc.faults = {FaultOnCall(1, kind)};
        RunningStandin s{sc};
        Open(s);
        auto e = Failure([&] { Call("QLN SIGNON SETUP"); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), "connection lost");
        EXPECT_EQ(e->ErrorText(), "0");
        CloseSession(socket_);
        socket_ = 0;
    }
}

TEST_F(Transport, HandshakeAnsweredConnectionLostGivesAHandleThatReachesNothing) {
    standin::Scenario sc;
    sc.handshakeReply = "(connection lost)";
    RunningStandin s{sc};
    const int before = OpenDescriptors();
    TSocket h = Open(s);
    socket_ = 0;  // no session to close
    EXPECT_EQ(h, platform::net::kUnusableSocket);
    EXPECT_TRUE(DescriptorsBackTo(before));  // first connection and listener both closed
    auto e = Failure([&] { SendRequest(h, "NQM IM HERE", "0", 30, nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ActionText(), "send");
    EXPECT_EQ(e->ErrorCode(), 10038);
    CloseSession(h);  // no session: nothing is sent
    EXPECT_EQ(s.server().ReceivedMessages().size(), 1u);
}

TEST_F(Transport, HandshakeAnsweredOtherwiseIsNetCall) {
    standin::Scenario sc;
    sc.handshakeReply = "busy";
    RunningStandin s{sc};
    auto e = Failure([&] { Open(s); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ActionText(), "NetCall");
    EXPECT_EQ(e->ErrorCode(), 20002);
}

TEST_F(Transport, ImpostorCallBackIsTurnedAway) {
    standin::Scenario sc;
    sc.callBack = standin::CallBack::Impostor;
    RunningStandin s{sc};
    Open(s);
    EXPECT_EQ(Call("NQM IM HERE"), "1");
    EXPECT_TRUE(s.logHas("called back first from 127.0.0.2"));
}

TEST_F(Transport, NoCallBackWithinTheLimitFailsAndReleasesEverySocket) {
    standin::Scenario sc;
    sc.callBack = standin::CallBack::Never;
    RunningStandin s{sc};
    const int before = OpenDescriptors();
    // A second: a tenth would leave the handshake itself little time on a busy machine.
    auto e = Failure([&] { Open(s, 1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ActionText(), "accept");
    EXPECT_EQ(e->ErrorCode(), 10060);
    EXPECT_TRUE(DescriptorsBackTo(before));
    socket_ = 0;
}

TEST_F(Transport, RefusedConnectReads10061) {
    auto e = Failure([&] { OpenSession(false, "127.0.0.1", RefusingPort(), 30); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 10061);
    EXPECT_EQ(std::string(e->what()), "Error encountered.\nFunction was: connect\nError was: WSAECONNREFUSED");
}

// A resolver of its own: "standin.test" is the loopback address, every other name
// is unknown, and no address has a reverse entry. It counts the names it is asked.
int namesAsked = 0;
std::optional<std::uint32_t> FakeLookup(std::string_view name) {
    ++namesAsked;
    if (name == "standin.test") return platform::net::kLoopback;
    platform::SetLastSocketError(platform::kWsaHostNotFound);
    return std::nullopt;
}

TEST_F(Transport, ADottedAddressIsConnectedToAsItStandsAndANameIsLookedUp) {
    RunningStandin s{standin::Scenario{}};
    transport_testing::SetHostLookup(&FakeLookup);
    struct Restore {
        ~Restore() { transport_testing::SetHostLookup(nullptr); }
    } restore;
    const struct {
        const char* server;
        int namesAsked;
        const char* failure;  // the action text, or nothing when the session opens
    } cases[] = {
        {"127.0.0.1", 0, nullptr},
        {"standin.test", 1, nullptr},
        {"nosuch.test", 1, "Error Identifying Remote Host nosuch.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        namesAsked = 0;
        auto e = Failure([&] {
            socket_ = OpenSession(false, c.server, s.port(), 30);
            EXPECT_EQ(Call("NQM IM HERE"), "1");
            CloseSession(socket_);
            socket_ = 0;
        });
        EXPECT_EQ(namesAsked, c.namesAsked);
        if (!c.failure) {
            EXPECT_FALSE(e) << e->what();
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ActionText(), c.failure);
        EXPECT_EQ(e->ErrorCode(), platform::kWsaHostNotFound);
        EXPECT_EQ(e->ErrorText(), "WSAHOST_NOT_FOUND");
    }
}

TEST_F(Transport, DebugModeShowsTheStartJobBoxAndTimesNothing) {
    standin::Scenario sc;
    sc.faults = {FaultOnCall(1, FaultKind::Delay, 300)};
    RunningStandin s{sc};
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    Open(s, 0, true);
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    const std::string text = platform::testing::ShownBoxes()[0].text;
    const std::string port = std::to_string(standin::ParseMessage(s.server().ReceivedMessages()[0]).clientPort);
    EXPECT_EQ(text, "Start M job D EN^NQMTCP\r\nAddr = 127.0.0.1\r\nPort = " + port);
    EXPECT_EQ(Call("NQM IM HERE", 0), "1");
}

// The peak resident memory of this process since the last reset, in bytes.
std::size_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr std::size_t kReplyBound = std::size_t{64} << 20;

TEST_F(Transport, AReplyOfExactlyTheBoundComesBackWhole) {
    testing_support::FloodingPeer peer(kReplyBound);
    socket_ = OpenSession(false, "127.0.0.1", peer.port(), 600);
    const std::string reply = Call("QLN INTRO MSG", 600);
    EXPECT_EQ(reply.size(), kReplyBound);
    EXPECT_EQ(reply.find_first_not_of('x'), std::string::npos);
    EXPECT_TRUE(peer.SentWhole());
}

TEST_F(Transport, AReplyThatGoesOnPastTheBoundEndsTheCallAndTheSession) {
    constexpr std::size_t kBound = kReplyBound;
    // A peer that would stop, only later: had the bound not cut it off, the call
    // would return its 320 MiB. The time limit is far off, so only the bound can end it.
    // What lies beyond the bound is far more than the loopback's socket buffers can
    // take in (they grow to tens of MiB on a loaded machine), so a cut-off peer can
    // never have got the whole of it out.
    testing_support::FloodingPeer peer(kBound + (256 << 20));
    socket_ = OpenSession(false, "127.0.0.1", peer.port(), 600);
    ResetPeakResident();
    [[maybe_unused]] const std::size_t before = PeakResidentBytes();
    auto e = Failure([&] { Call("QLN INTRO MSG", 600); });
    ASSERT_TRUE(e) << "the whole flood was taken as a reply";
    EXPECT_EQ(e->ActionText(), "reply longer than 64 MiB");
    EXPECT_EQ(e->ErrorCode(), 10053);
    EXPECT_EQ(std::string(e->what()),
              "Error encountered.\nFunction was: reply longer than 64 MiB\nError was: WSAECONNABORTED");
    EXPECT_TRUE(IsConnectionLost(*e)) << "the component would go on with a session out of step";
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The reply as read so far, and the room a string grows into: no more.
    EXPECT_LT(PeakResidentBytes() - before, 2 * kBound + (16 << 20));
#endif
    // The connection was shut on the peer: it never got its end byte out.
    EXPECT_FALSE(peer.SentWhole());
    EXPECT_GE(peer.sent(), kBound);
    // Nothing more is read on it: the next call fails at once as a lost connection.
    auto next = Failure([&] { Call("NQM IM HERE", 600); });
    ASSERT_TRUE(next);
    EXPECT_TRUE(IsConnectionLost(*next)) << next->what();
}

TEST_F(Transport, CloseSessionWithoutASessionSendsNothing) {
    RunningStandin s{standin::Scenario{}};
    CloseSession(0);
    Open(s);
    CloseSession(0);  // a handle of 0 or less: nothing sent, session kept
    EXPECT_EQ(Call("NQM IM HERE"), "1");
    CloseSession(socket_);
    CloseSession(socket_);  // already closed: nothing more
    socket_ = 0;
    EXPECT_EQ(s.server().ReceivedMessages().size(), 3u);
}

TEST_F(Transport, AFailedCallLeavesNoLimitOnWhatIsReadAfterIt) {
    namespace net = platform::net;
    using namespace std::chrono_literals;
    const TSocket listener = net::CreateStreamSocket();
    ASSERT_TRUE(net::Bind(listener, {net::kLoopback, 0}));
    ASSERT_TRUE(net::Listen(listener, 1));
    const TSocket client = net::CreateStreamSocket();
    ASSERT_TRUE(net::Connect(client, {net::kLoopback, net::LocalEndpoint(listener)->port}));
    net::Endpoint from;
    const TSocket peer = net::Accept(listener, &from, net::After(10s));
    ASSERT_NE(peer, net::kInvalidSocket);

    // A call with a limit of 0 (about a tenth of a second) that fails at once on
    // an error reply.
    ASSERT_TRUE(net::SendAll(peer, std::string("\0\0\x18" "Bad call\x04", 12), std::nullopt));
    auto e = Failure([&] { SendRequest(client, "P", "0", 0, nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 20002);

    // A segment read after it, outside any call, waits for a peer slower than that limit.
    std::thread slowPeer([&] {
        std::this_thread::sleep_for(300ms);
        net::SendAll(peer, "\x03" "abc", std::nullopt);
    });
    auto late = Failure([&] { EXPECT_EQ(ReadSegment(client), "abc"); });
    slowPeer.join();
    EXPECT_FALSE(late) << late->what();
    for (TSocket s : {peer, client, listener}) net::CloseSocket(s);
}

}  // namespace
