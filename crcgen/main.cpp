// krtcrc: writes the scrambled invoice file and the security file for
// "C:\INVOICE.DAT", and ends. Exit statuses: see krt_crc32.h.

#include <cstdlib>

#include "crcgen/krt_crc32.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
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
