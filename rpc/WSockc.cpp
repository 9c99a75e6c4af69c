#include "rpc/WSockc.h"

#include <chrono>
#include <map>
#include <optional>

#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "platform/net_error.h"
#include "rpc/Rpckerr.h"
#include "rpc/WireFormat.h"

namespace rpc {

namespace {

namespace net = platform::net;

constexpr std::size_t kBlockSize = 32767;
constexpr std::string_view kHandshakeVersion = "1.124";
constexpr std::string_view kGoodbye = "0001000005#BYE#";
constexpr std::string_view kAccepted = "accept";
constexpr std::string_view kConnectionLost = "(connection lost)";
// The most data one reply may carry. The largest reply the sign-on and the upload
// ask for (the introduction text, a division list) is a few kilobytes; a caller's
// list of a million 60-character lines still fits. A reply that goes on past this
// comes from no server but a peer that does not stop, and reading on would take
// all the memory there is.
constexpr std::size_t kMostReplyData = std::size_t{64} << 20;
constexpr std::string_view kReplyTooLong = "reply longer than 64 MiB";

// Where the reply under way has got to. A read cut off by the time limit leaves
// it as it stood, so the drain before the next exchange reads exactly the rest
// of that reply and the session stays in step.
struct ReplyProgress {
    enum class Stage { FirstLength, First, SecondLength, Second, Data, Done };
    Stage stage = Stage::FirstLength;
    std::size_t need = 0;  // bytes still due in the segment being read
    std::string first, second, data;
};

// How an exchange is timed: not at all in debug mode, else by the limit in seconds.
struct Timing {
    bool timed = false;
    int timeLimit = 0;
};

// Module-level state. What belongs to a session is kept by its connection, so
// that opening, calling on or closing one session leaves every other as it was.
struct Transport {
    bool inCall = false;
    Timing call;  // of the exchange under way
    net::Clock::time_point callStart{};
    std::string firstSegment, secondSegment;
    ReplyProgress reply;  // of the exchange under way
    // The open sessions, each with the time limit of its last call.
    std::map<TSocket, Timing> open;
    // Replies cut off by the time limit, by the connection they are due on, so
    // that one session's exchanges neither drain nor drop another's.
    std::map<TSocket, ReplyProgress> late;
    RequestBuffer request;  // of the call under way
};

Transport& State() {
    static Transport t;
    return t;
}

transport_testing::HostLookup& HostLookupInUse() {
    static transport_testing::HostLookup lookup = nullptr;
    return lookup;
}

std::chrono::microseconds Span(int timeLimit) {
    // One second of limit is 0.9999936 seconds: the day fraction 0.000011574.
    if (timeLimit > 0) return std::chrono::microseconds(static_cast<long long>(timeLimit) * 999994);
    return std::chrono::microseconds(100000);
}

// The end of the exchange under way, as the time limit sets it.
net::Deadline CallDeadline() {
    const Transport& t = State();
    if (!t.call.timed || !t.inCall) return std::nullopt;
    return t.callStart + Span(t.call.timeLimit);
}

// A closed connection is reported with no socket error of its own.
[[noreturn]] void RaiseConnectionLost() {
    platform::SetLastSocketError(0);
    RaiseNetError("connection lost", 0);
}

// A connection that is closed takes its late reply with it: its number may soon
// be given to another connection, which must not wait for that reply.
void ForgetLateReply(TSocket socket) { State().late.erase(socket); }

// Past the bound, what follows on the connection can no longer be told apart
// from a reply: the connection is reset (so the peer is stopped and no later call
// reads it out of step), the reply's memory given back, and the error carries a
// code that makes the component drop the connection. Closing the handle is left
// to its owner.
[[noreturn]] void AbandonOverlongReply(TSocket socket, ReplyProgress& r) {
    r = ReplyProgress{};
    net::ResetKeepingHandle(socket);
    ForgetLateReply(socket);
    RaiseNetError(std::string(kReplyTooLong), platform::kWsaEconnaborted);
}

bool IsOverlongReply(const EKavroError& e) {
    return e.ErrorCode() == platform::kWsaEconnaborted && e.ActionText() == kReplyTooLong;
}

// Reads on with the reply under way until it is whole. Returns false when the
// server closed the connection; a failed read raises "recv".
bool ContinueReply(TSocket socket, const net::Deadline& deadline, ReplyProgress& r, bool oneSegment = false) {
    using Stage = ReplyProgress::Stage;
    char block[kBlockSize];
    for (;;) {
        switch (r.stage) {
        case Stage::FirstLength:
        case Stage::SecondLength: {
            unsigned char length = 0;
            bool closed = false;
            if (!net::ReceiveExact(socket, reinterpret_cast<char*>(&length), 1, deadline, &closed)) {
                if (closed) return false;
                RaiseNetError("recv", 0);
            }
            r.need = length;
            r.stage = r.stage == Stage::FirstLength ? Stage::First : Stage::Second;
            break;
        }
        case Stage::First:
        case Stage::Second: {
            std::string& segment = r.stage == Stage::First ? r.first : r.second;
            while (r.need > 0) {
                long n = net::Receive(socket, block, r.need, deadline);
                if (n == 0) return false;
                if (n < 0) RaiseNetError("recv", 0);
                segment.append(block, static_cast<std::size_t>(n));
                r.need -= static_cast<std::size_t>(n);
            }
            r.stage = r.stage == Stage::First ? Stage::SecondLength : Stage::Data;
            if (oneSegment) return true;
            break;
        }
        case Stage::Data: {
            long n = net::Receive(socket, block, kBlockSize, deadline);
            if (n == 0) return false;
            if (n < 0) RaiseNetError("recv", 0);
            // The data holds no byte 4, so a block ending with it ends the reply.
            const bool ends = block[n - 1] == wire::kReplyEnd;
            if (r.data.size() + static_cast<std::size_t>(n) - (ends ? 1 : 0) > kMostReplyData)
                AbandonOverlongReply(socket, r);
            r.data.append(block, static_cast<std::size_t>(n));
            if (ends) {
                r.data.pop_back();
                r.stage = Stage::Done;
            }
            break;
        }
        case Stage::Done:
            return true;
        }
    }
}

// Reads and drops the rest of a reply whose call ran out of time.
void DrainLateReply(TSocket socket, ReplyProgress& late) {
    bool whole = false;
    try {
        whole = ContinueReply(socket, CallDeadline(), late);
    } catch (const EKavroError& e) {
        if (IsOverlongReply(e)) throw;
        // A late reply that does not come within this call's limit, or a failed
        // read, leaves the session out of step: it is given up as lost.
        if (e.ErrorCode() == platform::kWsaEintr) platform::SetLastSocketError(platform::kWsaEtimedout);
        RaiseNetError("connection lost", 0);
    }
    if (!whole) RaiseConnectionLost();
    ForgetLateReply(socket);
}

// The sockets an OpenSession has made, released on every path that fails.
class SessionSockets {
public:
    ~SessionSockets() {
        for (TSocket* s : {&first, &listener, &accepted}) Release(*s);
    }
    static void Release(TSocket& s) {
        if (s == net::kInvalidSocket) return;
        net::SetAbortiveClose(s);
        net::CloseSocket(s);
        ForgetLateReply(s);
        s = net::kInvalidSocket;
    }
    TSocket first = net::kInvalidSocket;
    TSocket listener = net::kInvalidSocket;
    TSocket accepted = net::kInvalidSocket;
};

// Lingering on with time-out 0, then close, each failure with its own action.
void CloseAbortively(TSocket& s, const char* closeAction) {
    if (!net::SetAbortiveClose(s)) RaiseNetError("setsockopt (connect)", 0);
    TSocket closing = s;
    s = net::kInvalidSocket;
    if (!net::CloseSocket(closing)) RaiseNetError(closeAction, 0);
}

}  // namespace

std::string ReadSegment(TSocket socket) {
    ReplyProgress& r = State().reply;
    using Stage = ReplyProgress::Stage;
    const bool first = r.stage == Stage::FirstLength || r.stage == Stage::First;
    // A closed connection reads as an empty segment; the data read that follows reports it.
    if (!ContinueReply(socket, CallDeadline(), r, true)) return {};
    return first ? r.first : r.second;
}

namespace {

// The session's own timing; a connection that is no open session is not timed.
Timing TimingOf(TSocket socket) {
    const auto& open = State().open;
    const auto session = open.find(socket);
    return session == open.end() ? Timing{} : session->second;
}

// Sends `wireText` (the prefix and a message) and reads the reply.
std::string ExchangeWire(TSocket socket, std::string_view wireText, const Timing& timing) {
    Transport& t = State();
    t.inCall = true;
    // The call is over however it ends: a failed one must not leave its limit
    // timing what is read outside any call.
    struct CallOver {
        bool& inCall;
        ~CallOver() { inCall = false; }
    } over{t.inCall};
    t.call = timing;
    t.callStart = net::Clock::now();
    if (auto late = t.late.find(socket); late != t.late.end()) {
        DrainLateReply(socket, late->second);
        t.callStart = net::Clock::now();
    }
    t.reply = ReplyProgress{};

    try {
        // One message goes out whole; a partial send is continued to its end.
        if (!net::SendAll(socket, wireText, CallDeadline())) RaiseNetError("send", 0);

        t.firstSegment = ReadSegment(socket);
        t.secondSegment = ReadSegment(socket);
        if (!ContinueReply(socket, CallDeadline(), t.reply)) RaiseConnectionLost();
    } catch (const EKavroError& e) {
        // Cut off by the time limit: the reply, as far as it got, is due on this connection.
        if (e.ErrorCode() == platform::kWsaEintr) t.late.insert_or_assign(socket, std::move(t.reply));
        throw;
    }
    std::string data = std::move(t.reply.data);
    t.reply = ReplyProgress{};

    if (!data.empty() && data[0] == wire::kServerError) RaiseNetError(data.substr(1), kErrServerError);
    return data;
}

std::string Exchange(TSocket socket, std::string_view message, const Timing& timing) {
    std::string wireText;
    wireText.reserve(wire::kPrefix.size() + message.size());
    wireText += wire::kPrefix;
    wireText += message;
    return ExchangeWire(socket, wireText, timing);
}

}  // namespace

std::string ExchangeMessage(TSocket socket, std::string_view message) {
    return Exchange(socket, message, TimingOf(socket));
}

TSocket OpenSession(bool debugMode, const std::string& server, int serverPort, int timeLimit) {
    Transport& t = State();
    // Every other open session keeps its own limit, late reply and goodbye.
    const Timing timing{!debugMode, timeLimit};
    platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
    t.inCall = false;
    t.reply = ReplyProgress{};

    auto hostName = net::LocalHostName();
    if (!hostName) RaiseNetError("gethostname (local)", 0);
    auto officialName = net::OfficialHostName(*hostName);
    if (!officialName) RaiseNetError("gethostbyname", 0);

    // A dotted address is the server's address as it stands: a site may name its
    // server by an address that has no reverse entry. Only a name is looked up.
    std::optional<std::uint32_t> serverAddress = net::ParseDotted(server);
    if (!serverAddress) {
        const auto lookup = HostLookupInUse() ? HostLookupInUse() : &net::LookupHost;
        serverAddress = lookup(server);
        if (!serverAddress) RaiseNetError("Error Identifying Remote Host " + server, 0);
    }

    SessionSockets sockets;
    sockets.first = net::CreateStreamSocket();
    if (sockets.first == net::kInvalidSocket) RaiseNetError("socket", 0);
    if (!net::Connect(sockets.first, {*serverAddress, static_cast<std::uint16_t>(serverPort)}))
        RaiseNetError("connect", 0);
    auto local = net::LocalEndpoint(sockets.first);
    if (!local) RaiseNetError("getsockname", 0);

    sockets.listener = net::CreateStreamSocket();
    if (sockets.listener == net::kInvalidSocket) RaiseNetError("socket (listening)", 0);
    if (!net::Bind(sockets.listener, {local->address, 0})) RaiseNetError("bind", 0);
    auto listening = net::LocalEndpoint(sockets.listener);
    if (!listening) RaiseNetError("getsockname", 0);
    if (!net::Listen(sockets.listener, 1)) RaiseNetError("listen", 0);

    const std::string address = net::Dotted(local->address);
    const std::string port = std::to_string(listening->port);
    const std::string body =
        PackVersion(kHandshakeVersion) + PackField("TCPconnect^" + address + "^" + port + "^" + *officialName + "^", 5);
    std::string handshake = PackField(body, 5).substr(0, 5) + body;

    if (debugMode) {
        platform::SetScreenCursor(platform::ScreenCursor::Default);
        platform::ShowMessage("Start M job D EN^NQMTCP\r\nAddr = " + address + "\r\nPort = " + port);
    }

    const std::string answer = Exchange(sockets.first, handshake, timing);
    if (answer == kConnectionLost) {
        CloseAbortively(sockets.first, "closesocket");
        // The first connection's descriptor is gone and may soon be reused; hand
        // back a handle that reaches nothing, and close the listener as well.
        SessionSockets::Release(sockets.listener);
        platform::SetScreenCursor(platform::ScreenCursor::Default);
        return net::kUnusableSocket;
    }
    if (answer != kAccepted) RaiseNetError("NetCall", kErrServerError);
    CloseAbortively(sockets.first, "closesocket");

    // The call-back is awaited within the call time limit (without one in debug
    // mode, where the server job is started by hand), and only the server's own
    // address may make it: anyone else who reaches the port is turned away.
    const net::Deadline callBackBy =
        debugMode ? net::Deadline{} : net::Deadline{net::Clock::now() + Span(timeLimit)};
    for (;;) {
        net::Endpoint peer;
        sockets.accepted = net::Accept(sockets.listener, &peer, callBackBy);
        if (sockets.accepted == net::kInvalidSocket) {
            if (platform::LastSocketError() == platform::kWsaEintr)
                platform::SetLastSocketError(platform::kWsaEtimedout);
            RaiseNetError("accept", 0);
        }
        if (peer.address == *serverAddress) break;
        SessionSockets::Release(sockets.accepted);
    }
    CloseAbortively(sockets.listener, "closesocket (listening)");

    platform::SetScreenCursor(platform::ScreenCursor::Default);
    TSocket session = sockets.accepted;
    sockets.accepted = net::kInvalidSocket;
    t.open.insert_or_assign(session, timing);
    return session;
}

void transport_testing::SetHostLookup(HostLookup lookup) { HostLookupInUse() = lookup; }

std::string SendRequest(TSocket socket, std::string_view procedureName, std::string_view version, int timeLimit,
                        TParams* params, std::string* firstSegment, std::string* secondSegment) {
    Transport& t = State();
    // A session's limit is that of its last call; a handle that is no open
    // session's is timed by the limit given all the same.
    Timing timing{true, timeLimit};
    if (auto session = t.open.find(socket); session != t.open.end()) {
        session->second.timeLimit = timeLimit;
        timing = session->second;
    }
    // The keep-alive runs unseen.
    if (procedureName != "NQM IM HERE") platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
    // A request far larger than a batch's does not keep its memory afterwards.
    constexpr std::size_t kKeptRequestMemory = 1 << 20;
    struct Release {
        RequestBuffer& buffer;
        ~Release() { buffer.Release(kKeptRequestMemory); }
    } release{t.request};
    std::string data = ExchangeWire(socket, WriteRequest(t.request, wire::kPrefix, procedureName, version, params), timing);
    if (firstSegment) *firstSegment = t.firstSegment;
    if (secondSegment) *secondSegment = t.secondSegment;
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    return data;
}

void CloseSession(TSocket socket) {
    Transport& t = State();
    ForgetLateReply(socket);
    if (t.open.empty()) return;
    platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
    const auto session = t.open.find(socket);
    // A handle of 0 or less, or one that is no open session, sends nothing.
    if (socket <= 0 || session == t.open.end()) {
        platform::SetScreenCursor(platform::ScreenCursor::Default);
        return;
    }
    const Timing timing = session->second;
    // The socket is released whatever the goodbye or the linger setting does, so
    // the session is gone with it: its number may soon belong to another connection.
    t.open.erase(session);
    try {
        Exchange(socket, kGoodbye, timing);
    } catch (const EKavroError&) {
        // A goodbye that fails still releases the socket.
    }
    net::SetAbortiveClose(socket);
    net::CloseSocket(socket);
    ForgetLateReply(socket);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
}

}  // namespace rpc
