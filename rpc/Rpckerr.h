// Network error reporting: every failure of the RPC client's network layer, and a
// few of the client component, ends here as an EKavroError with a fixed
// three-line message:
//
//   Error encountered.
//   Function was: <ActionText>
//   Error was: <ErrorText>
//
// ErrorText is the code's Winsock name or the client's own description, or the
// code in decimal when the table has no row for it.
#pragma once

#include <string>

#include "platform/exception.h"

namespace rpc {

// The client's own error codes (Winsock numbers come from platform/net_error.h).
inline constexpr int kErrInsufficientHeap = 20001;
inline constexpr int kErrServerError = 20002;      // the server's error text is the ActionText
inline constexpr int kErrSignonIncomplete = 20004;
inline constexpr int kErrConnectionList = 20005;
inline constexpr int kErrEmptyRpcVersion = 20006;
inline constexpr int kErrRequestTooLong = 20007;   // a request field beyond its length prefix
inline constexpr int kErrCaretInName = 20008;      // "^" would end the procedure name early
inline constexpr int kErrProgramStartBase = 20100; // + the program-start call's error number
inline constexpr int kErrNotRegistered = 20201;

class EKavroError : public platform::Exception {
public:
    EKavroError(std::string actionText, int errorCode, std::string errorText);

    const std::string& ActionText() const { return actionText_; }
    int ErrorCode() const { return errorCode_; }
    const std::string& ErrorText() const { return errorText_; }

private:
    std::string actionText_;
    int errorCode_;
    std::string errorText_;
};

// The table's text for a code, or the code in decimal when it has no row.
std::string NetErrorText(int code);

// Raises EKavroError for `action` and `code`, after setting the screen cursor back
// to the default so an hourglass never outlives the failure.
// code > 0 is used as it is; code 0 means the calling thread's last socket error;
// code < 0 is recorded as 0. A reply cut off by the time limit (10004) is the
// transport's to remember, by the connection it is due on.
[[noreturn]] void RaiseNetError(const std::string& action, int code);

}  // namespace rpc
