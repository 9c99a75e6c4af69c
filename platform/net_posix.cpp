#include "platform/net.h"

#include "platform/net_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::net {
namespace {

bool Fail(int err) {
    SetLastSocketErrorFromErrno(err);
    return false;
}

// Refuses the handle that reaches nothing before any system call sees it.
bool Usable(SocketHandle s) {
    if (s == kUnusableSocket || s < 0) {
        SetLastSocketError(kWsaEnotsock);
        return false;
    }
    return true;
}

int GaiToWinsock(int rc) {
    switch (rc) {
    case EAI_AGAIN: return 11002;   // WSATRY_AGAIN
    case EAI_FAIL: return 11003;    // WSANO_RECOVERY
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;  // WSANO_DATA
#endif
    case EAI_SYSTEM: return WinsockErrorFromErrno(errno);
    default: return kWsaHostNotFound;
    }
}

sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.address);
    sa.sin_port = htons(e.port);
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
    return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// Milliseconds poll() may wait before the deadline; -1 for none. Rounded up so
// a wait never ends just short of its deadline and spins.
int PollTimeout(const Deadline& deadline) {
    if (!deadline) return -1;
    auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// Waits for `events` on s (and readability of `wake`). 1 ready, 0 deadline, -1 failure, 2 woken.
int Wait(SocketHandle s, short events, const Deadline& deadline, SocketHandle wake) {
    if (!Usable(s)) return -1;
    pollfd fds[2] = {{s, events, 0}, {wake, POLLIN, 0}};
    nfds_t n = wake >= 0 ? 2 : 1;
    for (;;) {
        int rc = ::poll(fds, n, PollTimeout(deadline));
        if (rc < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return -1;
        }
        if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return 2;
        if (rc > 0) {
            if (fds[0].revents & POLLNVAL) {
                SetLastSocketError(kWsaEnotsock);
                return -1;
            }
            return 1;  // errors and hang-ups show in the call that follows
        }
        if (deadline && Clock::now() >= *deadline) {
            SetLastSocketError(kWsaEintr);
            return 0;
        }
    }
}

// Callers take a handle of 0 or less for "no socket": a socket never gets the
// descriptors of the standard streams, even when they were closed.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    if (moved < 0) Fail(err);
    return moved;
}

}  // namespace

std::optional<std::uint32_t> ParseDotted(std::string_view text) {
    std::uint32_t result = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        if (i == start || value > 255) return std::nullopt;
        result = (result << 8) | value;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return result;
}

std::optional<std::uint32_t> InetAddr(std::string_view text) {
    // inet_addr would stop at a NUL and take what came before it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const in_addr_t address = ::inet_addr(std::string(text).c_str());
    if (address == INADDR_NONE) return std::nullopt;
    return ntohl(address);
}

std::string Dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

std::optional<std::string> LocalHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        Fail(errno);
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<std::string> OfficialHostName(std::string_view name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        SetLastSocketError(GaiToWinsock(rc));
        return std::nullopt;
    }
    std::string official = found->ai_canonname ? found->ai_canonname : std::string(name);
    ::freeaddrinfo(found);
    return official;
}

std::optional<std::uint32_t> LookupHost(std::string_view name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        SetLastSocketError(GaiToWinsock(rc));
        return std::nullopt;
    }
    std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

bool ReverseLookupFinds(std::uint32_t address) {
    sockaddr_in sa = ToSockaddr(Endpoint{address, 0});
    char host[NI_MAXHOST];
    int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                           NI_NAMEREQD);
    if (rc != 0) {
        SetLastSocketError(GaiToWinsock(rc));
        return false;
    }
    return true;
}

SocketHandle CreateStreamSocket() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Fail(errno);
        return kInvalidSocket;
    }
    return AboveStandardStreams(s);
}

bool CloseSocket(SocketHandle s) {
    if (s == kInvalidSocket || s == kUnusableSocket) return true;
    // Not retried on EINTR: the descriptor is released either way on Linux.
    if (::close(s) != 0 && errno != EINTR) return Fail(errno);
    return true;
}

bool SetAbortiveClose(SocketHandle s) {
    if (!Usable(s)) return false;
    linger l{1, 0};
    if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return Fail(errno);
    return true;
}

bool ResetKeepingHandle(SocketHandle s) {
    if (!SetAbortiveClose(s)) return false;
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (unconnected < 0) return Fail(errno);
    // dup2 closes the connection's descriptor in the same step that puts the
    // other socket in its place, so the number is never free for another file.
    const bool replaced = ::dup2(unconnected, s) >= 0;
    const int err = errno;
    ::close(unconnected);
    return replaced || Fail(err);
}

bool SetReuseAddress(SocketHandle s) {
    if (!Usable(s)) return false;
    int on = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return Fail(errno);
    return true;
}

bool Connect(SocketHandle s, const Endpoint& to) {
    if (!Usable(s)) return false;
    sockaddr_in sa = ToSockaddr(to);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
    if (errno != EINTR) return Fail(errno);
    // An interrupted connect goes on in the background: wait for its outcome.
    if (Wait(s, POLLOUT, std::nullopt, kInvalidSocket) != 1) return false;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail(errno);
    return err == 0 ? true : Fail(err);
}

bool Bind(SocketHandle s, const Endpoint& local) {
    if (!Usable(s)) return false;
    sockaddr_in sa = ToSockaddr(local);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail(errno);
    return true;
}

bool Listen(SocketHandle s, int backlog) {
    if (!Usable(s)) return false;
    if (::listen(s, backlog) != 0) return Fail(errno);
    return true;
}

namespace {
// getsockname and getpeername take the same arguments and fail the same way.
std::optional<Endpoint> EndpointOf(SocketHandle s, int (*query)(int, sockaddr*, socklen_t*)) {
    if (!Usable(s)) return std::nullopt;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (query(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        Fail(errno);
        return std::nullopt;
    }
    return FromSockaddr(sa);
}
}  // namespace

std::optional<Endpoint> LocalEndpoint(SocketHandle s) { return EndpointOf(s, ::getsockname); }

SocketHandle Accept(SocketHandle listener, Endpoint* peer, const Deadline& deadline) {
    for (;;) {
        if (Wait(listener, POLLIN, deadline, kInvalidSocket) != 1) return kInvalidSocket;
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        int s = ::accept4(listener, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (s >= 0) {
            if (peer) *peer = FromSockaddr(sa);
            return AboveStandardStreams(s);
        }
        // A connection that was reset before we took it is not the listener's failure.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        Fail(errno);
        return kInvalidSocket;
    }
}

bool SendAll(SocketHandle s, std::string_view bytes, const Deadline& deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (Wait(s, POLLOUT, deadline, kInvalidSocket) != 1) return false;
        ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return Fail(errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

long Receive(SocketHandle s, char* buffer, std::size_t capacity, const Deadline& deadline) {
    for (;;) {
        if (Wait(s, POLLIN, deadline, kInvalidSocket) != 1) return -1;
        ssize_t n = ::recv(s, buffer, capacity, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        Fail(errno);
        return -1;
    }
}

bool ReceiveExact(SocketHandle s, char* buffer, std::size_t count, const Deadline& deadline,
                  bool* closed) {
    if (closed) *closed = false;
    std::size_t got = 0;
    while (got < count) {
        long n = Receive(s, buffer + got, count - got, deadline);
        if (n < 0) return false;
        if (n == 0) {
            if (closed) *closed = true;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WaitReadable(SocketHandle s, const Deadline& deadline, SocketHandle wake, bool* woken) {
    if (woken) *woken = false;
    int rc = Wait(s, POLLIN, deadline, wake);
    if (rc == 2 && woken) *woken = true;
    return rc == 1;
}

Waker::Waker() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd_ = fds[0];
        writeEnd_ = fds[1];
    }
}

Waker::~Waker() {
    if (readEnd_ >= 0) ::close(readEnd_);
    if (writeEnd_ >= 0) ::close(writeEnd_);
}

void Waker::Wake() {
    if (writeEnd_ < 0) return;
    char one = 1;
    // A full pipe is already readable, so a failed write loses nothing.
    while (::write(writeEnd_, &one, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace platform::net
