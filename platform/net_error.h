// The last socket error of the calling thread, in the Winsock numbering
// (10004 WSAEINTR, 10054 WSAECONNRESET, 10061 WSAECONNREFUSED, ...), whatever the
// operating system reports underneath. Every socket call of the net layer sets
// it on failure; error reporting reads it when it is given code 0.
#pragma once

namespace platform {

inline constexpr int kWsaEintr = 10004;
inline constexpr int kWsaEwouldblock = 10035;
inline constexpr int kWsaEnotsock = 10038;
inline constexpr int kWsaEconnaborted = 10053;
inline constexpr int kWsaEconnreset = 10054;
inline constexpr int kWsaEnotconn = 10057;
inline constexpr int kWsaEtimedout = 10060;
inline constexpr int kWsaEconnrefused = 10061;
inline constexpr int kWsaHostNotFound = 11001;

int LastSocketError();
void SetLastSocketError(int winsockCode);

// POSIX only (Windows reports Winsock's numbers as they are).
// Translates an errno value to its Winsock number; 0 stays 0. An errno with no
// Winsock counterpart maps to the general code WSAEINVAL (10022).
int WinsockErrorFromErrno(int err);
// Sets the last socket error from errno and returns it.
int SetLastSocketErrorFromErrno(int err);

}  // namespace platform
