// The net layer on Winsock 2. Every socket is non-blocking underneath: each call
// is made once WSAPoll (select for a connect) has said it can go on, so no call
// waits past its deadline, and no socket is inherited by a started program.
#include "platform/net.h"

#include "platform/net_error.h"
#include "platform/net_internal.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

namespace platform::net {
namespace {

SOCKET Native(SocketHandle s) { return static_cast<SOCKET>(s); }
SocketHandle Handle(SOCKET s) { return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s); }

bool Fail(int err = WSAGetLastError()) {
    SetLastSocketError(err);
    return false;
}

// Winsock is started once, before the first call that needs it, and stays
// started until the program ends; a start that failed fails every such call.
bool Started() {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started == 0 || Fail(started);
}

// Refuses the handle that reaches nothing before any system call sees it.
bool Usable(SocketHandle s) {
    if (s == kUnusableSocket || s < 0) return Fail(WSAENOTSOCK);
    return true;
}

// The connections ResetKeepingHandle has ended, until their handles are closed:
// a shut-down socket would otherwise keep a wait for it waiting.
std::mutex resetLock;
std::set<SocketHandle> resetHandles;

bool WasReset(SocketHandle s) {
    std::lock_guard lock(resetLock);
    return resetHandles.contains(s);
}

bool NonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

// A socket handle is a kernel handle here: kept out of started programs.
bool NotInherited(SOCKET s) {
    return ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0) != 0;
}

// A socket of ours: not inherited, non-blocking; closed and kInvalidSocket when
// either cannot be had.
SocketHandle Adopt(SOCKET s) {
    if (s == INVALID_SOCKET) return Fail(), kInvalidSocket;
    if (!NonBlocking(s)) {
        const int err = WSAGetLastError();
        ::closesocket(s);
        return Fail(err), kInvalidSocket;
    }
    if (!NotInherited(s)) {
        ::closesocket(s);
        return Fail(WSAEINVAL), kInvalidSocket;
    }
    return Handle(s);
}

sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.address);
    sa.sin_port = htons(e.port);
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) { return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}; }

// Waits for `events` on s (and readability of `wake`). 1 ready, 0 deadline, -1 failure, 2 woken.
int Wait(SocketHandle s, short events, const Deadline& deadline, SocketHandle wake) {
    if (!Usable(s)) return -1;
    if (WasReset(s)) return Fail(WSAECONNRESET), -1;
    WSAPOLLFD fds[2] = {{Native(s), events, 0}, {Native(wake), POLLRDNORM, 0}};
    const ULONG n = wake >= 0 ? 2 : 1;
    return detail::WaitUntil(deadline, [&](int ms) {
        const int rc = ::WSAPoll(fds, n, ms);
        if (rc == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? 0 : (Fail(), -1);
        if (n == 2 && (fds[1].revents & (POLLRDNORM | POLLHUP | POLLERR))) return 2;
        if (rc == 0) return 0;
        if (fds[0].revents & POLLNVAL) return Fail(WSAENOTSOCK), -1;
        return 1;  // errors and hang-ups show in the call that follows
    });
}

// A connect's outcome, read with select: WSAPoll does not report every failed
// connect on every Windows version.
int WaitConnected(SOCKET s, const Deadline& deadline) {
    return detail::WaitUntil(deadline, [&](int ms) {
        fd_set written, failed;
        FD_ZERO(&written);
        FD_ZERO(&failed);
        FD_SET(s, &written);
        FD_SET(s, &failed);
        timeval limit{ms / 1000, (ms % 1000) * 1000};
        const int rc = ::select(0, nullptr, &written, &failed, ms < 0 ? nullptr : &limit);
        if (rc == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? 0 : (Fail(), -1);
        return rc > 0 ? 1 : 0;
    });
}

int AtMostInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

}  // namespace

std::optional<std::uint32_t> InetAddr(std::string_view text) {
    if (!Started()) return std::nullopt;
    // inet_addr would stop at a NUL and take what came before it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const unsigned long address = ::inet_addr(std::string(text).c_str());
    if (address == INADDR_NONE) return std::nullopt;
    return ntohl(address);
}

std::optional<std::string> LocalHostName() {
    if (!Started()) return std::nullopt;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        Fail();
        return std::nullopt;
    }
    return std::string(name);
}

namespace {
// getaddrinfo's failures are Winsock numbers here (EAI_NONAME is WSAHOST_NOT_FOUND).
addrinfo* FindHost(std::string_view name, int flags) {
    if (!Started()) return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        Fail(rc);
        return nullptr;
    }
    return found;
}
}  // namespace

std::optional<std::string> OfficialHostName(std::string_view name) {
    addrinfo* found = FindHost(name, AI_CANONNAME);
    if (!found) return std::nullopt;
    std::string official = found->ai_canonname ? found->ai_canonname : std::string(name);
    ::freeaddrinfo(found);
    return official;
}

std::optional<std::uint32_t> LookupHost(std::string_view name) {
    addrinfo* found = FindHost(name, 0);
    if (!found) return std::nullopt;
    const std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

bool ReverseLookupFinds(std::uint32_t address) {
    if (!Started()) return false;
    sockaddr_in sa = ToSockaddr(Endpoint{address, 0});
    char host[NI_MAXHOST];
    const int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                                 NI_NAMEREQD);
    return rc == 0 || Fail(rc);
}

SocketHandle CreateStreamSocket() {
    if (!Started()) return kInvalidSocket;
    return Adopt(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

bool CloseSocket(SocketHandle s) {
    if (s == kInvalidSocket || s == kUnusableSocket) return true;
    {
        std::lock_guard lock(resetLock);
        resetHandles.erase(s);
    }
    return ::closesocket(Native(s)) == 0 || Fail();
}

bool SetAbortiveClose(SocketHandle s) {
    if (!Usable(s)) return false;
    linger l{1, 0};
    return ::setsockopt(Native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) == 0 ||
           Fail();
}

// A socket handle cannot be put in another's place here: the connection is shut
// down both ways instead and the handle marked, so that every later send or
// receive fails at once (WSAECONNRESET); the reset itself goes out when the
// owner closes the handle.
bool ResetKeepingHandle(SocketHandle s) {
    if (!SetAbortiveClose(s)) return false;
    if (::shutdown(Native(s), SD_BOTH) != 0 && WSAGetLastError() != WSAENOTCONN) return Fail();
    std::lock_guard lock(resetLock);
    resetHandles.insert(s);
    return true;
}

namespace {
bool Exclusive(SocketHandle s) {
    BOOL on = TRUE;
    return ::setsockopt(Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) ==
               0 ||
           Fail();
}
}  // namespace

bool SetReuseAddress(SocketHandle s) { return Usable(s) && Exclusive(s); }

bool Connect(SocketHandle s, const Endpoint& to, const Deadline& deadline) {
    if (!Usable(s)) return false;
    sockaddr_in sa = ToSockaddr(to);
    if (::connect(Native(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
    const int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) return Fail(err);
    if (WaitConnected(Native(s), deadline) != 1) return false;
    int result = 0;
    int len = sizeof result;
    if (::getsockopt(Native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &len) != 0) return Fail();
    return result == 0 || Fail(result);
}

bool Bind(SocketHandle s, const Endpoint& local) {
    // No other program may bind the same port over ours.
    if (!Usable(s) || !Exclusive(s)) return false;
    sockaddr_in sa = ToSockaddr(local);
    return ::bind(Native(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 || Fail();
}

bool Listen(SocketHandle s, int backlog) {
    if (!Usable(s)) return false;
    return ::listen(Native(s), backlog) == 0 || Fail();
}

std::optional<Endpoint> LocalEndpoint(SocketHandle s) {
    if (!Usable(s)) return std::nullopt;
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(Native(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        Fail();
        return std::nullopt;
    }
    return FromSockaddr(sa);
}

SocketHandle Accept(SocketHandle listener, Endpoint* peer, const Deadline& deadline) {
    for (;;) {
        if (Wait(listener, POLLRDNORM, deadline, kInvalidSocket) != 1) return kInvalidSocket;
        sockaddr_in sa{};
        int len = sizeof sa;
        const SOCKET s = ::accept(Native(listener), reinterpret_cast<sockaddr*>(&sa), &len);
        if (s != INVALID_SOCKET) {
            if (peer) *peer = FromSockaddr(sa);
            return Adopt(s);
        }
        // A connection that was reset before we took it is not the listener's failure.
        const int err = WSAGetLastError();
        if (err == WSAEINTR || err == WSAEWOULDBLOCK || err == WSAECONNRESET || err == WSAECONNABORTED) continue;
        Fail(err);
        return kInvalidSocket;
    }
}

bool SendAll(SocketHandle s, std::string_view bytes, const Deadline& deadline) {
    if (!Usable(s)) return false;
    if (WasReset(s)) return Fail(WSAECONNRESET);
    // Tried before waiting: each wait is a round trip through the system (under
    // Wine, through its server), and a socket with room for the bytes needs none.
    std::size_t sent = 0;
    for (bool wait = false; sent < bytes.size(); wait = true) {
        if (wait && Wait(s, POLLWRNORM, deadline, kInvalidSocket) != 1) return false;
        const int n = ::send(Native(s), bytes.data() + sent, AtMostInt(bytes.size() - sent), 0);
        if (n == SOCKET_ERROR) {
            const int err = WSAGetLastError();
            if (err == WSAEINTR || err == WSAEWOULDBLOCK) continue;
            return Fail(err);
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

long Receive(SocketHandle s, char* buffer, std::size_t capacity, const Deadline& deadline) {
    if (!Usable(s)) return -1;
    if (WasReset(s)) return Fail(WSAECONNRESET), -1;
    // Tried before waiting, as in SendAll: a reply read in pieces finds the rest
    // already there.
    for (bool wait = false;; wait = true) {
        if (wait && Wait(s, POLLRDNORM, deadline, kInvalidSocket) != 1) return -1;
        const int n = ::recv(Native(s), buffer, AtMostInt(capacity), 0);
        if (n != SOCKET_ERROR) return n;
        const int err = WSAGetLastError();
        if (err == WSAEINTR || err == WSAEWOULDBLOCK) continue;
        Fail(err);
        return -1;
    }
}

bool WaitReadable(SocketHandle s, const Deadline& deadline, SocketHandle wake, bool* woken) {
    if (woken) *woken = false;
    const int rc = Wait(s, POLLRDNORM, deadline, wake);
    if (rc == 2 && woken) *woken = true;
    return rc == 1;
}

// Only sockets can be waited for together with sockets: the waker is a loopback
// connection to itself, its far end the one that Wake writes to. The connection
// accepted must be our own: any other program could reach the port in between.
Waker::Waker() {
    const SocketHandle listener = CreateStreamSocket();
    SocketHandle writer = CreateStreamSocket();
    std::optional<Endpoint> at;
    if (listener != kInvalidSocket && writer != kInvalidSocket && Bind(listener, {kLoopback, 0}) &&
        Listen(listener, 1) && (at = LocalEndpoint(listener)) && Connect(writer, *at)) {
        const auto mine = LocalEndpoint(writer);
        const Deadline soon = After(std::chrono::seconds(10));
        for (;;) {
            Endpoint peer;
            const SocketHandle reader = Accept(listener, &peer, soon);
            if (reader == kInvalidSocket) break;
            if (mine && peer == *mine) {
                readEnd_ = reader;
                writeEnd_ = writer;
                writer = kInvalidSocket;
                break;
            }
            CloseSocket(reader);
        }
    }
    CloseSocket(writer);
    CloseSocket(listener);
}

Waker::~Waker() {
    CloseSocket(readEnd_);
    CloseSocket(writeEnd_);
}

void Waker::Wake() {
    if (writeEnd_ == kInvalidSocket) return;
    const char one = 1;
    // A full buffer is already readable, so a send that would block loses nothing.
    ::send(Native(writeEnd_), &one, 1, 0);
}

}  // namespace platform::net
