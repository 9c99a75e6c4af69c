// The request format: the exact text of a remote procedure call as the server
// reads it. Building is pure: BuildRequest returns the whole request (without the
// wire prefix, which the sending step puts in front), so the transport sends it
// in one piece and tests can compare it byte for byte.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TParams;

// The length of `text` in exactly `width` decimal digits (zero-padded; only the
// last `width` digits when longer), then the text.
std::string PackField(std::string_view text, int width);

// "|", one byte holding the version's length (modulo 256), the version; an empty
// version is sent as "0".
std::string PackVersion(std::string_view version);

// PackField(first;second;third;fourth;, 3).
std::string BuildHeader(std::string_view first, std::string_view second, std::string_view third,
                        std::string_view fourth);

// PackField(flag digit + name + "^" + PackField(parameter text, 5), 5).
std::string BuildCallPart(std::string_view procedureName, std::string_view parameterText, bool hasList);

// The request text for a call; `params` may be null (no parameters).
//
// The parameters are changed as the server expects to read them back: every list
// parameter's Value becomes ".x" and every empty list value the character with
// code 1; building again gives the same text.
//
// A field longer than its length prefix can describe (a value, subscript or list
// value over 999 characters with its kind digit, a version over 255, parameter
// text, call part or main part over 99,999) is refused with EKavroError code
// 20007 naming the field and by how much it is too long, and a procedure name
// holding "^" with code 20008, before anything is sent. The total length field
// is no such limit: it keeps its last five digits.
std::string BuildRequest(std::string_view procedureName, std::string_view version, TParams* params);

// Memory for requests kept from call to call, so that a batch's request of some
// 120 KB is written without the memory being found and cleared for every call.
class RequestBuffer {
public:
    // Room for `size` bytes; what it held is gone.
    char* Room(std::size_t size);
    // Gives the memory back when it is larger than `keepAtMost` bytes.
    void Release(std::size_t keepAtMost);

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// The same request with `prefix` in front, written into `buffer`; the text stays
// there until the buffer is next used.
std::string_view WriteRequest(RequestBuffer& buffer, std::string_view prefix, std::string_view procedureName,
                              std::string_view version, TParams* params);

// ---------------------------------------------------------------------------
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

#include "platform/net.h"

#include <cstdint>
#include <optional>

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
// Reads one counted segment of the reply under way.
std::string ReadSegment(TSocket socket);
