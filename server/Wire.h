// The listener side of the wire: reading the client's messages strictly, and
// building replies.
//
//   message := "{NQM}" total(5 digits) [version] main(5-digit counted) lists
//   version := "|" len(1 byte) text
//   main    := handshake "TCPconnect^addr^port^host^" | goodbye "#BYE#"
//            | "007NQM;;;;" call(5-digit counted: flag name "^" params(5-digit counted))
//   lists   := for each list parameter: (sub(3) value(3))* "000"
//   reply   := len(1) seg1 len(1) seg2 data 0x04      (error data starts with 0x18)
//
// The total keeps only its last five digits, so long batches are read by their
// structure and the total is checked modulo 100000.
//
// A message is read no further than the most its kind can hold, so a peer cannot
// make the server hold more: the handshake is a few hundred bytes, a request at
// most one batch behind the main part.
#pragma once

#include "platform/net.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

inline constexpr char kEndOfReply = 4;
inline constexpr char kErrorMark = 24;
inline constexpr char kEmptyValue = 1;

// The handshake at its longest: prefix and total, the version (one length byte),
// the main part's prefix, and "TCPconnect^" with a dotted address, a port and a
// host name of 255 characters, each ended by "^".
inline constexpr std::size_t kMaxHandshakeBytes = 5 + 5 + (2 + 255) + 5 + (11 + 15 + 1 + 5 + 1 + 255 + 1);
// The client sends at most one batch in a request: 1003 list entries.
inline constexpr std::size_t kMaxListEntries = 1003;
// A request at its longest: prefix and total, the version, the main part behind
// its 5-digit prefix, the list entries (subscript and value behind 3-digit
// prefixes), and the end marker "000" of every list the parameter text can name
// (each list parameter takes 6 of its 99,999 characters).
inline constexpr std::size_t kMaxRequestBytes =
    5 + 5 + (2 + 255) + (5 + 99999) + kMaxListEntries * (3 + 999 + 3 + 999) + (99999 / 6) * 3;

// A message that breaks the format; the stream is out of step after it.
class MalformedMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message's fields are views into the bytes it arrived in, which the message
// keeps (shared with the reader that received them) for as long as it lives:
// reading a batch copies none of its thousand entries.
struct Parameter {
    char kind = '0';  // '0' literal, '1' reference, '2' list
    std::string_view value;
    std::vector<std::pair<std::string_view, std::string_view>> entries;  // list entries in wire order
};

struct Message {
    enum class Kind { Handshake, Request, Goodbye } kind = Kind::Request;
    std::string_view version;
    std::string_view procedure;
    std::vector<Parameter> params;
    // Handshake pieces.
    std::string_view clientAddress;
    int clientPort = 0;
    std::string_view clientHost;
    std::string_view raw;  // every byte as received (when the reader keeps them)

    // What the views point into.
    std::shared_ptr<const void> bytes;
};

// Buffered reads from one connection. Every wait also ends when `wake` is readable.
class WireReader {
public:
    enum class Status { Ok, Closed, TimedOut, Stopped, Failed };

    // `keepRaw`: give each message's bytes in Message::raw.
    WireReader(platform::net::SocketHandle s, platform::net::SocketHandle wake, bool keepRaw = true)
        : s_(s), wake_(wake), keepRaw_(keepRaw) {}

    // Waits until a message begins (or the connection closes) within the deadline.
    Status WaitForMessage(const platform::net::Deadline& deadline);
    // Reads one whole message; once it has begun, the rest must follow within the
    // deadline. A message that would run past `limit` bytes is refused before its
    // rest is read. Throws MalformedMessage; returns the status when the
    // connection fails or closes part-way.
    Status Read(Message& out, const platform::net::Deadline& deadline, std::size_t limit = kMaxRequestBytes);

    // What one receive takes from the connection at most.
    static constexpr std::size_t kReadBlock = 65536;

private:
    friend class ReaderSource;
    // The received bytes: a message is read into one piece of it, whose place never
    // moves while the message is read, so that its fields can be views.
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };
    Status Fill(const platform::net::Deadline& deadline);
    // Room for a message of up to `limit` bytes from the read position on.
    void MakeRoom(std::size_t limit);

    platform::net::SocketHandle s_;
    platform::net::SocketHandle wake_;
    bool keepRaw_;
    std::shared_ptr<Buffer> buffer_;
    std::size_t pos_ = 0;
};

// Parses a complete message held in memory (the reader's grammar and bounds, for
// tests and tools).
Message ParseMessage(std::string_view bytes, std::size_t limit = kMaxRequestBytes);

// A reply; segments are cut to 255 bytes and byte 4 is kept out of the data.
std::string BuildReply(std::string_view data, std::string_view firstSegment = {},
                       std::string_view secondSegment = {});
std::string BuildErrorReply(std::string_view text);
// Reply lines joined the way the client splits them.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace standin
