/*
 * Registers one adapter over one division window, both static so that the pointer handed over
 * stays valid after the call.
 */
#include "signon/SignonWindows.h"

#include "signon/SignonAdapter.h"
#include "signon/qt/seldiv_qt.h"

namespace signon {

void InstallSignonWindows() {
    static QtDivisionWindow divisions;
    static SignonWindowsAdapter windows(divisions);
    rpc::SetSignonInterface(&windows);
}

}  // namespace signon
