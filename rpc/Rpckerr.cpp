/*
 * Turns a numeric error code into a thrown EKavroError. RaiseNetError settles which code to
 * report, NetErrorText looks it up in a constant sorted table, and the constructor builds the
 * message and keeps its parts. Callers depend on those parts: IsConnectionLost tests ErrorCode and
 * ActionText to decide whether a component disconnects, so changing a code or an action text can
 * change behaviour as well as wording.
 */
#include "rpc/Rpckerr.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cursor.h"
#include "platform/net_error.h"

namespace rpc {

namespace {

// The text points at a string literal, which lives as long as the program, so a row owns nothing.
struct ErrorRow {
    int code;
    const char* text;
};

// Sorted by code for the binary search below.
constexpr std::array kErrorTable = std::to_array<ErrorRow>({
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
    {20001, "Insufficient Heap"},
    {20002, "M Error - Use ^QTRAP"},
    {20004, "Sign-on was not completed."},
    {20005, "KavroConnections list could not be created"},
    {20006, "RpcVersion cannot be empty.\rDefault is 0 (zero)."},
    {20007, "Request field too long."},
    {20008, "Remote procedure name cannot contain ^."},
    {20100, "System was out of memory, executable file was corrupt, or relocations were invalid."},
    {20102, "File was not found."},
    {20103, "Path was not found."},
    {20105, "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."},
    {20106, "Library required separate data segments for each task."},
    {20108, "There was insufficient memory to start the application."},
    {20110, "Windows version was incorrect."},
    {20111, "Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image."},
    {20112, "Application was designed for a different operating system."},
    {20201, "Remote procedure not registered to application."},
});

// A row added out of order stops the build; at run time it could make the search miss codes that
// are present. Equal neighbours pass this check, and the search would then return the first of
// them.
static_assert(std::is_sorted(kErrorTable.begin(), kErrorTable.end(),
                             [](const ErrorRow& a, const ErrorRow& b) { return a.code < b.code; }));

}  // namespace

// The base class is initialised before the members, so the message is joined from both strings
// while they are still whole; only then are they moved into the fields.
EKavroError::EKavroError(std::string actionText, int errorCode, std::string errorText)
    : platform::Exception("Error encountered.\nFunction was: " + actionText + "\nError was: " + errorText),
      actionText_(std::move(actionText)),
      errorCode_(errorCode),
      errorText_(std::move(errorText)) {}

std::string NetErrorText(int code) {
    // Yields the first row whose code is not below the one asked for, which need not be a match:
    // 20003 lands on the row for 20004, and 30000 on end().
    auto row = std::lower_bound(kErrorTable.begin(), kErrorTable.end(), code,
                                [](const ErrorRow& r, int c) { return r.code < c; });
    // The end() test must come first, since end() cannot be dereferenced.
    if (row != kErrorTable.end() && row->code == code) return row->text;
    return std::to_string(code);
}

void RaiseNetError(const std::string& action, int code) {
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    if (code == 0) {
        code = platform::LastSocketError();
        // The blocking call is already over here: the transport waits with poll()
        // deadlines, not a cancellable blocking hook, so there is nothing to cancel.
    } else if (code < 0) {
        // A negative code never consults the socket error: -1 gives ErrorCode 0 and, as the table
        // has no row for 0, the text "0".
        code = 0;
    }
    throw EKavroError(action, code, NetErrorText(code));
}

}  // namespace rpc
