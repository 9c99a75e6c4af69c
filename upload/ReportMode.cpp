#include "upload/ReportMode.h"

#include "platform/command_line.h"
#include "platform/display.h"
#include "upload/KRT_UPLOAD.h"
#include "upload/StartupCheck.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

namespace upload {

const char* const kProgramUsage =
    "usage: KRT_VENDOR_UPLOAD [--help | --version]\n"
    "Checks the security file and the scrambled invoice file that krtcrc left on drive C\n"
    "and, when they pass, signs on to the server and uploads the invoice. It takes no\n"
    "arguments; it needs a desktop display.\n"
    "Exit status: 0 ended by the user; 1 no display, or the settings store or its\n"
    "\"ScramblePad\" value cannot be used; 3 wrong arguments.\n";

bool ReportModeAsked() {
    const char* print = std::getenv("TOLVANE_UPLOAD_PRINT_REPORT");
    return print && std::strcmp(print, "1") == 0;
}

int PrintReport() {
    StartupCheckState state;
    int status = 2;
    try {
        const bool passed = RunStartupCheck(state, [](const std::string& line) { std::cout << line << '\n'; });
        status = passed ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << kUploadTitle << ": " << e.what() << '\n';
    }
    // A report lost on a full disk must not pass for one that was read.
    if (!std::cout.flush()) {
        std::cerr << kUploadTitle << ": the report could not be written\n";
        return 2;
    }
    return status;
}

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
    if (auto status = platform::AnswerCommandLine(argc, argv, "KRT_VENDOR_UPLOAD", kProgramUsage, kExitWrongArguments))
        return status;
    if (ReportModeAsked()) return PrintReport();
    // Without a display Qt would abort with advice to reinstall, and where
    // nothing is drawn (a service, a scheduled job) the window would wait for a
    // person who cannot see it: site staff are better told what is missing.
    if (platform::CurrentDisplay() != platform::DisplayKind::Seen) {
        std::cerr << kUploadTitle << ": there is no desktop display to show the window on ("
                  << platform::WhyNoDisplay() << ").\n";
        return 1;
    }
    return std::nullopt;
}

}  // namespace upload
