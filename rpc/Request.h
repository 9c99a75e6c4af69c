// The request format: the exact text of a remote procedure call as the server
// reads it. Building is pure: BuildRequest returns the whole request (without the
// wire prefix, which the sending step puts in front), so the transport sends it
// in one piece and tests can compare it byte for byte. The pieces below are
// written by the same code that writes a whole request.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rpc {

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

}  // namespace rpc
