/*
 * Checks the mapping from errno values to Winsock codes with a table of pairs, 0 staying 0, then
 * that the setter both returns the mapped code and stores it for LastSocketError.
 */
#include "platform/net_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(NetError, ErrnoValuesMapToTheWinsockNumbering) {
    const struct { int err; int wsa; } cases[] = {
        {0, 0}, {EINTR, 10004}, {ECONNREFUSED, 10061}, {ECONNRESET, 10054},
        {ETIMEDOUT, 10060}, {ENOTCONN, 10057}, {EADDRINUSE, 10048}, {ENOTSOCK, 10038},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(platform::WinsockErrorFromErrno(c.err), c.wsa);
    }
    EXPECT_EQ(platform::SetLastSocketErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(platform::LastSocketError(), 10061);
}

}  // namespace
