/*
 * Checks how RaiseNetError turns an action and a code into an EKavroError: which code it settles
 * on, the text found for it, the three-line message and the cursor it puts back. Tests go through
 * a helper that catches the exception and hands it back as a value. Code 0 means "use the last
 * socket error", which is kept outside the exception and outlives a test, so the fixture zeroes it
 * before and after each one and a test sets it just before raising. The last test takes its error
 * from a real refused connection instead of a made-up code.
 */
#include "rpc/Rpckerr.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/net_error.h"

using namespace rpc;

namespace {

// Hands the exception back by value so that a test can look at several of its fields. Should
// RaiseNetError return, the failure is recorded without stopping the test, and an empty error lets
// the caller's comparisons go on.
EKavroError Raised(const std::string& action, int code) {
    try {
        RaiseNetError(action, code);
    } catch (const EKavroError& e) {
        return e;
    }
    ADD_FAILURE() << "RaiseNetError returned";
    return EKavroError("", 0, "");
}

class RaiseNetErrorTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetLastSocketError(0); }
    void TearDown() override {
        platform::SetLastSocketError(0);
        // A test's backend may hold references to that test's local variables, as the cursor
        // test's does to `shown`, so it must not stay installed once the test body has ended.
        platform::SetCursorBackend({});
    }
};

TEST_F(RaiseNetErrorTest, TableTexts) {
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {10004, "WSAEINTR"}, {10009, "WSAEBADF"}, {10014, "WSAEFAULT"}, {10022, "WSAEINVAL"},
        {10024, "WSAEMFILE"}, {10035, "WSAEWOULDBLOCK"}, {10036, "WSAEINPROGRESS"}, {10037, "WSAEALREADY"},
        {10038, "WSAENOTSOCK"}, {10039, "WSAEDESTADDRREQ"}, {10040, "WSAEMSGSIZE"}, {10041, "WSAEPROTOTYPE"},
        {10042, "WSAENOPROTOOPT"}, {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"},
        {10045, "WSAEOPNOTSUPP"}, {10046, "WSAEPFNOSUPPORT"}, {10047, "WSAEAFNOSUPPORT"},
        {10048, "WSAEADDRINUSE"}, {10049, "WSAEADDRNOTAVAIL"}, {10050, "WSAENETDOWN"},
        {10051, "WSAENETUNREACH"}, {10052, "WSAENETRESET"}, {10053, "WSAECONNABORTED"},
        {10054, "WSAECONNRESET"}, {10055, "WSAENOBUFS"}, {10056, "WSAEISCONN"}, {10057, "WSAENOTCONN"},
        {10058, "WSAESHUTDOWN"}, {10059, "WSAETOOMANYREFS"}, {10060, "WSAETIMEDOUT"},
        {10061, "WSAECONNREFUSED"}, {10062, "WSAELOOP"}, {10063, "WSAENAMETOOLONG"}, {10064, "WSAEHOSTDOWN"},
        {10065, "WSAEHOSTUNREACH"}, {10066, "WSAENOTEMPTY"}, {10067, "WSAEPROCLIM"}, {10068, "WSAEUSERS"},
        {10069, "WSAEDQUOT"}, {10070, "WSAESTALE"}, {10071, "WSAEREMOTE"}, {10091, "WSASYSNOTREADY"},
        {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"}, {11001, "WSAHOST_NOT_FOUND"},
        {11002, "WSATRY_AGAIN"}, {11003, "WSANO_RECOVERY"}, {11004, "WSANO_DATA"},
        {20001, "Insufficient Heap"}, {20002, "M Error - Use ^QTRAP"}, {20004, "Sign-on was not completed."},
        {20005, "KavroConnections list could not be created"},
        {20006, "RpcVersion cannot be empty.\rDefault is 0 (zero)."},
        {20100, "System was out of memory, executable file was corrupt, or relocations were invalid."},
        {20102, "File was not found."}, {20103, "Path was not found."},
        {20105, "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."},
        {20106, "Library required separate data segments for each task."},
        {20108, "There was insufficient memory to start the application."},
        {20110, "Windows version was incorrect."},
        {20111, "Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image."},
        {20112, "Application was designed for a different operating system."},
        {20201, "Remote procedure not registered to application."},
        // Our own: refused requests.
        {20007, "Request field too long."}, {20008, "Remote procedure name cannot contain ^."},
        // No rows: the digits stand in.
        {10013, "10013"}, {20003, "20003"}, {20101, "20101"}, {1, "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // With the last socket error at 0 from SetUp, the code and text can come only from the
        // code passed in.
        const EKavroError e = Raised("send", row.code);
        EXPECT_EQ(e.ErrorCode(), row.code);
        EXPECT_EQ(e.ErrorText(), row.text);
    }

    // Exactly 49 socket codes have a name.
    int named = 0;
    // A code without a name gives its own digits, so each comparison adds 1 only for a named code:
    // 10061 counts, 10013 does not. The rows above already hold 49 named socket codes, so a name
    // added for some other code in this range shows up here.
    for (int code = 10000; code < 12000; ++code) named += NetErrorText(code) != std::to_string(code);
    EXPECT_EQ(named, 49);
}

TEST_F(RaiseNetErrorTest, ThreeLineMessage) {
    // Passing 0 below makes the error take this stored value, 10061, and its name.
    platform::SetLastSocketError(platform::kWsaEconnrefused);
    const EKavroError refused = Raised("connect", 0);
    EXPECT_EQ(refused.ErrorCode(), 10061);
    EXPECT_EQ(refused.ActionText(), "connect");
    EXPECT_EQ(refused.ErrorText(), "WSAECONNREFUSED");
    EXPECT_STREQ(refused.what(), "Error encountered.\nFunction was: connect\nError was: WSAECONNREFUSED");
    EXPECT_EQ(refused.HelpContext(), 0);

    // An empty action keeps its line, so the message has three lines whatever the caller passes.
    EXPECT_STREQ(Raised("", 20004).what(), "Error encountered.\nFunction was: \nError was: Sign-on was not completed.");

    const EKavroError copy = refused;  // the component keeps a copy to raise after its clean-up
    EXPECT_EQ(copy.Message(), refused.Message());
    EXPECT_EQ(copy.ErrorCode(), 10061);
}

TEST_F(RaiseNetErrorTest, CodeRules) {
    platform::SetLastSocketError(platform::kWsaEconnreset);
    EXPECT_EQ(Raised("recv", 0).ErrorCode(), 10054);
    platform::SetLastSocketError(platform::kWsaEintr);  // a call cut off by the time limit
    EXPECT_EQ(Raised("recv", 0).ErrorText(), "WSAEINTR");
    EXPECT_EQ(Raised("recv", 20002).ErrorCode(), 20002);  // a given code wins over the last error

    // A negative code does not fall back on the last socket error, set to WSAEINTR above: it is
    // reported as 0, with the digit as its text.
    const EKavroError negative = Raised("x", -7);
    EXPECT_EQ(negative.ErrorCode(), 0);
    EXPECT_EQ(negative.ErrorText(), "0");

    // With no code given and no socket error stored, the result is still an exception, carrying 0.
    // That is how a connection lost without a socket error is reported.
    platform::SetLastSocketError(0);
    const EKavroError closed = Raised("connection lost", 0);
    EXPECT_EQ(closed.ErrorCode(), 0);
    EXPECT_EQ(closed.ErrorText(), "0");
}

TEST_F(RaiseNetErrorTest, SetsTheCursorBack) {
    std::vector<platform::ScreenCursor> shown;
    // Records each cursor passed on to the backend, so the test can check what was shown as well
    // as what the platform remembers. The hourglass goes in first, so that ending on the default
    // is a real change.
    platform::SetCursorBackend([&](platform::ScreenCursor c) { shown.push_back(c); });
    platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
    Raised("send", 10054);
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
    EXPECT_EQ(shown.back(), platform::ScreenCursor::Default);
}

TEST_F(RaiseNetErrorTest, RefusedLoopbackConnection) {
    // A port that was just bound and released has no listener behind it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    socklen_t len = sizeof addr;
    // The port in `addr` is still 0, which lets the system choose a free one. getsockname then
    // writes the chosen port back into `addr`, and the connect below needs it there.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(probe);

    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    ASSERT_NE(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Taken over before the close, which may itself change errno.
    platform::SetLastSocketErrorFromErrno(errno);
    ::close(client);

    EXPECT_STREQ(Raised("connect", 0).what(), "Error encountered.\nFunction was: connect\nError was: WSAECONNREFUSED");
}

}  // namespace
