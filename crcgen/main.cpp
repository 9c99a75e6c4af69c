// krtcrc: writes the scrambled invoice file and the security file for
// "C:\INVOICE.DAT", and ends. Exit statuses: see krt_crc32.h.

#include <cstdlib>

#include "crcgen/krt_crc32.h"
#include "platform/command_line.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/ui/Application.h"

namespace {

const char* const kUsage =
    "usage: krtcrc [--help | --version]\n"
    "Reads C:\\INVOICE.DAT ($TOLVANE_ROOT/C/INVOICE.DAT), writes the scrambled invoice\n"
    "file C:\\<CRC>.DAT and the security file C:\\INVCRC.dat, and ends. It takes no\n"
    "arguments and asks nothing.\n"
    "Exit status: 0 both files written; 1 a file or the settings store could not be\n"
    "read or written, or another krtcrc was running; 2 no C:\\INVOICE.DAT (only the\n"
    "old security file was removed); 3 wrong arguments (nothing was done).\n";

}  // namespace

int main(int argc, char** argv) {
    if (auto status = platform::AnswerCommandLine(argc, argv, "krtcrc", kUsage, kExitWrongArguments)) return *status;
    // A vendor's unattended machine may have no display: work there all the same,
    // on the offscreen platform, with messages on standard error in place of boxes.
    const bool unattended = platform::CurrentDisplay() != platform::DisplayKind::Seen;
    if (unattended) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::ui::Application app(argc, argv);
    if (unattended) platform::SetDialogBackend({});

    TFRM_KRT_MAIN form(unattended);
    int status = app.Run();
    return status == 0 ? form.ExitStatus() : status;
}
