/*
 * Carries out the net layer's TCP operations and host look-ups with POSIX calls, turning their
 * failures into Winsock numbers in the thread's last socket error. Connecting, accepting, sending
 * and receiving go through Wait, which polls the descriptor until it is ready or the deadline
 * passes. The call that follows may still find nothing to do, and then the loop waits again
 * against the same deadline. A Waker's pipe can be polled beside a socket, so that another thread
 * can end the wait.
 */
#include "platform/net.h"

#include "platform/net_error.h"
#include "platform/net_internal.h"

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
#include <limits>

namespace platform::net {
namespace {

// Returns false so that a bool function can record the error and leave in one statement. The errno
// value is passed in because a clean-up call made in between may change errno itself.
bool Fail(int err) {
    SetLastSocketErrorFromErrno(err);
    return false;
}

// Refuses the handle that reaches nothing before any system call sees it.
bool Usable(SocketHandle s) {
    if (s == kUnusableSocket || s < 0 || s > std::numeric_limits<int>::max()) {
        SetLastSocketError(kWsaEnotsock);
        return false;
    }
    return true;
}

// Must run straight after the failed look-up: for EAI_SYSTEM the real cause is still in errno. An
// unknown name, like any code not listed, becomes kWsaHostNotFound.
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

// Waits for `events` on s (and readability of `wake`). 1 ready, 0 deadline, -1 failure, 2 woken.
int Wait(SocketHandle s, short events, const Deadline& deadline, SocketHandle wake) {
    if (!Usable(s)) return -1;
    // With no wake handle the second entry holds -1, but n is then 1 and poll never looks at it.
    pollfd fds[2] = {{static_cast<int>(s), events, 0}, {static_cast<int>(wake), POLLIN, 0}};
    const nfds_t n = wake >= 0 ? 2 : 1;
    return detail::WaitUntil(deadline, [&](int ms) {
        const int rc = ::poll(fds, n, ms);
        // An interrupted poll counts as "nothing yet": WaitUntil works out the time left afresh
        // and polls again, so signals do not lengthen the wait.
        if (rc < 0) return errno == EINTR ? 0 : (Fail(errno), -1);
        // Tested before the socket, so a wake-up wins when both are ready in the same poll.
        if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return 2;
        if (rc == 0) return 0;
        // The descriptor is not open. This is told in the poll result and not in errno, so the
        // code is set by hand.
        if (fds[0].revents & POLLNVAL) return SetLastSocketError(kWsaEnotsock), -1;
        return 1;  // errors and hang-ups show in the call that follows
    });
}

// Callers take a handle of 0 or less for "no socket": a socket never gets the
// descriptors of the standard streams, even when they were closed.
int AboveStandardStreams(int fd) {
    // A socket that came out as descriptor 0 is copied to the lowest free number from 3 up, and
    // the old one is closed whether or not the copy worked. On failure the result is -1, which
    // callers hand on as kInvalidSocket, with the error taken before close could change errno.
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    if (moved < 0) Fail(err);
    return moved;
}

}  // namespace

std::optional<std::uint32_t> InetAddr(std::string_view text) {
    // inet_addr would stop at a NUL and take what came before it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const in_addr_t address = ::inet_addr(std::string(text).c_str());
    if (address == INADDR_NONE) return std::nullopt;
    return ntohl(address);
}

std::optional<std::string> LocalHostName() {
    char name[256] = {};
    // One byte less than the buffer, so the last zero stays and the name is terminated even if it
    // was cut short.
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
    // Copied out before freeaddrinfo releases the list, which owns the canonical name.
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
    // The cast holds because the hints ask for AF_INET alone; a look-up that succeeds has at least
    // one entry.
    std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

bool ReverseLookupFinds(std::uint32_t address) {
    sockaddr_in sa = ToSockaddr(Endpoint{address, 0});
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes a missing name an error. Without it the call would succeed with the
    // address written as digits, and an address without an entry would count as found.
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
    if (::close(static_cast<int>(s)) != 0 && errno != EINTR) return Fail(errno);
    return true;
}

bool SetAbortiveClose(SocketHandle s) {
    if (!Usable(s)) return false;
    linger l{1, 0};
    if (::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return Fail(errno);
    return true;
}

bool ResetKeepingHandle(SocketHandle s) {
    // Lingering has to be set before dup2 below, since it is dup2's implicit close of the old
    // connection that sends the reset.
    if (!SetAbortiveClose(s)) return false;
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (unconnected < 0) return Fail(errno);
    // dup2 closes the connection's descriptor in the same step that puts the
    // other socket in its place, so the number is never free for another file.
    const bool replaced = ::dup2(unconnected, static_cast<int>(s)) >= 0;
    const int err = errno;
    ::close(unconnected);
    return replaced || Fail(err);
}

bool SetReuseAddress(SocketHandle s) {
    if (!Usable(s)) return false;
    int on = 1;
    if (::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return Fail(errno);
    return true;
}

bool Connect(SocketHandle s, const Endpoint& to, const Deadline& deadline) {
    if (!Usable(s)) return false;
    const int fd = static_cast<int>(s);
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking for the attempt only, so that its wait is ours and keeps the deadline.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(errno);
    sockaddr_in sa = ToSockaddr(to);
    // An interrupted connect goes on in the background, so EINTR is waited out like EINPROGRESS
    // instead of calling connect again.
    int err = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
    bool waited = true;
    if (err == EINPROGRESS || err == EINTR) {
        waited = Wait(s, POLLOUT, deadline, kInvalidSocket) == 1;
        socklen_t len = sizeof err;
        // Writable only means that the attempt is over. SO_ERROR replaces err with its outcome: 0
        // when connected, or for example ECONNREFUSED, reported as 10061.
        if (waited && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    const int keep = LastSocketError();
    ::fcntl(fd, F_SETFL, flags);
    // Wait has already set the reason, such as kWsaEintr past the deadline; err still holds
    // EINPROGRESS or EINTR here and must not be reported in its place.
    if (!waited) {
        SetLastSocketError(keep);
        return false;
    }
    return err == 0 || Fail(err);
}

bool Bind(SocketHandle s, const Endpoint& local) {
    if (!Usable(s)) return false;
    sockaddr_in sa = ToSockaddr(local);
    if (::bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail(errno);
    return true;
}

bool Listen(SocketHandle s, int backlog) {
    if (!Usable(s)) return false;
    if (::listen(static_cast<int>(s), backlog) != 0) return Fail(errno);
    return true;
}

namespace {
// getsockname and getpeername take the same arguments and fail the same way.
std::optional<Endpoint> EndpointOf(SocketHandle s, int (*query)(int, sockaddr*, socklen_t*)) {
    if (!Usable(s)) return std::nullopt;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (query(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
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
        int s = ::accept4(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (s >= 0) {
            // Filled in before the descriptor may be moved, so peer can be set even when that move
            // fails and kInvalidSocket is returned. It may be null.
            if (peer) *peer = FromSockaddr(sa);
            return AboveStandardStreams(s);
        }
        // A connection that was reset before we took it is not the listener's failure.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        Fail(errno);
        return kInvalidSocket;
    }
}

// On failure part of the bytes may already be sent, and how many is not told, so the caller cannot
// resume the message. Empty input succeeds without looking at the handle.
bool SendAll(SocketHandle s, std::string_view bytes, const Deadline& deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (Wait(s, POLLOUT, deadline, kInvalidSocket) != 1) return false;
        // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which by default ends the process. MSG_DONTWAIT takes what fits now and leaves
        // waiting for room to Wait.
        ssize_t n = ::send(static_cast<int>(s), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return Fail(errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// A capacity of 0 would make recv return 0, which callers read as the peer having closed.
long Receive(SocketHandle s, char* buffer, std::size_t capacity, const Deadline& deadline) {
    for (;;) {
        if (Wait(s, POLLIN, deadline, kInvalidSocket) != 1) return -1;
        ssize_t n = ::recv(static_cast<int>(s), buffer, capacity, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        Fail(errno);
        return -1;
    }
}

bool WaitReadable(SocketHandle s, const Deadline& deadline, SocketHandle wake, bool* woken) {
    if (woken) *woken = false;
    int rc = Wait(s, POLLIN, deadline, wake);
    if (rc == 2 && woken) *woken = true;
    // Only a ready socket gives true. On false, woken tells a wake-up, which sets no socket error,
    // from a deadline or failure, which does.
    return rc == 1;
}

// If the pipe cannot be made, both ends stay kInvalidSocket: Wake then does nothing, and
// WaitReadable given this handle waits for the socket alone. The non-blocking write end keeps Wake
// from hanging on a full pipe.
Waker::Waker() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd_ = fds[0];
        writeEnd_ = fds[1];
    }
}

// No lock guards the two ends, so other threads must be done with Wake and with waits on the
// handle before this runs; a closed number can be reused by another file.
Waker::~Waker() {
    if (readEnd_ >= 0) ::close(static_cast<int>(readEnd_));
    if (writeEnd_ >= 0) ::close(static_cast<int>(writeEnd_));
}

// The byte is not read back here, so the handle stays readable after the first Wake, and later
// waits given it end at once unless the handle's user drains it.
void Waker::Wake() {
    if (writeEnd_ < 0) return;
    char one = 1;
    // A full pipe is already readable, so a failed write loses nothing.
    while (::write(static_cast<int>(writeEnd_), &one, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace platform::net
