// The Windows net layer against Linux peers on 127.0.0.1, run under Wine by
// linux_peers_test.sh: tolvane-net-peer (echo, close, reset, silence, and a port
// nobody listens on) and the Linux tolvane-standin, which calls back.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {
namespace net = platform::net;
using namespace std::chrono_literals;

// Generous bounds that only a broken layer reaches; no wait relies on them.
const auto kLong = 60s;

// A missing variable is recorded as a failure and port 0 returned, since the fatal ASSERT macros
// cannot be used in a function that returns a value.
std::uint16_t PortOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value) ADD_FAILURE() << variable << " is not set: run the tests through linux_peers_test.sh";
    return static_cast<std::uint16_t>(value ? std::atoi(value) : 0);
}

// Owns one handle and closes it on leaving scope; copying is barred because two owners would close
// the same handle twice. Given a handle, as from Accept, it adopts that one and creates no socket
// of its own.
struct Socket {
    net::SocketHandle h = net::CreateStreamSocket();
    Socket() = default;
    explicit Socket(net::SocketHandle handle) : h(handle) {}
    ~Socket() { net::CloseSocket(h); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

// A connection to the Linux peer, its first byte the peer's command.
struct PeerConnection : Socket {
    // A constructor cannot use the ASSERT macros either, so a failed connect is reported and the
    // test goes on to fail at its own checks.
    explicit PeerConnection(char command) {
        EXPECT_TRUE(net::Connect(h, {net::kLoopback, PortOf("TOLVANE_NET_PEER_PORT")}, net::After(kLong)))
            << platform::LastSocketError();
        EXPECT_TRUE(net::SendAll(h, std::string(1, command), net::After(kLong)));
    }
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // As 7 is odd, each run of 256 bytes holds every value once. The i / 256 term shifts the next
    // run: byte 0 is 0 and byte 256 is 1, so a block lost or repeated shows up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

TEST(LinuxPeer, BytesComeBackUnchangedWhateverTheirValueAndSize) {
    for (const std::string& bytes : {Pattern(256), Pattern(2 << 20)}) {
        SCOPED_TRACE(bytes.size());
        PeerConnection peer('E');
        const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
        // The length goes ahead of the data in four bytes, highest first: 256 is sent as 00 00 01
        // 00, and 2 MiB as 00 20 00 00.
        const std::string count{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                                static_cast<char>(n)};
        bool sent = false;
        // Sending from a second thread lets the echo be read meanwhile; with 2 MiB, sending it all
        // first could leave both ends waiting on full buffers. The flag is read only after the
        // join.
        std::thread sender([&] { sent = net::SendAll(peer.h, count + bytes, net::After(kLong)); });
        std::string got(bytes.size(), '\0');
        EXPECT_TRUE(net::ReceiveExact(peer.h, got.data(), got.size(), net::After(kLong)));
        sender.join();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(got == bytes);
    }
}

TEST(LinuxPeer, APortNobodyListensOnRefusesWithWinsocksCode) {
    for (const net::Deadline& deadline : {net::Deadline{}, net::After(kLong)}) {
        Socket s;
        // Cleared first, so that the code read below must come from this connect and not from an
        // earlier call.
        platform::SetLastSocketError(0);
        EXPECT_FALSE(net::Connect(s.h, {net::kLoopback, PortOf("TOLVANE_NET_REFUSING_PORT")}, deadline));
        EXPECT_EQ(platform::LastSocketError(), 10061);  // WSAECONNREFUSED
    }
}

TEST(LinuxPeer, ASilentPeerEndsTheWaitAtItsDeadlineAndTheConnectionStaysUsable) {
    PeerConnection peer('S');
    char byte = 0;
    // Kept in a variable so the clock can be compared with the same moment afterwards: the wait
    // must not end early.
    const net::Deadline soon = net::After(100ms);
    EXPECT_EQ(net::Receive(peer.h, &byte, 1, soon), -1);
    EXPECT_EQ(platform::LastSocketError(), 10004);  // WSAEINTR, as a cancelled call
    EXPECT_GE(net::Clock::now(), *soon);
    EXPECT_TRUE(net::SendAll(peer.h, "still there", net::After(kLong)));
}

TEST(LinuxPeer, APeerThatClosesOrResetsEndsTheReads) {
    {
        PeerConnection peer('C');
        char got[16];
        bool closed = false;
        EXPECT_TRUE(net::ReceiveExact(peer.h, got, 7, net::After(kLong)));
        EXPECT_EQ(std::string(got, 7), "closing");
        // Asks for one byte beyond the seven of "closing". The read fails, and the flag tells the
        // peer's orderly end from an error.
        EXPECT_FALSE(net::ReceiveExact(peer.h, got, 1, net::After(kLong), &closed));
        EXPECT_TRUE(closed);
    }
    {
        // Windows reads a reset as WSAECONNRESET; Wine 8 passes it on as an
        // orderly end, which the transport reports as a lost connection.
        PeerConnection peer('R');
        char got[16];
        platform::SetLastSocketError(0);
        const long n = net::Receive(peer.h, got, sizeof got, net::After(kLong));
        EXPECT_LE(n, 0);
        if (n < 0) EXPECT_EQ(platform::LastSocketError(), 10054);  // WSAECONNRESET
        // A small send might be taken into the system's buffer and succeed; a megabyte needs a
        // peer that still receives.
        EXPECT_FALSE(net::SendAll(peer.h, std::string(1 << 20, 'x'), net::After(kLong)));
    }
}

// A reply as the stand-in sends it: two counted segments, the data, byte 4.
std::string ReadReply(net::SocketHandle s) {
    std::string reply;
    // Each segment is a length byte and that many bytes of text, read to reach the data and then
    // dropped. Both are usually empty strings or short, but any length up to 255 fits the byte.
    for (int segment = 0; segment < 2; ++segment) {
        unsigned char n = 0;
        EXPECT_TRUE(net::ReceiveExact(s, reinterpret_cast<char*>(&n), 1, net::After(kLong)));
        std::string text(n, '\0');
        EXPECT_TRUE(net::ReceiveExact(s, text.data(), n, net::After(kLong)));
    }
    char c = 0;
    while (net::ReceiveExact(s, &c, 1, net::After(kLong)) && c != '\x04') reply += c;
    return reply;
}

// Puts the length before the text, padded with zeros to the width: "#BYE#" at width 5 becomes
// "00005#BYE#". The length must not need more digits than the width, or the unsigned subtraction
// wraps round.
std::string Counted(const std::string& text, int width) {
    const std::string n = std::to_string(text.size());
    return std::string(width - n.size(), '0') + n + text;
}

TEST(LinuxPeer, TheLinuxStandinCallsBackToTheListenerAnnouncedFromWindows) {
    Socket first;
    ASSERT_TRUE(net::Connect(first.h, {net::kLoopback, PortOf("TOLVANE_STANDIN_PORT")}, net::After(kLong)));
    const auto local = net::LocalEndpoint(first.h);
    ASSERT_TRUE(local);
    Socket listener;
    ASSERT_TRUE(net::Bind(listener.h, {local->address, 0}));
    ASSERT_TRUE(net::Listen(listener.h, 1));
    const auto port = net::LocalEndpoint(listener.h);
    ASSERT_TRUE(port);

    // The literal is split because a hex escape takes in the digits after it: "\x051" would be
    // read as one escape. The byte 5 is the length of "1.124".
    const std::string version = std::string("|\x05") + "1.124";
    const std::string connect = Counted(
        "TCPconnect^" + net::Dotted(local->address) + "^" + std::to_string(port->port) + "^WINEHOST^", 5);
    const std::string handshake = "{NQM}" + Counted(version + connect, 5);
    ASSERT_TRUE(net::SendAll(first.h, handshake, net::After(kLong)));
    EXPECT_EQ(ReadReply(first.h), "accept");

    net::Endpoint from;
    Socket session(net::Accept(listener.h, &from, net::After(kLong)));
    ASSERT_NE(session.h, net::kInvalidSocket) << platform::LastSocketError();
    EXPECT_EQ(from.address, net::kLoopback);
    ASSERT_TRUE(net::SendAll(session.h, "{NQM}0001000005#BYE#", net::After(kLong)));
    // The answer to the goodbye is read off first, so that the next read meets the end of the
    // connection and not a leftover byte.
    ReadReply(session.h);
    char after = 0;
    bool closed = false;
    // The goodbye ends the session on the server's side.
    EXPECT_FALSE(net::ReceiveExact(session.h, &after, 1, net::After(kLong), &closed));
}

}  // namespace
