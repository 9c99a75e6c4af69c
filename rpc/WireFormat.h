// Constants of the server's wire format, kept in one place for the request
// builder and the transport.
//
//   request = "{NQM}" total(5) "|" len(1) version  main(5: header call-part)  list-section
//   reply   = len(1) first-segment  len(1) second-segment  data  0x04
#pragma once

#include <cstddef>
#include <string_view>

namespace rpc {

namespace wire {

inline constexpr std::string_view kPrefix = "{NQM}";        // in front of every message
inline constexpr std::string_view kHeaderName = "NQM";       // first field of the request header
inline constexpr char kVersionMark = '|';                    // opens the version piece
inline constexpr char kNameEnd = '^';                        // ends the procedure name
inline constexpr std::string_view kListValue = ".x";         // the Value sent for a list parameter
inline constexpr char kEmptyListValue = '\x01';              // stands for an empty list value
inline constexpr std::string_view kEndOfList = "000";        // closes each list in the list section
inline constexpr char kReplyEnd = '\x04';                    // last byte of every reply
inline constexpr char kServerError = '\x18';                 // reply data opening with it is an error text

// Length prefixes: 3 or 5 decimal digits, and one byte for the version.
inline constexpr std::size_t kShortField = 999;
inline constexpr std::size_t kLongField = 99999;
inline constexpr std::size_t kVersionField = 255;

}  // namespace wire

}  // namespace rpc
