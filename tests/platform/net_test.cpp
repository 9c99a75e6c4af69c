// The net layer on loopback, the same on every platform: what the transport and
// the stand-in rely on, read through the layer's own calls and its Winsock codes.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace net = platform::net;
using namespace std::chrono_literals;

// Generous bounds that only a broken layer reaches; no wait relies on them.
const auto kLong = 60s;

struct Socket {
    net::SocketHandle h = net::kInvalidSocket;
    explicit Socket(net::SocketHandle handle = net::CreateStreamSocket()) : h(handle) {}
    ~Socket() { net::CloseSocket(h); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    void Close() {
        net::CloseSocket(h);
        h = net::kInvalidSocket;
    }
};

// A listener on 127.0.0.1 with a port of the system's choosing.
struct Listener : Socket {
    net::Endpoint at;
    Listener() {
        EXPECT_NE(h, net::kInvalidSocket);
        EXPECT_TRUE(net::Bind(h, {net::kLoopback, 0}));
        EXPECT_TRUE(net::Listen(h, 4));
        at = net::LocalEndpoint(h).value_or(net::Endpoint{});
    }
};

// A connected pair: `near` connected to the listener, `far` accepted there.
struct Pair {
    Listener listener;
    Socket near;
    Socket far{net::kInvalidSocket};
    Pair() {
        EXPECT_TRUE(net::Connect(near.h, listener.at, net::After(kLong)));
        far.h = net::Accept(listener.h, nullptr, net::After(kLong));
        EXPECT_NE(far.h, net::kInvalidSocket);
    }
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

TEST(Net, BytesTravelBothWaysUnchangedWhateverTheirValueAndSize) {
    Pair pair;
    // Every byte value, NUL and 4 among them, then more than any socket buffer holds.
    for (const std::string& bytes : {Pattern(256), Pattern(3 << 20)}) {
        SCOPED_TRACE(bytes.size());
        bool sent = false;
        std::thread sender([&] { sent = net::SendAll(pair.near.h, bytes, net::After(kLong)); });
        std::string got(bytes.size(), '\0');
        EXPECT_TRUE(net::ReceiveExact(pair.far.h, got.data(), got.size(), net::After(kLong)));
        sender.join();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(got == bytes);
    }
    ASSERT_TRUE(net::SendAll(pair.far.h, "accept", net::After(kLong)));
    char back[6];
    ASSERT_TRUE(net::ReceiveExact(pair.near.h, back, sizeof back, net::After(kLong)));
    EXPECT_EQ(std::string(back, sizeof back), "accept");
}

TEST(Net, AConnectionToAPortWithoutAListenerIsRefused) {
    // Bound but not listening: the port is ours, and nobody answers on it.
    Socket bound;
    ASSERT_TRUE(net::Bind(bound.h, {net::kLoopback, 0}));
    const auto at = net::LocalEndpoint(bound.h);
    ASSERT_TRUE(at);
    for (const net::Deadline& deadline : {net::Deadline{}, net::After(kLong)}) {
        Socket s;
        platform::SetLastSocketError(0);
        EXPECT_FALSE(net::Connect(s.h, *at, deadline));
        EXPECT_EQ(platform::LastSocketError(), platform::kWsaEconnrefused);
    }
}

TEST(Net, WaitsEndAtTheirDeadlineWithTheCancelledCallsCode) {
    Pair pair;
    char byte = 0;
    const net::Deadline soon = net::After(50ms);
    EXPECT_EQ(net::Receive(pair.near.h, &byte, 1, soon), -1);
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEintr);
    EXPECT_GE(net::Clock::now(), *soon);

    EXPECT_EQ(net::Accept(pair.listener.h, nullptr, net::Clock::now()), net::kInvalidSocket);
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEintr);
    EXPECT_FALSE(net::WaitReadable(pair.far.h, net::Clock::now()));
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEintr);
}

TEST(Net, AConnectNobodyAnswersEndsAtItsDeadline) {
    // A listener that accepts nothing: once its queue is full, the system lets
    // further attempts wait unanswered.
    Socket full;
    ASSERT_TRUE(net::Bind(full.h, {net::kLoopback, 0}));
    ASSERT_TRUE(net::Listen(full.h, 0));
    const auto at = net::LocalEndpoint(full.h);
    ASSERT_TRUE(at);
    std::vector<std::unique_ptr<Socket>> queued;
    bool unanswered = false;
    for (int attempt = 0; attempt < 64 && !unanswered; ++attempt) {
        queued.push_back(std::make_unique<Socket>());
        const net::Deadline deadline = net::After(200ms);
        if (!net::Connect(queued.back()->h, *at, deadline)) {
            EXPECT_EQ(platform::LastSocketError(), platform::kWsaEintr);
            EXPECT_GE(net::Clock::now(), *deadline);
            unanswered = true;
        }
    }
    EXPECT_TRUE(unanswered);
}

TEST(Net, APeerThatClosesEndsTheReadsInGoodOrderOrByReset) {
    {
        Pair pair;
        ASSERT_TRUE(net::SendAll(pair.far.h, "ab", net::After(kLong)));
        pair.far.Close();
        char got[4];
        bool closed = false;
        // What was sent before the close still arrives; then the end.
        EXPECT_FALSE(net::ReceiveExact(pair.near.h, got, sizeof got, net::After(kLong), &closed));
        EXPECT_TRUE(closed);
        EXPECT_EQ(net::Receive(pair.near.h, got, sizeof got, net::After(kLong)), 0);
    }
    {
        // An abortive close ends the reads too (Wine sends it as an orderly close;
        // a reset from a Linux peer is read under Wine by the Linux peer tests).
        Pair pair;
        ASSERT_TRUE(net::SetAbortiveClose(pair.far.h));
        pair.far.Close();
        char got[4];
        platform::SetLastSocketError(0);
        const long n = net::Receive(pair.near.h, got, sizeof got, net::After(kLong));
        EXPECT_LE(n, 0);
        if (n < 0) {
            EXPECT_EQ(platform::LastSocketError(), platform::kWsaEconnreset);
        }
    }
}

TEST(Net, AResetConnectionKeepsItsHandleButCarriesNothingMore) {
    Pair pair;
    ASSERT_TRUE(net::ResetKeepingHandle(pair.near.h));
    char got[4];
    EXPECT_LE(net::Receive(pair.far.h, got, sizeof got, net::After(kLong)), 0);
    // No later call waits: each fails at once, well before its deadline.
    const net::Deadline deadline = net::After(kLong);
    EXPECT_FALSE(net::SendAll(pair.near.h, "late", deadline));
    EXPECT_LE(net::Receive(pair.near.h, got, sizeof got, deadline), 0);
    EXPECT_LT(net::Clock::now(), *deadline);
}

TEST(Net, AWakerEndsAWaitFromAnotherThread) {
    Pair pair;
    net::Waker waker;
    ASSERT_NE(waker.handle(), net::kInvalidSocket);
    bool woken = false;
    bool readable = true;
    std::thread waiter([&] { readable = net::WaitReadable(pair.near.h, std::nullopt, waker.handle(), &woken); });
    waker.Wake();
    waiter.join();
    EXPECT_FALSE(readable);
    EXPECT_TRUE(woken);
}

// The session's shape: the client announces a listener on its first connection's
// local address, and the server connects back to it from its own address.
TEST(Net, TheServerConnectsBackToTheListenerTheClientAnnounced) {
    Listener server;
    Socket first;
    ASSERT_TRUE(net::Connect(first.h, server.at, net::After(kLong)));
    Socket served(net::Accept(server.h, nullptr, net::After(kLong)));
    const auto local = net::LocalEndpoint(first.h);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->address, net::kLoopback);

    Socket callBack;
    ASSERT_TRUE(net::Bind(callBack.h, {local->address, 0}));
    ASSERT_TRUE(net::Listen(callBack.h, 1));
    const auto port = net::LocalEndpoint(callBack.h);
    ASSERT_TRUE(port);
    const std::string announced = std::to_string(port->port) + "^";
    ASSERT_TRUE(net::SendAll(first.h, announced, net::After(kLong)));

    std::string heard(announced.size(), '\0');
    ASSERT_TRUE(net::ReceiveExact(served.h, heard.data(), heard.size(), net::After(kLong)));
    Socket back;
    ASSERT_TRUE(net::Bind(back.h, {net::kLoopback, 0}));
    ASSERT_TRUE(net::Connect(back.h, {net::kLoopback, static_cast<std::uint16_t>(std::stoi(heard))}, net::After(kLong)));
    const auto from = net::LocalEndpoint(back.h);

    net::Endpoint peer;
    Socket session(net::Accept(callBack.h, &peer, net::After(kLong)));
    ASSERT_NE(session.h, net::kInvalidSocket);
    EXPECT_EQ(peer, from);
    ASSERT_TRUE(net::SendAll(back.h, "accept", net::After(kLong)));
    char got[6];
    ASSERT_TRUE(net::ReceiveExact(session.h, got, sizeof got, net::After(kLong)));
    EXPECT_EQ(std::string(got, sizeof got), "accept");
}

TEST(Net, NoOtherSocketCanTakeAListenersPort) {
    Socket listening;
    ASSERT_TRUE(net::SetReuseAddress(listening.h));
    ASSERT_TRUE(net::Bind(listening.h, {net::kLoopback, 0}));
    ASSERT_TRUE(net::Listen(listening.h, 1));
    const auto at = net::LocalEndpoint(listening.h);
    ASSERT_TRUE(at);
    Socket other;
    net::SetReuseAddress(other.h);
    EXPECT_FALSE(net::Bind(other.h, *at));
    EXPECT_EQ(platform::LastSocketError(), 10048);  // WSAEADDRINUSE
}

TEST(Net, TheHandleThatReachesNothingFailsEveryCallAsNoSocket) {
    const net::SocketHandle none = net::kUnusableSocket;
    char byte = 0;
    const struct { const char* call; bool failed; } cases[] = {
        {"send", !net::SendAll(none, "x", net::After(kLong))},
        {"recv", net::Receive(none, &byte, 1, net::After(kLong)) == -1 && platform::LastSocketError() == 10038},
        {"connect", !net::Connect(none, {net::kLoopback, 1})},
        {"bind", !net::Bind(none, {net::kLoopback, 0})},
        {"setsockopt", !net::SetAbortiveClose(none)},
        {"getsockname", !net::LocalEndpoint(none)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(c.failed);
    }
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEnotsock);
    EXPECT_TRUE(net::CloseSocket(none));
}

TEST(Net, NamesAndAddressesOfThisMachine) {
    EXPECT_EQ(net::LookupHost("localhost"), net::kLoopback);
    EXPECT_EQ(net::InetAddr("127.0.0.1"), net::kLoopback);
    EXPECT_EQ(net::InetAddr("127.1"), net::kLoopback);
    EXPECT_FALSE(net::InetAddr("not an address"));
    const auto name = net::LocalHostName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    EXPECT_TRUE(net::OfficialHostName(*name));
}

}  // namespace
