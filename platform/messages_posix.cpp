#include "platform/native_seams.h"

namespace platform::native {

// Without a window layer the only messages are the plain timers' (messages_common.cpp).
void HandleWaitingMessages() {}

}  // namespace platform::native
