#include "platform/net_error.h"

namespace platform {
namespace {
// The net layer's own copy: on Windows other calls made between a failure and
// its report would overwrite WSAGetLastError.
thread_local int lastError = 0;
}  // namespace

int LastSocketError() { return lastError; }
void SetLastSocketError(int winsockCode) { lastError = winsockCode; }

}  // namespace platform
