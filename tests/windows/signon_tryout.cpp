// Signs on through the Win32 sign-on windows, as the upload utility's first
// call does: the connect sequence runs the sign-on window, the verify code
// change, the message window and the division choice. Then it asks the server
// who is signed on and says on standard output how it went:
//   tolvane-signon-tryout HOST PORT
// prints "signed on" and the reply lines of "NQM IM HERE", or "not signed on"
// and the error.
// Before windows.h, whose HKEY_LOCAL_MACHINE is a macro.
#include "rpc/Trpck.h"
#include "signon/SignonWindows.h"

#include "platform/forms/win32/Win32Forms.h"
#include "platform/system_boxes_win32.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tolvane-signon-tryout HOST PORT\n");
        return 2;
    }
    forms::win32::SetApplicationTitle("DRUG ACCOUNTABILITY UPLOAD");
    platform::UseSystemMessageBoxes();
    signon::InstallSignonWindows();
    try {
        rpc::TRPCKavro component;
        component.SetServer(argv[1]);
        component.SetListenerPort(std::stoi(argv[2]));
        component.SetConnected(true);
        std::printf("signed on\n");
        component.SetRemoteProcedure("NQM IM HERE");
        component.RunProcedure();
        for (const std::string& line : component.Results()) std::printf("%s\n", line.c_str());
        component.SetConnected(false);
    } catch (const std::exception& error) {
        std::printf("not signed on: %s\n", error.what());
    }
    std::fflush(stdout);
    return 0;
}
