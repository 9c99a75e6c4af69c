/*
 * Hands rpc one adapter over one division window, both static so they last until program exit.
 */
#include "signon/SignonWindows.h"

#include "signon/SignonAdapter.h"
#include "signon/win32/seldiv_win32.h"

namespace signon {

void InstallSignonWindows() {
    static Win32DivisionWindow divisions;
    static SignonWindowsAdapter windows(divisions);
    rpc::SetSignonInterface(&windows);
}

}  // namespace signon
