// Opens one of the Win32 windows for the window tests and says on standard
// output how it closed:
//   tolvane-forms-tryout about
//   tolvane-forms-tryout message LINE...
// It prints "closed N" with the window's result.
#include "platform/forms/win32/Win32Forms.h"
#include "platform/system_boxes_win32.h"
#include "signon/win32/frmSignonMessage_win32.h"
#include "upload/win32/frmTolvaneAbout_win32.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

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
        } else {
            std::fprintf(stderr, "usage: tolvane-forms-tryout about | message LINE...\n");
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
