// Message boxes, reachable from plain code (the RPC client shows some) without
// linking the window library. The window layer installs the backend that shows
// them as real modal boxes; without one (command-line tools, core tests) a box is
// written to standard error and answered with its first button.
//
// Test seam: a test queues the answers of the next boxes; such a box is not shown,
// it is recorded, and every box, shown or answered, can be read back afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class BoxKind {
    Plain,        // text and OK, no icon
    Warning,
    Information,
    Error,
    Confirmation, // a question
};

enum class BoxButtons { Ok, YesNo, OkCancel };
enum class BoxAnswer { Ok, Yes, No, Cancel };

struct BoxRequest {
    BoxKind kind = BoxKind::Plain;
    BoxButtons buttons = BoxButtons::Ok;
    std::string title;  // empty: the application title
    std::string text;
};

// Shows a modal box and returns the button the user pressed.
BoxAnswer ShowBox(const BoxRequest& box);

// The platform's simple message box: the text and an OK button.
void ShowMessage(const std::string& text);
// A box of the given kind with OK only.
void ShowBoxOk(BoxKind kind, const std::string& text, const std::string& title = {});
// A Yes/No question in a box of the given kind; true when Yes was pressed.
bool AskYesNo(BoxKind kind, const std::string& text, const std::string& title = {});

// What a box is without a backend: its text on standard error, answered with its first button.
BoxAnswer WriteBoxToStandardError(const BoxRequest& box);

// Installed by the window layer.
void SetDialogBackend(std::function<BoxAnswer(const BoxRequest&)> backend);

namespace testing {
// The next box is answered with this instead of being shown; queued answers are used in order.
void QueueAnswer(BoxAnswer answer);
// Every box asked for since the last Reset, shown or answered.
const std::vector<BoxRequest>& ShownBoxes();
// Forgets the queued answers and the recorded boxes.
void Reset();
}  // namespace testing

}  // namespace platform
