// Opens one of the Win32 windows for the window tests and says on standard
// output how it closed:
//   tolvane-forms-tryout about
//   tolvane-forms-tryout message LINE...
//   tolvane-forms-tryout division COUNT LINE...   (a "QLN DIVISION GET" reply)
//   tolvane-forms-tryout connect   (the servers as the registry lists them)
// It prints "closed N" with the window's result, for the division choice
// "chosen CODE" when one was chosen, and for the server choice "server NAME"
// and "port PORT" when one was taken.
#include "platform/forms/win32/Win32Forms.h"
#include "platform/system_boxes_win32.h"
#include "rpc/Rpcconf1.h"
#include "signon/win32/frmSignonMessage_win32.h"
#include "signon/win32/seldiv_win32.h"
#include "upload/win32/frmTolvaneAbout_win32.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using namespace signon;
using namespace upload;

int main(int argc, char** argv) {
    forms::win32::SetApplicationTitle("DRUG ACCOUNTABILITY UPLOAD");
    platform::UseSystemMessageBoxes();
    const std::string which = argc > 1 ? argv[1] : "";
    try {
        INT_PTR result = 0;
        if (which == "about") {
            TfrmTolvaneAboutWin32 about;
            result = about.ShowModal();
        } else if (which == "message") {
            TfrmSignonMsgWin32 message;
            message.Add(std::vector<std::string>(argv + 2, argv + argc));
            result = message.ShowModal();
        } else if (which == "division" && argc > 2) {
            DivisionState state;
            state.DivisionLines.assign(argv + 2, argv + argc);
            state.DivisionCount = std::stoi(argv[2]);
            TSelDivFormWin32 division(state);
            result = division.ShowModal();
            if (!state.SelectedDivision.empty()) std::printf("chosen %s\n", state.SelectedDivisionCode.c_str());
        } else if (which == "connect") {
            std::string server, port;
            result = rpc::ChooseServer(server, port);
            if (result == 1) std::printf("server %s\nport %s\n", server.c_str(), port.c_str());
        } else {
            std::fprintf(stderr,
                         "usage: tolvane-forms-tryout about | message LINE... | division COUNT LINE... | connect\n");
            return 2;
        }
        std::printf("closed %d\n", int(result));
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tolvane-forms-tryout: %s\n", error.what());
        return 1;
    }
}
