// The session transport: one TCP connection per session, opened by the call-back
// handshake, carrying one message and one reply at a time.
//
// The call time limit applies while an exchange is under way: the whole exchange
// must finish within the limit in seconds of its start (about a tenth of a second
// when the limit is 0 or less). A call past it fails with 10004 and the action of
// the step that waited ("send", "recv"); the session stays, and the next exchange
// first reads and drops the late reply within its own limit, or fails as a lost
// connection when it does not come. In debug mode nothing in the session is timed.
//
// A reply carries at most 64 MiB of data. One that goes on past that, from a
// server gone wrong or whoever holds the call-back, fails with 10053
// (WSAECONNABORTED) and the action "reply longer than 64 MiB" once the bound is
// read, whatever the time limit, and its connection is reset: the component drops
// the session, as for any lost connection.
//
// Several sessions may be open at once: each keeps its own time limit (that of
// its last call) and its own late reply, and closing one or failing to open
// another leaves the rest as they were. Every failure is an EKavroError raised
// through RaiseNetError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net.h"
#include "rpc/Request.h"

namespace rpc {

using TSocket = platform::net::SocketHandle;

// Opens a session to `server` (a host name or dotted address) and returns the
// handle of the server's call-back connection. A dotted address is connected to
// as it stands; a name is looked up, and one without an entry fails with
// "Error Identifying Remote Host " and the name. When the server answers the
// handshake "(connection lost)" no session is opened and the handle returned
// reaches nothing, so the first request on it fails with action "send".
TSocket OpenSession(bool debugMode, const std::string& server, int serverPort, int timeLimit);

// Sends one call and returns its reply data; the reply's two segments go to the
// caller when asked for. `timeLimit` becomes the session's limit, also for its goodbye.
std::string SendRequest(TSocket socket, std::string_view procedureName, std::string_view version, int timeLimit,
                        TParams* params, std::string* firstSegment = nullptr, std::string* secondSegment = nullptr);

// Says goodbye on the session of `socket` and closes it; does nothing unless
// `socket` is an open session's. The socket is released also when the goodbye
// fails. Never throws EKavroError.
void CloseSession(TSocket socket);

namespace transport_testing {
// The look-up of a server's host name: its first IPv4 address, or nothing (with
// the last socket error set) when the name has no entry.
using HostLookup = std::optional<std::uint32_t> (*)(std::string_view name);
// Puts a test's own look-up in place of the resolver's; nullptr puts it back.
void SetHostLookup(HostLookup lookup);
}  // namespace transport_testing

// Sends "{NQM}" + message and reads one reply; returns its data without the end
// byte. Timed by the session's limit when `socket` is an open session's.
std::string ExchangeMessage(TSocket socket, std::string_view message);
// Reads one counted segment of the reply under way, timed by the exchange under
// way; outside one (also once one has failed) nothing times it.
std::string ReadSegment(TSocket socket);

}  // namespace rpc
