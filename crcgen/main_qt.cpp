// krtcrc: writes the scrambled invoice file and the security file for
// "C:\INVOICE.DAT", and ends. Exit statuses: see ExitStatus.h.

#include <cstdlib>

#include "crcgen/Usage.h"
#include "crcgen/krt_crc32.h"
#include "platform/command_line.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    // Drive C is a folder here: --help says which.
    const std::string usage = KrtcrcUsage(" ($TOLVANE_ROOT/C/INVOICE.DAT)");
    if (auto status = platform::AnswerCommandLine(argc, argv, "krtcrc", usage, kExitWrongArguments)) return *status;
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
