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
#include "platform/ui/Application.h"
#include "signon/SignonWindows.h"
#include "upload/qt/KRT_UPLOAD_qt.h"
#include "upload/ReportMode.h"

#include <memory>

int main(int argc, char** argv) {
    if (auto status = upload::AnswerWithoutWindow(argc, argv)) return *status;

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
