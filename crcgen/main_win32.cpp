// krtcrc on Windows: the same work without its window, which only ever showed
// an error. With a desktop the error shows in a message box; without one (a
// service, a scheduled job) it goes to standard error. Exit statuses: see ExitStatus.h.

#include "crcgen/ExitStatus.h"
#include "crcgen/SecurityFileGenerator.h"
#include "crcgen/Usage.h"
#include "platform/command_line.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/system_boxes_win32.h"

int main(int argc, char** argv) {
    const std::string usage = KrtcrcUsage("");
    if (auto status = platform::AnswerCommandLine(argc, argv, "krtcrc", usage, kExitWrongArguments)) return *status;
    if (platform::CurrentDisplay() == platform::DisplayKind::Seen) platform::UseSystemMessageBoxes();
    const GenerationOutcome outcome = GenerateSecurityFiles();
    switch (outcome.status) {
    case GenerationStatus::Done: return kExitDone;
    case GenerationStatus::NoInvoice: return kExitNoInvoice;
    case GenerationStatus::Failed: break;
    }
    platform::ShowBoxOk(platform::BoxKind::Error, outcome.message);
    return kExitFailed;
}
