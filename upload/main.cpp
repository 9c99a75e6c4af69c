// KRT_VENDOR_UPLOAD: the drug accountability upload utility.
//
// For tests and benchmarks only: with TOLVANE_UPLOAD_PRINT_REPORT=1 the program
// opens no window; it runs the start-up check, prints the report lines to standard
// output and ends with 0 when the upload would be offered, 1 when it would be
// refused, 2 when a file could not be read or the report could not be written
// (the error on standard error).
//
// It takes no arguments: --help and --version are answered, anything else is
// refused with status 3 before anything is read.
#include "platform/command_line.h"
#include "platform/display.h"
#include "platform/ui/Application.h"
#include "signon/SignonWindows.h"
#include "upload/qt/KRT_UPLOAD_qt.h"
#include "upload/StartupCheck.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

namespace {

constexpr int kExitWrongArguments = 3;

const char* const kUsage =
    "usage: KRT_VENDOR_UPLOAD [--help | --version]\n"
    "Checks the security file and the scrambled invoice file that krtcrc left on drive C\n"
    "and, when they pass, signs on to the server and uploads the invoice. It takes no\n"
    "arguments; it needs a desktop display.\n"
    "Exit status: 0 ended by the user; 1 no display, or the settings store or its\n"
    "\"ScramblePad\" value cannot be used; 3 wrong arguments.\n";

int PrintReport() {
    upload::StartupCheckState state;
    int status = 2;
    try {
        const bool passed = upload::RunStartupCheck(state, [](const std::string& line) { std::cout << line << '\n'; });
        status = passed ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << upload::kUploadTitle << ": " << e.what() << '\n';
    }
    // A report lost on a full disk must not pass for one that was read.
    if (!std::cout.flush()) {
        std::cerr << upload::kUploadTitle << ": the report could not be written\n";
        return 2;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = platform::AnswerCommandLine(argc, argv, "KRT_VENDOR_UPLOAD", kUsage, kExitWrongArguments))
        return *status;
    if (const char* print = std::getenv("TOLVANE_UPLOAD_PRINT_REPORT"); print && std::strcmp(print, "1") == 0)
        return PrintReport();
    // Without a display Qt would abort with advice to reinstall, and on a platform
    // that draws nowhere the window would wait for a person who cannot see it:
    // site staff are better told what is missing.
    if (platform::CurrentDisplay() != platform::DisplayKind::Seen) {
        std::cerr << upload::kUploadTitle << ": there is no desktop display to show the window on ("
                  << platform::WhyNoDisplay() << ").\n";
        return 1;
    }

    platform::ui::Application app(argc, argv);
    app.SetTitle(upload::kUploadTitle);
    // The desktop shows the menu entry's icon and name for the window.
    QGuiApplication::setDesktopFileName("tolvane-upload");
    if (!upload::ScrambleTableReady()) return 1;
    signon::InstallSignonWindows();
    std::unique_ptr<upload::TForm1Qt> form;
    try {
        form = std::make_unique<upload::TForm1Qt>();
    } catch (...) {
        // A window that cannot be made (a stored setting it cannot read) leaves
        // nothing to wait for: say why and end.
        platform::ShowErrorBox(std::current_exception());
        return 1;
    }
    form->show();
    return app.Run();
}
