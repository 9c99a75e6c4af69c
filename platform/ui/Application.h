// The application object: title, help file and topics, processing pending
// messages, ending, and the general error handling.
//
// Qt does not carry exceptions through its event loop, so every entry point of our
// handlers is guarded: notify() catches what an event handler lets out, and
// Guarded() wraps a slot. What is caught is shown in an error box titled with the
// application title, and the program keeps running.
//
// Creating the Application installs the real message boxes and hourglass cursor
// behind platform/dialogs.h and platform/cursor.h; destroying it removes them.
#pragma once

#include "platform/guarded.h"

#include <QApplication>

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace platform::ui {

namespace testing {
// Tests share one application object: each starts with the program not ended,
// whatever the test before it did.
void StartAgain();
}  // namespace testing

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // Title of the task bar entry and of boxes that name no title of their own.
    void SetTitle(const std::string& title);
    const std::string& Title() const { return title_; }

    // The help file name, as a setting names a file; empty means the program's own.
    void SetHelpFile(const std::string& file) { helpFile_ = file; }
    const std::string& HelpFile() const { return helpFile_; }
    // Opens a topic in the program's help window. The file is looked for by its
    // name alone (platform/forms/HelpBook.h) beside the program, never in the
    // folder the setting names nor the current one; when it is not there, an error
    // box says so with every folder looked in. False when nothing was opened.
    bool HelpContext(int topic);
    // The help file's name when none is set.
    static constexpr const char* kProgramHelpFile = "pendix.hlp";

    // Handles the window messages that are waiting, once, and returns.
    static void ProcessMessages();
    // Asks the program to end: the message loop ends once control returns to it
    // (or does not start, when asked before Run).
    static void Terminate();
    bool Terminated() const { return terminated_; }
    // The message loop, until the program is ended.
    int Run();

    // The general error box for an exception that a handler let out.
    void HandleException(std::exception_ptr error);

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the help window (tests record what would have been opened): the
    // help file found and the topic.
    using HelpViewer = std::function<bool(const std::string& file, int topic)>;
    // None puts back the program's own help window.
    void SetHelpViewer(HelpViewer viewer);

private:
    friend void testing::StartAgain();

    std::string title_;
    std::string helpFile_;
    HelpViewer helpViewer_;
    bool terminated_ = false;
};

// The running application object, or null before it exists.
Application* App();

// The guarded call lives in the core layer; windows reach it here as well.
using platform::ExceptionText;
using platform::Guarded;
using platform::RunGuarded;

}  // namespace platform::ui
