// The stand-in server: its scenario file, its strict reader, its remote
// procedures and its record, driven through the real transport on loopback.
#include "support/DemoScenario.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "server/Wire.h"
#include "platform/settings.h"
#include "platform/textcase.h"
#include "shared/Hash.h"
#include "support/StandinFixture.h"
#include "support/ScrambleInverse.h"

#include "shared/ReplyLines.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace rpc;

namespace {

using standin::Scenario;
using testing_support::RunningStandin;

std::vector<std::string> Lines(const std::string& reply) { return SplitReplyLines(reply); }

// One session of the client, with the calls the sign-on and the upload make.
class Client {
public:
    explicit Client(RunningStandin& s) : Client(s.port()) {}
    explicit Client(int port) : socket_(OpenSession(false, "127.0.0.1", port, 30)) {}
    ~Client() { CloseSession(socket_); }

    std::string Call(const std::string& procedure, const std::string& literal) {
        TParams p;
        p.Item(0).SetKind(pkLiteral);
        p.Item(0).SetValue(literal);
        return SendRequest(socket_, procedure, "0", 30, &p);
    }
    std::string Call(const std::string& procedure) { return SendRequest(socket_, procedure, "0", 30, nullptr); }
    std::string List(const std::vector<std::pair<std::string, std::string>>& entries) {
        TParams p;
        p.Item(0).SetKind(pkList);
        for (const auto& [sub, value] : entries) p.Item(0).Mult().SetValue(sub, value);
        return SendRequest(socket_, "KRT UPLOAD", "0", 30, &p);
    }
    std::vector<std::string> SignOn(const std::string& access, const std::string& verify) {
        return Lines(Call("QLN AV CODE", Scramble(access + ";" + verify)));
    }
    void SignOnForUpload(const std::string& access, const std::string& verify) {
        SignOn(access, verify);
        ASSERT_EQ(Call("NQM CREATE CONTEXT", Scramble("KRT GUI UPLOAD")), "1");
    }
    TSocket socket() const { return socket_; }

private:
    TSocket socket_;
};

std::string ServerError(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKavroError& e) {
        EXPECT_EQ(e.ErrorCode(), 20002);
        return e.ActionText();
    }
    return "(no error)";
}

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

TEST(Scenario, TheDemoScenarioReads) {
    Scenario s = Scenario::Parse(kDemoScenario);
    EXPECT_EQ(s.serverName, "TOLVANE DEMO");
    ASSERT_EQ(s.users.size(), 5u);
    EXPECT_EQ(s.users[0].name, "PHARMACIST,ONE");
    ASSERT_EQ(s.users[0].divisions.size(), 2u);
    EXPECT_EQ(s.users[0].divisions[1].code, "501");
    EXPECT_TRUE(s.users[2].mustChange);
    EXPECT_TRUE(s.users[4].refused);
    EXPECT_EQ(s.message.size(), 2u);
}

TEST(Scenario, FaultsReadWithTheirTargets) {
    Scenario s = Scenario::Parse("[faults]\ncall 3 = delay 250\nprocedure KRT UPLOAD = error Store down\n"
                                 "handshake = (connection lost)\ncall_back = impostor\n"
                                 "procedure QLN AV CODE = reply 1|0||\nprocedure QLN DIVISION SET = reply\n");
    ASSERT_EQ(s.faults.size(), 4u);
    EXPECT_EQ(s.faults[2].fault.kind, standin::FaultKind::Reply);
    EXPECT_EQ(s.faults[2].fault.text, "1\r\n0\r\n\r\n");
    EXPECT_EQ(s.faults[3].procedure, "QLN DIVISION SET");
    EXPECT_EQ(s.faults[3].fault.text, "");
    EXPECT_EQ(s.faults[0].callNumber, 3);
    EXPECT_EQ(s.faults[0].fault.delayMs, 250);
    EXPECT_EQ(s.faults[1].procedure, "KRT UPLOAD");
    EXPECT_EQ(s.faults[1].fault.text, "Store down");
    EXPECT_EQ(s.handshakeReply, "(connection lost)");
    EXPECT_EQ(s.callBack, standin::CallBack::Impostor);
}

TEST(Scenario, BadScenariosNameTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"name = x\n", "scenario line 1: a setting before the first section"},
        {"[server]\ntimeout = soon\n", "scenario line 2: \"soon\" is not a whole number"},
        {"[server]\ncolour = red\n", "scenario line 2: unknown server setting \"colour\""},
        {"[user A]\naccess = A1\n", "scenario line 1: user \"A\" needs an access and a verify code"},
        {"[user A]\ndivision = MAIN\n", "scenario line 2: a division reads name^code"},
        {"[faults]\ncall 0 = close\n", "scenario line 2: a call number is at least 1, not 0"},
        {"[faults]\ncall 1 = explode\n",
         "scenario line 2: a fault is delay MS, close, partial, error TEXT, segment TEXT or reply DATA"},
        {"[oops]\n", "scenario line 1: unknown section [oops]"},
        {"[intro]\nline = a\x04z\n", "scenario line 2: control characters are not allowed in texts"},
        // Values: numbers in their range, yes or no, a user that exists.
        {"[server]\nport = abc\n", "scenario line 2: \"abc\" is not a whole number"},
        {"[server]\n\nport = 70000\n", "scenario line 3: the port is from 1 to 65535, not 70000"},
        {"[server]\ntimeout = -5\n", "scenario line 2: the time-out in seconds is from 1 to 86400, not -5"},
        {"[server]\ntimeout = 0\n", "scenario line 2: the time-out in seconds is from 1 to 86400, not 0"},
        {"[server]\ntimeout = 99999999999\n",
         "scenario line 2: the time-out in seconds is from 1 to 86400, not 99999999999"},
        {"[server]\nmin_verify_length = 21\n", "scenario line 2: the shortest verify code is from 1 to 20, not 21"},
        {"[server]\nask_codes = maybe\n", "scenario line 2: \"maybe\" is neither yes nor no"},
        {"[server]\nask_codes = no\n", "scenario line 2: ask_codes = no needs an auto_user"},
        {"[server]\nask_codes = no\nauto_user = NOBODY\n[user A]\naccess = A\nverify = B\n",
         "scenario line 3: auto_user \"NOBODY\" is none of the scenario's users"},
        {"[user A]\nmay_upload = perhaps\n", "scenario line 2: \"perhaps\" is neither yes nor no"},
        {"[faults]\ncall 1 = delay -1\n", "scenario line 2: a delay in milliseconds is from 0 to 600000, not -1"},
        {"[faults]\ncall 1 = delay 5s\n", "scenario line 2: \"5s\" is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Scenario::Parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const standin::ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Wire, MalformedMessagesAreRefused) {
    const char* cases[] = {
        "NQM}00010",                                   // no prefix
        "{NQM}000x0",                                  // length not decimal
        "{NQM}00012|\x01" "0000050",                   // main part cut short
        "{NQM}0001000005#BYF#",                        // neither goodbye nor request
        "{NQM}00029|\x01" "000022006NQM;;;00007X^00000",  // header with three fields
        "{NQM}00029|\x01" "000022007NQM;;;;00006X^00000",  // call part cut short
        "{NQM}00028|\x01" "000021007NQM;;;;000041^0000",   // list flag without a list; name missing
        "{NQM}00011|\x01" "000030ab",                  // trailing bytes inside the total
        "{NQM}00039|\x05" "1.12400027TCPconnect^1.2.3^99^H^",  // address not dotted
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(standin::ParseMessage(c), standin::MalformedMessage);
    }
}

std::string Handshake(const std::string& address, const std::string& port, const std::string& host) {
    const std::string text = "TCPconnect^" + address + "^" + port + "^" + host + "^";
    const std::string body = PackVersion("1.124") + PackField(text, 5);
    return "{NQM}" + PackField(body, 5).substr(0, 5) + body;
}

// A call of KRT UPLOAD whose one list holds `entries` entries.
std::string Batch(int entries) {
    TParams p;
    p.Item(0).SetKind(pkList);
    for (int i = 0; i < entries; ++i) p.Item(0).Mult().SetValue(std::to_string(i), std::string(999, 'v'));
    return "{NQM}" + BuildRequest("KRT UPLOAD", "0", &p);
}

// The two ends of a local stream connection, closed with the test.
struct SocketPair {
    int end[2] = {-1, -1};
    SocketPair() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, end) != 0) end[0] = end[1] = -1;
    }
    ~SocketPair() {
        for (int fd : end)
            if (fd >= 0) close(fd);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    bool connected() const { return end[0] >= 0; }
};

TEST(Wire, MessagesAreTakenUpToTheirBoundAndNoFurther) {
    // The longest handshake the client can send.
    const std::string longest = Handshake("255.255.255.255", "65535", std::string(255, 'h'));
    EXPECT_NO_THROW(standin::ParseMessage(longest, standin::kMaxHandshakeBytes));
    EXPECT_EQ(standin::ParseMessage(Batch(1003)).params[0].entries.size(), 1003u);
    EXPECT_THROW(standin::ParseMessage(Batch(1004)), standin::MalformedMessage);
    EXPECT_THROW(standin::ParseMessage(Batch(1), standin::kMaxHandshakeBytes), standin::MalformedMessage);

    // On a connection: a request that opens its list and goes on, where only a
    // handshake may come. The reader stops at the handshake's bound and takes no
    // more than one receive's worth past it; the rest is never read.
    SocketPair pair;
    ASSERT_TRUE(pair.connected());
    int big = 1 << 20;
    setsockopt(pair.end[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    fcntl(pair.end[1], F_SETFL, O_NONBLOCK);
    const std::string request = Batch(1003);
    std::size_t written = 0;
    for (ssize_t n; written < request.size() &&
                    (n = write(pair.end[1], request.data() + written, request.size() - written)) > 0;)
        written += static_cast<std::size_t>(n);
    const std::size_t mostTaken = standin::kMaxHandshakeBytes + standin::WireReader::kReadBlock;
    ASSERT_GT(written, 2 * mostTaken) << "the socket holds too little to show the bound";
    standin::WireReader reader(pair.end[0], platform::net::kInvalidSocket, false);
    standin::Message m;
    try {
        reader.Read(m, platform::net::After(std::chrono::seconds(10)), standin::kMaxHandshakeBytes);
        ADD_FAILURE() << "read whole";
    } catch (const standin::MalformedMessage& e) {
        EXPECT_EQ(std::string(e.what()), "the message is longer than the 561 bytes it may have");
    }
    int unread = 0;
    ASSERT_EQ(ioctl(pair.end[0], FIONREAD, &unread), 0);
    EXPECT_LE(written - static_cast<std::size_t>(unread), mostTaken);
}

TEST(Wire, AMessageKeepsItsBytesWhileTheReaderReadsOn) {
    // Three messages in one piece, as a peer may send them: each read gives views
    // into what arrived, and a message still held sees its own bytes when the
    // reader has gone on to the next ones (or is gone itself).
    SocketPair pair;
    ASSERT_TRUE(pair.connected());
    const std::string first = Batch(3), second = Batch(1003), bye = "{NQM}0001000005#BYE#";
    const std::string all = first + second + bye;
    std::thread writer(
        [&] { ASSERT_EQ(write(pair.end[1], all.data(), all.size()), static_cast<ssize_t>(all.size())); });
    standin::Message kept, m;
    {
        standin::WireReader reader(pair.end[0], platform::net::kInvalidSocket, true);
        const auto deadline = platform::net::After(std::chrono::seconds(10));
        ASSERT_EQ(reader.WaitForMessage(deadline), standin::WireReader::Status::Ok);
        ASSERT_EQ(reader.Read(kept, deadline), standin::WireReader::Status::Ok);
        ASSERT_EQ(reader.Read(m, deadline), standin::WireReader::Status::Ok);
        EXPECT_EQ(m.raw, second);
        EXPECT_EQ(m.params[0].entries.size(), 1003u);
        ASSERT_EQ(reader.Read(m, deadline), standin::WireReader::Status::Ok);
        EXPECT_EQ(m.kind, standin::Message::Kind::Goodbye);
        EXPECT_EQ(m.raw, bye);
    }
    writer.join();
    EXPECT_EQ(kept.raw, first);
    EXPECT_EQ(kept.procedure, "KRT UPLOAD");
    ASSERT_EQ(kept.params[0].entries.size(), 3u);
    EXPECT_EQ(kept.params[0].entries[2].first, "2");
    EXPECT_EQ(kept.params[0].entries[2].second, std::string(999, 'v'));
    const standin::Message copy = standin::ParseMessage(std::string(first));  // its text gone at once
    EXPECT_EQ(copy.params[0].entries[1].second, std::string(999, 'v'));
}

TEST(Wire, ARequestArrivingInPiecesReadsAsAWholeOne) {
    // Entries cut anywhere by the pieces the connection delivers: the reader takes
    // what has arrived at once and the rest field by field, with the same result.
    TParams p;
    p.Item(0).SetKind(pkList);
    for (int i = 0; i < 300; ++i) p.Item(0).Mult().SetValue(std::to_string(i), std::string(i % 50 * 7, 'v') + "^");
    p.Item(1).SetKind(pkList);
    p.Item(1).Mult().SetValue("x", "");
    const std::string request = "{NQM}" + BuildRequest("KRT UPLOAD", "0", &p);
    const standin::Message whole = standin::ParseMessage(request);
    SocketPair pair;
    ASSERT_TRUE(pair.connected());
    std::thread writer([&] {
        for (std::size_t at = 0; at < request.size(); at += 97) {
            const std::size_t n = std::min<std::size_t>(97, request.size() - at);
            ASSERT_EQ(write(pair.end[1], request.data() + at, n), static_cast<ssize_t>(n));
        }
    });
    standin::WireReader reader(pair.end[0], platform::net::kInvalidSocket, true);
    standin::Message m;
    EXPECT_EQ(reader.Read(m, platform::net::After(std::chrono::seconds(10))), standin::WireReader::Status::Ok);
    writer.join();
    EXPECT_EQ(m.raw, request);
    ASSERT_EQ(m.params.size(), 2u);
    EXPECT_EQ(m.params[0].entries, whole.params[0].entries);
    ASSERT_EQ(m.params[1].entries.size(), 1u);
    EXPECT_EQ(m.params[1].entries[0].second, "");
}

TEST(Server, UnscramblesLikeTheTableByteForByte) {
    // Every byte value, in texts shorter and longer than the 32 bytes the vector
    // substitution takes at a time; bytes outside the rows are kept.
    const ScrambleTable& table = ScrambleTable::BuiltIn();
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    for (std::size_t length : {0u, 1u, 31u, 32u, 33u, 95u, 256u}) {
        for (std::uint32_t tick : {0u, 4242u, 86399999u}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, tick " + std::to_string(tick));
            const std::string text = bytes.substr(256 - length);
            const std::string scrambled = table.Scramble(text, tick);
            EXPECT_EQ(standin::Unscramble(table, scrambled), text);
            EXPECT_EQ(standin::Unscramble(table, scrambled), shared_testing::Unscramble(table, scrambled));
        }
    }
    EXPECT_FALSE(standin::Unscramble(table, "!").has_value());
    EXPECT_FALSE(standin::Unscramble(table, "!x!").has_value());  // the same row twice
}

// A connection of a peer that speaks bytes, not the client's transport.
class RawPeer {
public:
    explicit RawPeer(int port) : s_(platform::net::CreateStreamSocket()) {
        connected_ = platform::net::Connect(s_, {platform::net::kLoopback, static_cast<std::uint16_t>(port)});
    }
    ~RawPeer() { platform::net::CloseSocket(s_); }
    bool Send(std::string_view bytes) {
        return connected_ && platform::net::SendAll(s_, bytes, platform::net::After(std::chrono::seconds(10)));
    }
    // Everything up to the end byte of one reply, or what came before the connection closed.
    std::string Reply() {
        std::string got;
        char block[4096];
        for (long n; (got.empty() || got.back() != standin::kEndOfReply) &&
                     (n = platform::net::Receive(s_, block, sizeof block,
                                                 platform::net::After(std::chrono::seconds(10)))) > 0;)
            got.append(block, static_cast<std::size_t>(n));
        return got;
    }
    // True when the server closes the connection within `span`.
    bool ClosedWithin(std::chrono::milliseconds span) {
        char byte;
        return platform::net::WaitReadable(s_, platform::net::After(span)) &&
               platform::net::Receive(s_, &byte, 1, platform::net::Clock::now()) == 0;
    }

private:
    platform::net::SocketHandle s_;
    bool connected_ = false;
};

// Waits, within reason, until the server has finished the sessions that have ended.
bool SessionsBackTo(RunningStandin& s, int open) {
    for (int i = 0; i < 500 && s.server().SessionsOpen() != open; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return s.server().SessionsOpen() == open;
}

// After a connection that ended before its handshake: no place or session is
// left to it, and a client is served.
void NothingIsLeftOfItAndAClientIsServed(RunningStandin& s) {
    ASSERT_TRUE(SessionsBackTo(s, 0));
    EXPECT_EQ(s.server().SessionsServed(), 0);
    Client c(s);
    EXPECT_EQ(c.Call("NQM IM HERE"), "1");
}

TEST(Server, AnOversizedFirstMessageIsRefusedWithoutWaitingForItsRest) {
    standin::ServerOptions options;
    options.messageSeconds = 600;  // a server that waited for the rest would not answer
    RunningStandin s{Scenario{}, options};
    {
        RawPeer peer(s.port());
        // A handshake's version and a main part of 99,999 bytes, none of which is sent.
        ASSERT_TRUE(peer.Send(std::string("{NQM}00000|\x05" "1.124") + "99999"));
        EXPECT_EQ(peer.Reply(), standin::BuildErrorReply(
                                    "Malformed handshake: the message is longer than the 561 bytes it may have"));
    }
    NothingIsLeftOfItAndAClientIsServed(s);
    EXPECT_TRUE(s.logHas("malformed handshake"));
}

TEST(Server, SessionsBeyondTheCapAreToldTheServerIsBusy) {
    standin::ServerOptions options;
    options.maxSessions = 2;
    RunningStandin s{Scenario{}, options};
    {
        // Every place holds a session of the client.
        Client a(s);
        Client b(s);
        ASSERT_TRUE(SessionsBackTo(s, 2));
        RawPeer third(s.port());
        ASSERT_TRUE(third.Send(Handshake("127.0.0.1", "1", "WS03")));
        EXPECT_EQ(third.Reply(), standin::BuildErrorReply(
                                     "Too many sessions are open on the server (its limit is 2). Try again later."));
        EXPECT_TRUE(s.logHas("refused a connection from 127.0.0.1: sessions at their limit (2)"));
        // The session it serves goes on.
        EXPECT_EQ(a.Call("NQM IM HERE"), "1");
    }
    ASSERT_TRUE(SessionsBackTo(s, 0));
    Client again(s);
    EXPECT_EQ(again.Call("NQM IM HERE"), "1");
}

TEST(Server, AHandshakeSentByteByByteIsDroppedAtItsDeadline) {
    standin::ServerOptions options;
    options.handshakeLimit = std::chrono::milliseconds(300);
    RunningStandin s{Scenario{}, options};
    {
        // Each byte comes well inside any wait for the next: only the handshake's
        // own time ends it.
        RawPeer slow(s.port());
        const std::string hello = Handshake("127.0.0.1", "1", "SLOW");
        std::size_t sent = 0;
        while (sent < hello.size() && !slow.ClosedWithin(std::chrono::milliseconds(200)))
            ASSERT_TRUE(slow.Send(hello.substr(sent++, 1)));
        EXPECT_LT(sent, hello.size()) << "the whole handshake went in";
    }
    NothingIsLeftOfItAndAClientIsServed(s);
    EXPECT_TRUE(s.logHas("session 1 dropped: no handshake within 300 ms"));
}

TEST(Server, AClientTakesThePlaceOfTheOldestConnectionWithoutItsHandshake) {
    standin::ServerOptions options;
    options.maxSessions = 2;
    options.handshakeLimit = std::chrono::seconds(600);  // only a client can free a place here
    RunningStandin s{Scenario{}, options};
    const std::string half = Handshake("127.0.0.1", "1", "SLOW").substr(0, 20);
    RawPeer first(s.port());
    ASSERT_TRUE(first.Send(half));
    ASSERT_TRUE(SessionsBackTo(s, 1));
    RawPeer second(s.port());
    ASSERT_TRUE(second.Send(half));
    ASSERT_TRUE(SessionsBackTo(s, 2));

    // Every place is held by a connection still without its handshake: the client
    // waits until the oldest has had its grace, then takes its place.
    Client a(s);
    EXPECT_EQ(a.Call("NQM IM HERE"), "1");
    EXPECT_TRUE(first.ClosedWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(s.logHas("session 1 dropped before its handshake: a new connection took its place"));
    EXPECT_FALSE(second.ClosedWithin(std::chrono::milliseconds(0)));
    EXPECT_EQ(s.server().SessionsOpen(), 2);

    // A session whose handshake is in keeps its place: the next client takes the
    // other one, and once both are sessions, a newcomer is told the server is busy.
    Client b(s);
    EXPECT_EQ(b.Call("NQM IM HERE"), "1");
    EXPECT_TRUE(second.ClosedWithin(std::chrono::seconds(10)));
    RawPeer late(s.port());
    ASSERT_TRUE(late.Send(Handshake("127.0.0.1", "1", "WS03")));
    EXPECT_EQ(late.Reply(), standin::BuildErrorReply(
                                "Too many sessions are open on the server (its limit is 2). Try again later."));
    EXPECT_EQ(a.Call("NQM IM HERE"), "1");
}

TEST(Server, AnIdleSessionIsEnded) {
    standin::ServerOptions options;
    options.idleLimit = std::chrono::milliseconds(300);
    RunningStandin s{Scenario{}, options};
    Client c(s);
    EXPECT_EQ(c.Call("NQM IM HERE"), "1");
    ASSERT_TRUE(SessionsBackTo(s, 0));
    EXPECT_TRUE(s.logHas("session 1 ended: idle past its limit"));
    try {
        c.Call("NQM IM HERE");
        ADD_FAILURE() << "the session went on";
    } catch (const EKavroError& e) {
        EXPECT_TRUE(e.ActionText() == "connection lost" || e.ErrorCode() == 10054) << e.what();
    }
}

TEST(Server, APortInUseIsSaidSoAndLeavesNoDatabase) {
    testing_support::TempRoot root;
    platform::net::SocketHandle taken = platform::net::CreateStreamSocket();
    ASSERT_TRUE(platform::net::Bind(taken, {platform::net::kLoopback, 0}));
    ASSERT_TRUE(platform::net::Listen(taken, 1));
    const int port = platform::net::LocalEndpoint(taken)->port;
    standin::ServerOptions options;
    options.listen.port = static_cast<std::uint16_t>(port);
    options.database = root.path() / "standin.db";
    standin::StandinServer server(Scenario{}, options);
    try {
        server.Start();
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": address already in use");
    }
    EXPECT_FALSE(std::filesystem::exists(options.database));
    platform::net::CloseSocket(taken);
}

TEST(Server, MalformedRequestGetsAnErrorReplyAndTheServerServesOn) {
    RunningStandin s{Scenario{}};
    {
        Client c(s);
        std::string text = ServerError([&] { ExchangeMessage(c.socket(), "00005garbage"); });
        EXPECT_EQ(text.rfind("Malformed request: ", 0), 0u) << text;
        // The stream was out of step, so the server ended the session.
        try {
            c.Call("NQM IM HERE");
            ADD_FAILURE() << "the session went on";
        } catch (const EKavroError& e) {
            EXPECT_TRUE(e.ActionText() == "connection lost" || e.ErrorCode() == 10054 || e.ErrorCode() == 10058)
                << e.what();
        }
    }
    EXPECT_TRUE(s.logHas("malformed request"));
    Client again(s);
    EXPECT_EQ(again.Call("NQM IM HERE"), "1");
}

TEST(Server, EachLogEntryStaysOneLineWhateverTheClientSends) {
    RunningStandin s{Scenario{}};
    {
        Client c(s);
        ServerError([&] { c.Call("FAKE\n2026-01-01T00:00:00.000Z session 9 #BYE#"); });
    }
    for (const auto& line : s.log()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
    EXPECT_TRUE(s.logHas("\"FAKE?2026-01-01T00:00:00.000Z session 9 #BYE#\""));
}

TEST(Server, SignOnRepliesFollowTheScenario) {
    RunningStandin s{Scenario::Parse(kDemoScenario)};
    Client c(s);
    // The demo names no port: the sign-on window is shown the one listened on.
    EXPECT_EQ(Lines(c.Call("QLN SIGNON SETUP")),
              (std::vector<std::string>{"TOLVANE DEMO", "DEM", "TLV", std::to_string(s.port()), "", "0"}));
    EXPECT_EQ(Lines(c.Call("QLN INTRO MSG")).size(), 2u);
    EXPECT_EQ(c.Call("NQM GET KAVRO INFO"), "180");

    auto wrong = c.SignOn("PHARM1", "nope");
    EXPECT_EQ(wrong[0], "0");
    EXPECT_EQ(wrong[3], "Not a valid ACCESS CODE/VERIFY CODE pair.");
    auto refused = c.SignOn("LOCK1", "LOCK1PASS!");
    EXPECT_EQ(refused[1], "1");
    EXPECT_EQ(refused[3], "This account is locked. Call the IRM help desk.");
    EXPECT_EQ(c.Call("QLN DIVISION GET"), "0");  // nobody signed on yet

    auto ok = c.SignOn("pharm1", "pharm1pass!");  // codes are not case-sensitive
    ASSERT_EQ(ok.size(), 8u);
    EXPECT_NE(ok[0], "0");
    EXPECT_EQ(ok[1], "0");
    EXPECT_EQ(ok[2], "0");
    EXPECT_EQ(ok[5], "2");
    EXPECT_EQ(ok[6], "Welcome to the Tolvane demonstration server.");
    EXPECT_EQ(Lines(c.Call("QLN DIVISION GET")),
              (std::vector<std::string>{"2", "1^MAIN PHARMACY^500", "2^OUTPATIENT PHARMACY^501"}));
    EXPECT_EQ(c.Call("QLN DIVISION SET", "501"), "1");
    EXPECT_EQ(c.Call("QLN DIVISION SET", "999"), "0");
    EXPECT_EQ(ServerError([&] { c.Call("NQM CREATE CONTEXT", Scramble("NO SUCH OPTION")); }),
              "The context 'NO SUCH OPTION' does not exist on server.");
    EXPECT_EQ(ServerError([&] { c.Call("XYZ NOTHING"); }), "Remote procedure 'XYZ NOTHING' doesn't exist on the server.");
}

TEST(Server, AScenarioThatNamesAPortHasItReported) {
    // Port 1 is never one the system picks to listen on.
    RunningStandin s{Scenario::Parse("[server]\nport = 1\n")};
    Client c(s);
    EXPECT_EQ(Lines(c.Call("QLN SIGNON SETUP"))[3], "1");
}

TEST(Server, VerifyCodeChangeIsCheckedBeforeTheUserIsSignedOn) {
    RunningStandin s{Scenario::Parse(kDemoScenario)};
    Client c(s);
    auto first = c.SignOn("NEW1", "CHANGEME1");
    EXPECT_EQ(first[2], "1");
    // Not signed on until the code is changed.
    EXPECT_EQ(ServerError([&] { c.Call("NQM CREATE CONTEXT", Scramble("KRT GUI UPLOAD")); }), "You are not signed on.");
    const std::string rules = Scenario{}.verifyRules;
    EXPECT_EQ(Lines(c.Call("QLN AV HELP"))[0], rules);
    const struct {
        const char *oldCode, *newCode, *confirm, *reason;
    } refusals[] = {
        {"WRONG", "NEWCODE77", "NEWCODE77", "The current verify code is not correct."},
        {"CHANGEME1", "NEWCODE77", "NEWCODE78", "The new code and its confirmation differ."},
        {"CHANGEME1", "CHANGEME1", "CHANGEME1", "The new code is the same as the current one."},
        {"CHANGEME1", "SHORT1", "SHORT1", rules.c_str()},
        {"CHANGEME1", "LETTERSONLY", "LETTERSONLY", rules.c_str()},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.newCode);
        auto reply = Lines(c.Call("QLN CVC", Scramble(r.oldCode) + "^" + Scramble(r.newCode) + "^" + Scramble(r.confirm)));
        ASSERT_EQ(reply.size(), 2u);
        EXPECT_EQ(reply[0], "1");
        EXPECT_EQ(reply[1], r.reason);
    }
    // The parameter's caret pieces are the codes, each scrambled.
    const std::string code = Scramble("CHANGEME1");
    const struct {
        std::string param;
        const char* reason;
    } malformed[] = {
        {code + "^" + code, "Three codes are needed."},
        {code + "^" + code + "^" + code + "^" + code, "Three codes are needed."},
        {code + "^^" + code, "The codes are not in scrambled form."},
        {code + "^" + code + "^" + code + "^x", "The codes are not in scrambled form."},
    };
    for (const auto& r : malformed) {
        SCOPED_TRACE(r.param);
        EXPECT_EQ(Lines(c.Call("QLN CVC", r.param)), (std::vector<std::string>{"1", r.reason}));
    }
    EXPECT_EQ(c.Call("QLN CVC", Scramble("CHANGEME1") + "^" + Scramble("NEWCODE77") + "^" + Scramble("NEWCODE77")), "0");
    EXPECT_EQ(c.Call("NQM CREATE CONTEXT", Scramble("KRT GUI UPLOAD")), "1");
    Client later(s);
    EXPECT_EQ(later.SignOn("NEW1", "NEWCODE77")[2], "0");
}

TEST(Server, CodesMatchAsTheClientSendsThem) {
    // Codes with the code page's accented letters (e-acute, e-grave, y-diaeresis,
    // whose capital lies elsewhere), given in small letters in the scenario.
    const std::string access = "caf\xE9" "1", verify = "cr\xE8me1pass\xFF!";
    RunningStandin s{Scenario::Parse("[user ACCENT,ONE]\naccess = " + access + "\nverify = " + verify +
                                     "\n[user SEMI,COLON]\naccess = SEMI1\nverify = PASS;WORD1\n")};
    const struct {
        std::string access, verify;
        bool accepted;
    } cases[] = {
        // The client's code fields turn what is typed into capitals.
        {platform::UpperCase(access), platform::UpperCase(verify), true},
        {access, verify, true},
        {"CAFE1", "CREME1PASS\xFF!", false},
        {"SEMI1", "PASS;WORD1", true},  // the access code ends at the first ";", the verify code may hold one
        {"SEMI1", "PASS", false},
        {"semi1", "pass;word1", true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.access + ";" + t.verify);
        Client c(s);
        EXPECT_EQ(c.SignOn(t.access, t.verify)[0] != "0", t.accepted);
    }
    // The verify code change, whose codes the client sends in capitals, knows the current one.
    Client c(s);
    ASSERT_NE(c.SignOn(access, verify)[0], "0");
    const std::string now = platform::UpperCase(verify), next = platform::UpperCase("nouveau\xE9" "1!");
    EXPECT_EQ(c.Call("QLN CVC", Scramble(now) + "^" + Scramble(next) + "^" + Scramble(next)), "0");
    EXPECT_NE(Client(s).SignOn(access, "nouveau\xE9" "1!")[0], "0");
}

TEST(Server, UploadIsRecordedOnceAndUnscrambled) {
    RunningStandin s{Scenario::Parse(kDemoScenario)};
    {
        Client c(s);
        EXPECT_EQ(ServerError([&] { c.List({{"0", "KEY"}}); }), "You are not signed on.");
        c.SignOn("PHARM1", "PHARM1PASS!");
        EXPECT_EQ(ServerError([&] { c.List({{"0", "KEY"}}); }), "Application context has not been created!");
        ASSERT_EQ(c.Call("NQM CREATE CONTEXT", Scramble("KRT GUI UPLOAD")), "1");
        EXPECT_EQ(ServerError([&] { c.List({{"0", "0^" + Scramble("early")}}); }), "No upload is open.");
        EXPECT_EQ(c.List({{"0", "KEY"}}), "1");
        std::vector<std::pair<std::string, std::string>> batch{
            {"0", "0^" + Scramble("INV^1^ASPIRIN 81MG")}, {"1", "1^" + Scramble("INV^2^  two  blanks")}, {"2", ""}};
        c.List(batch);
        c.List(batch);  // sent again after a failure: stored once
        c.List({{"0", "2^" + Scramble("last line")}, {"1", ""}, {"2", ""}});
        EXPECT_EQ(ServerError([&] { c.List({{"0", "x^" + Scramble("bad")}}); }),
                  "The entry under subscript 0 is not a line number and a scrambled line.");
        c.List({{"0", "******"}, {"1", ""}});
    }
    auto uploads = s.server().record().Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].user, "PHARMACIST,ONE");
    EXPECT_TRUE(uploads[0].closedAt.has_value());
    EXPECT_EQ(s.server().record().Lines(uploads[0].id),
              (std::vector<std::pair<std::int64_t, std::string>>{
                  {0, "INV^1^ASPIRIN 81MG"}, {1, "INV^2^  two  blanks"}, {2, "last line"}}));

    // Neither the record nor the log holds the codes.
    const std::string db = FileBytes(s.root().path() / "standin.db") + FileBytes(s.root().path() / "standin.db-wal");
    std::string log;
    for (const auto& l : s.log()) log += l + "\n";
    for (const char* secret : {"PHARM1", "PHARM1PASS!"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(db.find(secret), std::string::npos);
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
    EXPECT_NE(log.find("\"KRT UPLOAD\" list(3)"), std::string::npos);
}

TEST(Server, WhatAReplyConfirmsIsInTheRecordForAnyReader) {
    RunningStandin s{Scenario::Parse(kDemoScenario)};
    Client c(s);
    c.SignOnForUpload("PHARM1", "PHARM1PASS!");
    ASSERT_EQ(c.List({{"0", "KEY"}}), "1");
    ASSERT_EQ(c.List({{"0", "0^" + Scramble("INV^1^ASPIRIN")}, {"1", "1^" + Scramble("INV^2")}, {"2", ""}}), "1");
    // Read at once by a connection of another program, the moment the reply is in.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((s.root().path() / "standin.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT line_number, line FROM upload_lines ORDER BY line_number", -1, &st, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(std::to_string(sqlite3_column_int64(st, 0)) + " " +
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"0 INV^1^ASPIRIN", "1 INV^2"}));
}

TEST(Server, KeyAnswersZeroForAUserWhoMayNotUpload) {
    RunningStandin s{Scenario::Parse(kDemoScenario)};
    Client c(s);
    c.SignOnForUpload("CLERK1", "CLERK1PASS!");
    EXPECT_EQ(c.List({{"0", "KEY"}}), "0");
    EXPECT_TRUE(s.server().record().Uploads().empty());
}

TEST(Server, SessionsRunSideBySide) {
    RunningStandin s{Scenario::Parse(kDemoScenario)};
    Client a(s);
    Client b(s);
    a.SignOnForUpload("PHARM1", "PHARM1PASS!");
    b.SignOnForUpload("PHARM2", "PHARM2PASS!");
    EXPECT_EQ(a.List({{"0", "KEY"}}), "1");
    EXPECT_EQ(b.List({{"0", "KEY"}}), "1");
    a.List({{"0", "0^" + Scramble("from a")}});
    b.List({{"0", "0^" + Scramble("from b")}});
    auto uploads = s.server().record().Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(s.server().record().Lines(uploads[0].id)[0].second, "from a");
    EXPECT_EQ(s.server().record().Lines(uploads[1].id)[0].second, "from b");
    EXPECT_EQ(s.server().SessionsServed(), 2);
}

}  // namespace

namespace {

TEST(Server, UnscramblesWithTheTableOfTheScramblePadSetting) {
    // A site's own table: the built-in rows in another order.
    std::array<std::string_view, kScramblePadRows> rows;
    std::string stored;
    for (int i = 0; i < kScramblePadRows; ++i) {
        rows[i] = ScramblePad[(i + 7) % kScramblePadRows];
        stored += (i ? "^" : "") + std::string(rows[i]);
    }
    const ScrambleTable site(rows);
    RunningStandin s{Scenario::Parse(kDemoScenario), {}, [&] {
                         platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, stored);
                     }};
    Client c(s);
    const std::uint32_t tick = 12345678;
    EXPECT_EQ(Lines(c.Call("QLN AV CODE", site.Scramble("PHARM1;PHARM1PASS!", tick)))[1], "0");
    EXPECT_EQ(c.Call("NQM CREATE CONTEXT", site.Scramble("KRT GUI UPLOAD", tick)), "1");
    EXPECT_EQ(c.List({{"0", "KEY"}}), "1");
    c.List({{"0", "0^" + site.Scramble("INV^1^ASPIRIN", tick)}});
    auto uploads = s.server().record().Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(s.server().record().Lines(uploads[0].id)[0].second, "INV^1^ASPIRIN");
}

}  // namespace

namespace {

// The stand-in program in a process of its own, killed when the test is done
// with it. Its output is read until it says its port, then drained by a thread
// of its own (DrainOutput) so that its log never fills the pipe.
class StandinProcess {
public:
    explicit StandinProcess(const std::vector<std::string>& args) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> all{STANDIN_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, STANDIN_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        if (rc != 0) throw std::runtime_error("cannot start the stand-in");
    }
    ~StandinProcess() {
        Kill();
        if (drain_.joinable()) drain_.join();
        if (out_ >= 0) close(out_);
    }

    // The port it prints once it listens; 0 when it ended first.
    int Port() {
        const std::string said = "listening on 127.0.0.1 port ";
        std::string output;
        char c;
        while (read(out_, &c, 1) == 1) {
            if (c != '\n') {
                output += c;
            } else if (const auto at = output.find(said); at != std::string::npos) {
                return std::atoi(output.c_str() + at + said.size());
            }
        }
        return 0;
    }
    void DrainOutput() {
        drain_ = std::thread([fd = std::exchange(out_, -1)] {
            char block[4096];
            while (read(fd, block, sizeof block) > 0) {
            }
            close(fd);
        });
    }
    // Killed at once: no chance to finish what it was doing.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::thread drain_;
};

std::string KillTestLine(std::int64_t n) { return "INV^" + std::to_string(n) + "^ASPIRIN 81MG TAB 100"; }

// A client process of its own (the client keeps one process's sessions in one
// state): uploads batches of `lines` lines from `first` on, and writes the first
// line number of each batch answered to `answered`, until the server is gone.
[[noreturn]] void UploadUntilTheServerIsGone(int port, std::int64_t first, int lines, int answered) {
    int status = 0;
    try {
        Client c(port);
        c.SignOn("PHARM1", "PHARM1PASS!");
        if (c.Call("NQM CREATE CONTEXT", Scramble("KRT GUI UPLOAD")) != "1" || c.List({{"0", "KEY"}}) != "1")
            _exit(2);
        for (;; first += lines) {
            std::vector<std::pair<std::string, std::string>> batch;
            for (int i = 0; i < lines; ++i)
                batch.emplace_back(std::to_string(i), std::to_string(first + i) + "^" + Scramble(KillTestLine(first + i)));
            if (c.List(batch) != "1") _exit(3);
            if (write(answered, &first, sizeof first) != sizeof first) _exit(4);
        }
    } catch (const EKavroError&) {
        // The server is gone.
    } catch (...) {
        status = 5;
    }
    _exit(status);
}

TEST(Server, EveryBatchAnsweredOutlivesTheServerKilledMidUpload) {
    testing_support::TempRoot root;
    const auto scenario = root.path() / "demo.ini";
    std::ofstream(scenario) << kDemoScenario;
    const auto database = root.path() / "standin.db";
    StandinProcess standin({"--port", "0", "--scenario", scenario.string(), "--database", database.string()});
    const int port = standin.Port();
    ASSERT_NE(port, 0);

    // Sessions upload side by side, so that commits are shared, and go on while
    // the server is killed: some batches are under way then. The clients are
    // started while this process has no other thread.
    constexpr int kSessions = 4, kLines = 200, kAnsweredBeforeKill = 40;
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    std::vector<pid_t> clients;
    for (int k = 0; k < kSessions; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(answers[0]);
            UploadUntilTheServerIsGone(port, std::int64_t{k} * 1'000'000, kLines, answers[1]);
        }
        ASSERT_GT(pid, 0);
        clients.push_back(pid);
    }
    close(answers[1]);
    standin.DrainOutput();

    std::vector<std::int64_t> answered;
    std::int64_t first = 0;
    while (read(answers[0], &first, sizeof first) == sizeof first) {
        answered.push_back(first);
        if (answered.size() == kAnsweredBeforeKill) standin.Kill();
    }
    close(answers[0]);
    for (pid_t pid : clients) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client ended with status " << status;
    }
    ASSERT_GE(answered.size(), std::size_t{kAnsweredBeforeKill});

    standin::Record record(database);
    std::map<std::int64_t, std::string> stored;
    for (const auto& upload : record.Uploads())
        for (auto& [n, line] : record.Lines(upload.id)) stored.emplace(n, std::move(line));
    std::vector<std::int64_t> lost;
    for (std::int64_t batch : answered)
        for (std::int64_t n = batch; n < batch + kLines; ++n)
            if (auto it = stored.find(n); it == stored.end() || it->second != KillTestLine(n)) lost.push_back(n);
    EXPECT_TRUE(lost.empty()) << lost.size() << " lines answered but not in the record, the first " << lost.front();
}

}  // namespace
