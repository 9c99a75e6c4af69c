#include "platform/guarded.h"

#include "platform/cursor.h"
#include "platform/dialogs.h"

namespace platform {

std::string ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

void ShowErrorBox(std::exception_ptr error) {
    // An hourglass shown by the operation that failed does not outlive the error.
    SetScreenCursor(ScreenCursor::Default);
    try {
        ShowBoxOk(BoxKind::Error, ExceptionText(error));
    } catch (...) {
        // Nothing more can be told; the program keeps running.
    }
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowErrorBox(std::current_exception());
    }
}

}  // namespace platform
