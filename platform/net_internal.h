// Inside the net layer only: what its POSIX and Win32 sides share.
#pragma once

#include "platform/net.h"
#include "platform/net_error.h"

#include <algorithm>
#include <chrono>

namespace platform::net::detail {

// Milliseconds a poll may wait before the deadline; -1 for none. Rounded up so
// a wait never ends just short of its deadline and spins.
inline int PollTimeout(const Deadline& deadline) {
    if (!deadline) return -1;
    auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// Polls until `pollOnce(milliseconds)` reports something other than 0 (nothing
// yet) or the deadline has passed: its own result, or 0 with kWsaEintr. A poll
// that ends early (an interruption, a rounding) just polls again.
template <class PollOnce>
int WaitUntil(const Deadline& deadline, PollOnce pollOnce) {
    for (;;) {
        const int rc = pollOnce(PollTimeout(deadline));
        if (rc != 0) return rc;
        if (deadline && Clock::now() >= *deadline) {
            SetLastSocketError(kWsaEintr);
            return 0;
        }
    }
}

}  // namespace platform::net::detail
