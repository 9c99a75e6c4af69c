// KRT_VENDOR_UPLOAD on Windows: the drug accountability upload utility, with the
// same command line and report mode as everywhere (upload/ReportMode.h).
#include "platform/guarded.h"
#include "platform/system_boxes_win32.h"
#include "signon/SignonWindows.h"
#include "upload/KRT_UPLOAD.h"
#include "upload/ReportMode.h"
#include "upload/win32/KRT_UPLOAD_win32.h"

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    if (auto status = upload::AnswerWithoutWindow(argc, argv)) return *status;
    forms::win32::SetApplicationTitle(upload::kUploadTitle);
    platform::UseSystemMessageBoxes(upload::kUploadTitle);
    if (!upload::ScrambleTableReady()) return 1;
    signon::InstallSignonWindows();
    std::unique_ptr<upload::TForm1Win32> form;
    try {
        form = std::make_unique<upload::TForm1Win32>();
    } catch (...) {
        // A window that cannot be made (a stored setting it cannot read) leaves
        // nothing to wait for: say why and end.
        platform::ShowErrorBox(std::current_exception());
        return 1;
    }
    form->Show();
    return form->Application().Run();
}
