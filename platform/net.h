// TCP over IPv4 in the small set of operations the RPC client and the stand-in
// server need, with waits bounded by deadlines in place of the Winsock blocking
// hook.
//
// Every operation that fails returns its failure value (false, kInvalidSocket,
// a negative count) and sets platform::LastSocketError() in the Winsock
// numbering, so error reporting reads the same codes on every platform. A wait
// that reaches its deadline fails with kWsaEintr, as a call cancelled by the
// hook does.
//
// Sends and receives are only made once a wait has said the socket is ready, so
// no call sleeps past its deadline. Sockets are not inherited by the programs
// this one starts.
#pragma once

#include "platform/net_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// Wide enough for the platform's own handle (a descriptor on POSIX, a pointer-
// sized SOCKET on Windows) and signed, so that the invalid value is -1 on both
// (Winsock's INVALID_SOCKET is all bits set) and "0 or less" means no socket.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;
// A handle that reaches nothing: every operation on it fails with WSAENOTSOCK,
// and no descriptor or Winsock handle (a multiple of 4) ever carries this number,
// so it cannot write into a file or socket opened later.
inline constexpr SocketHandle kUnusableSocket = std::numeric_limits<int>::max();

using Clock = std::chrono::steady_clock;
// No value: wait without a limit.
using Deadline = std::optional<Clock::time_point>;

// An IPv4 address and port, both in host order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

inline constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// "a.b.c.d" as an address; nothing for any other text.
std::optional<std::uint32_t> ParseDotted(std::string_view text);
// The address as the platform's inet_addr reads the text: also its shorter and
// octal or hexadecimal forms ("10.1", "0x7f.1"). Nothing where inet_addr refuses
// it, which includes "255.255.255.255", the value it fails with.
std::optional<std::uint32_t> InetAddr(std::string_view text);
std::string Dotted(std::uint32_t address);

// The machine's own host name; nothing when it cannot be read.
std::optional<std::string> LocalHostName();
// The official (canonical) name of a host's entry; nothing (WSAHOST_NOT_FOUND)
// when the name has no entry.
std::optional<std::string> OfficialHostName(std::string_view name);
// The first IPv4 address of a host name; nothing (WSAHOST_NOT_FOUND) without one.
std::optional<std::uint32_t> LookupHost(std::string_view name);
// True when the address has a host entry (a reverse look-up that finds a name).
bool ReverseLookupFinds(std::uint32_t address);

SocketHandle CreateStreamSocket();
// Closes the socket; a no-op for kInvalidSocket and kUnusableSocket.
bool CloseSocket(SocketHandle s);
// Lingering on with a time-out of 0, so that closing resets the connection
// instead of leaving it in TIME_WAIT.
bool SetAbortiveClose(SocketHandle s);
// For servers: lets a listening port be taken again at once after a restart.
// On Windows, where that option would let another program take the port away,
// the listener is made exclusive instead (as every bound socket is there).
bool SetReuseAddress(SocketHandle s);
// Resets the connection at once, as an abortive close does, while the handle
// stays its owner's to close: it then holds a socket connected to nothing, so
// every later send or receive on it fails.
bool ResetKeepingHandle(SocketHandle s);

// Connects within the deadline; past it the attempt is given up (kWsaEintr) and
// the socket is fit only to be closed.
bool Connect(SocketHandle s, const Endpoint& to, const Deadline& deadline = std::nullopt);
bool Bind(SocketHandle s, const Endpoint& local);
bool Listen(SocketHandle s, int backlog);
std::optional<Endpoint> LocalEndpoint(SocketHandle s);

// Waits until the listener has a connection, then accepts it.
SocketHandle Accept(SocketHandle listener, Endpoint* peer, const Deadline& deadline);

// Sends every byte, continuing after partial sends, within the deadline.
bool SendAll(SocketHandle s, std::string_view bytes, const Deadline& deadline);
// Receives what is there, up to `capacity` bytes, once some arrives: > 0 bytes
// read, 0 when the peer closed the connection, -1 on failure or past the deadline.
long Receive(SocketHandle s, char* buffer, std::size_t capacity, const Deadline& deadline);
// Receives exactly `count` bytes: true when all arrived; false on failure, past
// the deadline or when the peer closed first (`closed` then set).
bool ReceiveExact(SocketHandle s, char* buffer, std::size_t count, const Deadline& deadline,
                  bool* closed = nullptr);

// Waits until the socket can be read (or is closed by its peer). False past the
// deadline (kWsaEintr) or on failure. A `wake` handle that becomes readable ends
// the wait as well (false, with *woken set); pass kInvalidSocket for none.
bool WaitReadable(SocketHandle s, const Deadline& deadline, SocketHandle wake = kInvalidSocket,
                  bool* woken = nullptr);

// A handle that other threads can make readable, to end a WaitReadable early
// (a pipe on POSIX, a loopback connection on Windows, where only sockets can be
// waited for together).
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    SocketHandle handle() const { return readEnd_; }
    void Wake();

private:
    SocketHandle readEnd_ = kInvalidSocket;
    SocketHandle writeEnd_ = kInvalidSocket;
};

// A deadline `span` from now.
inline Deadline After(std::chrono::milliseconds span) { return Clock::now() + span; }

}  // namespace platform::net
