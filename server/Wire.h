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
#pragma once

#include "platform/net.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

inline constexpr char kEndOfReply = 4;
inline constexpr char kErrorMark = 24;
inline constexpr char kEmptyValue = 1;

// A message that breaks the format; the stream is out of step after it.
class MalformedMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Parameter {
    char kind = '0';  // '0' literal, '1' reference, '2' list
    std::string value;
    std::vector<std::pair<std::string, std::string>> entries;  // list entries in wire order
};

struct Message {
    enum class Kind { Handshake, Request, Goodbye } kind = Kind::Request;
    std::string version;
    std::string procedure;
    std::vector<Parameter> params;
    // Handshake pieces.
    std::string clientAddress;
    int clientPort = 0;
    std::string clientHost;
    std::string raw;  // every byte as received
};

// Buffered reads from one connection. Every wait also ends when `wake` is readable.
class WireReader {
public:
    enum class Status { Ok, Closed, TimedOut, Stopped, Failed };

    // `keepRaw`: keep each message's bytes in Message::raw.
    WireReader(platform::net::SocketHandle s, platform::net::SocketHandle wake, bool keepRaw = true)
        : s_(s), wake_(wake), keepRaw_(keepRaw) {}

    // Waits until a message begins (or the connection closes) within the deadline.
    Status WaitForMessage(const platform::net::Deadline& deadline);
    // Reads one whole message; once it has begun, the rest must follow within the
    // deadline. Throws MalformedMessage; returns the status when the connection
    // fails or closes part-way.
    Status Read(Message& out, const platform::net::Deadline& deadline);

private:
    friend class ReaderSource;
    Status Fill(const platform::net::Deadline& deadline);
    std::string Take(std::size_t n, const platform::net::Deadline& deadline);

    platform::net::SocketHandle s_;
    platform::net::SocketHandle wake_;
    bool keepRaw_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::string* raw_ = nullptr;
};

// Parses a complete message held in memory (the reader's grammar, for tests and tools).
Message ParseMessage(std::string_view bytes);

// A reply; segments are cut to 255 bytes and byte 4 is kept out of the data.
std::string BuildReply(std::string_view data, std::string_view firstSegment = {},
                       std::string_view secondSegment = {});
std::string BuildErrorReply(std::string_view text);
// Reply lines joined the way the client splits them.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace standin
