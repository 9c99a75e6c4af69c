// The sign-on windows behind the connect sequence's sign-on interface. The
// upload utility's main installs them once at start, before its first call.
#pragma once

namespace signon {

// Installs the sign-on, division, verify-code and message windows as the sign-on
// the connect sequence runs; calling it again changes nothing.
void InstallSignonWindows();

}  // namespace signon
